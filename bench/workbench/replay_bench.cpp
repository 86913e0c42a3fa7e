// Replaying a project headless: an open file of a 16 x 16 image and a chain of inverts, each step
// on the worker as in the workbench. The time per step must not grow with the number of steps.
#include <benchmark/benchmark.h>

#include "bench/qt_application.h"

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "operands/image_operand.h"
#include "operands/operand_store.h"
#include "operations/operation_families.h"
#include "platform/events/message_receiver.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "project/run/run_loop.h"
#include "project/run_host.h"

namespace {

class HeadlessView : public OZO_RunView {
public:
    QObject* MessageTarget() override { return target; }
    void SetClassCursor(int) override {}
    void SetWaitCursor(bool) override {}
    void InvalidateView() override {}
    void BeginModalState() override {}
    QObject* Widget() override { return nullptr; }
    QObject* target = nullptr;
};

class HeadlessDocument : public OZO_RunDocument {
public:
    void MarkModifiedDespiteReplay() override {}
    void MarkModified() override {}
    void ApplyOperandLog() override {}
    void EndRun() override { ended = true; }
    void RunProject() override {}
    void RunProjectOneFile() override {}
    void RewindBatch() override {}
    void PushCalibrationToOperandManager() override {}
    void PushCalibrationToOperands() override {}
    void RefreshOperandDisplays() override {}
    void UpdateAllViews() override {}
    ExecTimeLog* TimeLog() override { return nullptr; }
    bool ended = false;
};

class NoKeys : public OZO_EscapeKeys {
public:
    bool EscapePressed() override { return false; }
};

// Thumbnail frames on a grid of 40 columns.
OZO_Rect Frame(int id) {
    const int c = (id - 1) % 40, r = (id - 1) / 40;
    return {60 + 180 * c, 45 + 135 * r, 180 + 180 * c, 135 + 135 * r};
}

// A 16 x 16 8-bit image in a file of its own folder.
const std::string& ImageFile() {
    static const std::string path = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "ozo-bench-XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        OZO_ImgDoc image(Frame(1), 16, 16, 2, false);
        uint8_t* pixels = image.Image()->store->Pin();
        for (int i = 0; i < 256; ++i) pixels[i] = uint8_t(i * 7);
        image.Image()->store->Unpin();
        if (image.SaveToFile(1, folder + "/cells") != 0) std::abort();
        return folder + "/cells.tif";
    }();
    return path;
}

// Open (1), then inverts 1 -> 2 -> ... -> steps + 1.
TextLines InvertChain(int steps) {
    TextLines log;
    OZO_ifopenOp open(1, ImageFile(), Frame(1));
    open.AppendRecordTo(log);
    for (int id = 2; id <= steps + 1; ++id) {
        OZO_iinvrtOp invert;
        invert.SetOperandIds(id - 1, Frame(id - 1), id, Frame(id));
        invert.AppendRecordTo(log);
    }
    return log;
}

// One replay of the whole log.
struct Replay {
    explicit Replay(const TextLines& lines) {
        manager.SetLogManager(&logs);
        manager.SetOperandManager(&operands);
        manager.SetView(&view);
        manager.SetOperationFactory([](int code) { return CreateOperation(code); });
        loop = std::make_unique<OZO_RunLoop>(manager, view, document, frame, &keys);
        view.target = loop.get();
        logs.TakeOperationLines(lines);
    }
    void Run() {
        logs.MoveCurrentLine(-1);
        manager.BeginReplay();
        // A project opened: its replay lasts until the run ends.
        manager.BeginOpenedReplay();
        ozo::PostMessage(loop.get(), ozo::UM_RUN_STEP);
        ozo::PostMessage(loop.get(), ozo::UM_RUN_STEP);
        while (!document.ended || manager.IsWorkerRunning() || manager.Execution().Current())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
    OZO_ProjLogMng logs;
    OZO_OpdMangr operands;
    OZO_OpMangr manager;
    HeadlessView view;
    HeadlessDocument document;
    OZO_WindowlessFrame frame;
    NoKeys keys;
    std::unique_ptr<OZO_RunLoop> loop;
};

// Argument: the number of invert steps. Items are steps, so the rate's inverse is the time per step.
void BM_ReplayInvertSteps(benchmark::State& state) {
    EnsureApplication();
    const int steps = int(state.range(0));
    const TextLines lines = InvertChain(steps);
    for (auto _ : state) {
        state.PauseTiming();
        auto replay = std::make_unique<Replay>(lines);
        state.ResumeTiming();
        replay->Run();
        state.PauseTiming();
        if (replay->manager.Store().Count() != size_t(steps) + 1) state.SkipWithError("the replay stopped early");
        replay.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * steps);
}
BENCHMARK(BM_ReplayInvertSteps)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
