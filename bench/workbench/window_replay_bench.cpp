// Replaying a project in the workbench's own window (main frame, project window and view, shown on
// the offscreen platform): an open file of a 64 x 48 image and a chain of inverts. A step must cost
// the same however many operands the view already holds. The counters give the time per step over
// stretches of the run; "late/early" compares the last 500 steps with the first 500, in time, in
// processor time (user and kernel) and, where the counters allow, in instructions; the paints of
// the view and of all widgets, and the pages faulted in, are counted over the same stretches (a new
// page costs some 20 us on a virtual machine: memory a step keeps is time). Run under callgrind, it
// leaves a profile of the first and of the last 500 steps.
#include <benchmark/benchmark.h>

#include "bench/qt_application.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdlib>
#include <vector>

#include <linux/perf_event.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include "platform/events/question_hook.h"
#include "project/operation_manager.h"
#include "tests/workbench/invert_chain.h"
#include "workbench/main_frame.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "workbench/project_template.h"

namespace {

// User-space instructions of this thread and the threads it starts (the workers, once ended): on a
// loaded machine their ratios say what times cannot. None where counters are not allowed.
class InstructionCounter {
public:
    InstructionCounter() {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.inherit = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd_ >= 0) close(fd_);
    }
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;
    bool Valid() const { return fd_ >= 0; }
    double Read() const {
        uint64_t count = 0;
        if (fd_ < 0 || read(fd_, &count, sizeof count) != ssize_t(sizeof count)) return 0.0;
        return double(count);
    }

private:
    int fd_ = -1;
};

// Milliseconds of processor time the whole process has used, in user mode and in the kernel, and
// the pages it has been given (minor faults): memory it grows into.
struct Usage {
    double user = 0, kernel = 0, faults = 0;
};
Usage ProcessUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {ms(usage.ru_utime), ms(usage.ru_stime), double(usage.ru_minflt)};
}

// Milliseconds per step between operand counts a and b (exclusive of the open step's own time).
double PerStep(const std::vector<double>& doneAt, int a, int b) {
    if (b >= int(doneAt.size()) || a < 0 || b <= a) return 0.0;
    return (doneAt[size_t(b)] - doneAt[size_t(a)]) / double(b - a);
}

// Argument: the number of invert steps. One replay per iteration (the long ones take minutes).
void BM_WindowReplayInvertSteps(benchmark::State& state) {
    EnsureApplication();
    const int steps = int(state.range(0));
    QTemporaryDir folder;
    const QString project = WriteInvertChain(folder.path(), steps, 40);
    if (project.isEmpty()) std::abort();
    SetQuestionHook([](const OZO_Question&) {
        OZO_Answer no;
        no.button = OZO_Answer::kIdNo;
        return no;
    });
    const int last = steps + 1;
    const int window = std::min(500, steps / 2);
    std::vector<double> doneAt, countAt, userAt, kernelAt, viewPaintAt, paintAt, faultAt;
    for (auto _ : state) {
        state.PauseTiming();
        CMainFrame frame(QDir(folder.path()).filePath("settings.ini"));
        frame.resize(1024, 768);
        frame.show();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        const InstructionCounter instructions;
        ReplayPaintCounter paints;
        state.ResumeTiming();
        clock.start();
        COzoDoc* doc = OpenDocumentFile(frame, project);
        if (!doc) {
            state.SkipWithError("the project did not open");
            break;
        }
        // doneAt[k]: when k operands existed; polled between batches of events.
        doneAt.assign(size_t(steps) + 2, 0.0);
        countAt.assign(size_t(steps) + 2, 0.0);
        userAt.assign(size_t(steps) + 2, 0.0);
        kernelAt.assign(size_t(steps) + 2, 0.0);
        viewPaintAt.assign(size_t(steps) + 2, 0.0);
        paintAt.assign(size_t(steps) + 2, 0.0);
        faultAt.assign(size_t(steps) + 2, 0.0);
        size_t seen = 0;
        while (doc->OpManager().Execution().ReplayingOpened() || doc->OpManager().IsWorkerRunning() || doc->OpManager().Execution().Current()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const size_t count = std::min(doc->OpdManager().Store().Operands().size(), doneAt.size() - 1);
            const double now = double(clock.nsecsElapsed()) / 1e6;
            const double counted = instructions.Read();
            const Usage usage = ProcessUsage();
            for (size_t k = seen + 1; k <= count; ++k) {
                doneAt[k] = now;
                countAt[k] = counted;
                userAt[k] = usage.user;
                kernelAt[k] = usage.kernel;
                viewPaintAt[k] = paints.view;
                paintAt[k] = paints.all;
                faultAt[k] = usage.faults;
                // Under callgrind: the profiles of the first and the last stretch, a file each.
                if (int(k) == 1 + window) CALLGRIND_DUMP_STATS_AT("early");
                if (int(k) == last) CALLGRIND_DUMP_STATS_AT("late");
                if (int(k) == 1 || int(k) == last - window) CALLGRIND_ZERO_STATS;
            }
            seen = std::max(seen, count);
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (seen != size_t(steps) + 1) state.SkipWithError("the replay stopped early");
        frame.CloseAllChildren();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    SetQuestionHook(nullptr);
    const double early = PerStep(doneAt, 1, 1 + window);
    const double late = PerStep(doneAt, last - window, last);
    state.counters["early_ms"] = early;
    state.counters["late_ms"] = late;
    state.counters["late/early"] = early > 0 ? late / early : 0.0;
    // Processor time per step: less at the mercy of other processes than the time between steps.
    for (const auto& [name, at] : {std::pair{std::string("user"), &userAt}, std::pair{std::string("kernel"), &kernelAt}}) {
        const double earlyCpu = PerStep(*at, 1, 1 + window);
        const double lateCpu = PerStep(*at, last - window, last);
        state.counters["early_" + name + "_ms"] = earlyCpu;
        state.counters["late_" + name + "_ms"] = lateCpu;
        state.counters["late/early_" + name] = earlyCpu > 0 ? lateCpu / earlyCpu : 0.0;
    }
    // Paints of the view and of every widget, and pages faulted in, over each stretch.
    for (const auto& [name, at] : {std::pair{std::string("view_paints"), &viewPaintAt},
                                   std::pair{std::string("paints"), &paintAt}, std::pair{std::string("faults"), &faultAt}}) {
        state.counters["early_" + name] = PerStep(*at, 1, 1 + window) * window;
        state.counters["late_" + name] = PerStep(*at, last - window, last) * window;
    }
    // Instructions per step, in thousands.
    const double earlyCount = PerStep(countAt, 1, 1 + window) / 1e3;
    const double lateCount = PerStep(countAt, last - window, last) / 1e3;
    if (earlyCount > 0) {
        state.counters["early_kinstr"] = earlyCount;
        state.counters["late_kinstr"] = lateCount;
        state.counters["late/early_instr"] = lateCount / earlyCount;
    }
    for (int at : {100, 1000, 5000, 10000}) {
        if (at > steps) continue;
        const int from = std::max(1, at - 50), to = std::min(last, at + 50);
        state.counters["at" + std::to_string(at) + "_ms"] = PerStep(doneAt, from, to);
    }
    state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_WindowReplayInvertSteps)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
