/*
 * Turns one benchmark body into one or two registered runs, each holding a scoped thread limit
 * around the body, so the body itself needs no thread handling.
 */
#pragma once
// How scripts/compare.sh finds OZO's side of a row: "Compare/<row>/threads:<n>", on 1 thread and on
// OZO_COMPARE_THREADS (default: all), wall time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/parallel.h"

inline void RegisterCompareRow(const std::string& row, std::function<void(benchmark::State&)> body) {
    const char* threads = std::getenv("OZO_COMPARE_THREADS");
    // Text that atoi cannot read gives 0, so it falls back to ThreadLimit() like an unset
    // variable.
    const int all = threads && std::atoi(threads) > 0 ? std::atoi(threads) : ozo::ThreadLimit();
    for (int n : {1, all}) {
        benchmark::RegisterBenchmark(("Compare/" + row + "/threads:" + std::to_string(n)).c_str(),
                                     [body, n](benchmark::State& state) {
                                         ozo::ScopedThreadLimit limit(n);
                                         body(state);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // When all is 1, stopping here avoids registering the same name twice.
        if (n == all) break;
    }
}
