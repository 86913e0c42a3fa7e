#include "platform/work_counters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::map<std::string, uint64_t> Reported(const std::string& path) {
    std::map<std::string, uint64_t> counts;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            counts[line.substr(0, eq)] = std::stoull(line.substr(eq + 1));
    return counts;
}

// A step's spans are much shorter than a microsecond at times: each must count whole, or the times
// the benchmarks take from a pass's time to find its bookkeeping come out short by the spans' parts.
TEST(WorkCounters, ShortSpansAddUpToTheirWholeTime) {
    using std::chrono::nanoseconds;
    struct Case {
        const char* name;
        std::atomic<uint64_t>& counter;
        nanoseconds span;
        int times;
        uint64_t reported;  // microseconds, rounded
    };
    ozo::WorkCounters& work = ozo::Work();
    const Case cases[] = {
        {"step_us", work.stepNanoseconds, nanoseconds(900), 1000, 900},
        {"make_us", work.makeNanoseconds, nanoseconds(450), 10, 5},
        {"read_us", work.fileReadNanoseconds, nanoseconds(2'600), 3, 8},
        {"save_wait_us", work.saveWaitNanoseconds, nanoseconds(999), 1, 1},
        {"flush_us", work.flushNanoseconds, nanoseconds(400), 1, 0},
    };
    std::map<std::string, uint64_t> before;
    for (const Case& c : cases) before[c.name] = c.counter.exchange(0);
    for (const Case& c : cases)
        for (int i = 0; i < c.times; ++i) ozo::CountSpan(c.counter, c.span);
    const std::string path = testing::TempDir() + "work_counters_report.txt";
    ASSERT_EQ(setenv("OZO_WORK_REPORT", path.c_str(), 1), 0);
    ozo::ReportWork();
    unsetenv("OZO_WORK_REPORT");
    const std::map<std::string, uint64_t> reported = Reported(path);
    std::remove(path.c_str());
    for (const Case& c : cases) {
        EXPECT_EQ(reported.at(c.name), c.reported) << c.name;
        c.counter.store(before[c.name]);
    }
}

}  // namespace
