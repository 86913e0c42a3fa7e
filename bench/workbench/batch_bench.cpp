// A batch Run of 100 passes of [open -> invert -> save TIF] over 512 x 512 TIFFs against 100 replays of
// the same project from its file, both through a project document with its view and run loop, each
// step on the worker as in the workbench. Items are passes or replays.
#include <benchmark/benchmark.h>

#include "bench/qt_application.h"

#include <QApplication>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "operands/image_operand.h"
#include "operands/operand_store.h"
#include "operations/operation_families.h"
#include "platform/events/question_hook.h"
#include "project/operation_manager.h"
#include "project/project_log_manager.h"
#include "project/run_host.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "project/project_file.h"

namespace {

constexpr int kFiles = 100;
constexpr int kSide = 512;

// Saves write over the outputs of the previous iteration: every question is answered Yes.
void EnsureAnsweringApplication() {
    EnsureApplication();
    SetQuestionHook([](const OZO_Question&) {
        OZO_Answer a;
        a.button = OZO_Answer::kIdYes;
        return a;
    });
}

OZO_Rect Cell(int c) { return {60 + 180 * c, 45, 180 + 180 * c, 135}; }

// 100 8-bit 512 x 512 TIFFs of different patterns in a folder of their own.
const std::vector<std::string>& InputFiles() {
    static const std::vector<std::string> files = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "ozo-batch-bench-XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        std::vector<std::string> out;
        for (int k = 0; k < kFiles; ++k) {
            OZO_ImgDoc image(Cell(0), kSide, kSide, 2, false);
            uint8_t* pixels = image.Image()->store->Pin();
            for (int64_t i = 0; i < int64_t(kSide) * kSide; ++i) pixels[i] = uint8_t(i * 7 + k * 13);
            image.Image()->store->Unpin();
            const std::string base = folder + "/in" + std::to_string(k);
            if (image.SaveToFile(1, base) != 0) std::abort();
            out.push_back(base + ".tif");
        }
        return out;
    }();
    return files;
}

// [input -> 1; invert 1 -> 2; save 2 as TIF], the input a file list or one file.
std::string WriteProject(const std::string& name, bool list) {
    TextLines log;
    if (list) {
        OZO_ifListOp open;
        open.AddDestinationId(1);
        open.destinationFrames.push_back(Cell(0));
        open.SetFileList(InputFiles());
        open.AppendRecordTo(log);
    } else {
        OZO_ifopenOp open(1, InputFiles().front(), Cell(0));
        open.AppendRecordTo(log);
    }
    OZO_iinvrtOp invert;
    invert.SetOperandIds(1, Cell(0), 2, Cell(1));
    invert.AppendRecordTo(log);
    OZO_ifsaveOp save(2, "out", Cell(1), 1);
    save.AppendRecordTo(log);
    TextLines lines = {"<?xml version=\"1.0\" ?>", "<Proj>", "<OpLog>"};
    lines.insert(lines.end(), log.begin(), log.end());
    lines.insert(lines.end(), {"</OpLog>", "<OpdLog>", "</OpdLog>", "</Proj>"});
    const std::string path = std::filesystem::path(InputFiles().front()).parent_path().string() + "/" + name;
    std::ofstream(path, std::ios::binary) << JoinProjectLines(lines);
    return path;
}

struct Project {
    explicit Project(const std::string& path) : view(doc, frame) {
        doc.SetFrame(&frame);
        if (!doc.OnOpenDocument(QString::fromStdString(path))) std::abort();
    }
    void Wait() {
        while (doc.IsRunGoing() || doc.OpManager().IsWorkerRunning() || doc.OpManager().Execution().Current() ||
               doc.OpManager().Execution().Replaying() || doc.OpManager().Batch().RunMode() == OZO_RunMode::EveryPass)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
    COzoDoc doc;
    OZO_WindowlessFrame frame;
    COzoView view;
};

void BM_BatchRunPasses(benchmark::State& state) {
    EnsureAnsweringApplication();
    Project p(WriteProject("batch.ozj", true));
    p.doc.ReloadAndReplay();
    p.Wait();
    // A first Run leaves the last file in the log, so that each timed Run makes every pass.
    p.doc.RunProject();
    p.Wait();
    for (auto _ : state) {
        p.view.OnCommand(32982);  // rewind
        p.doc.RunProject();
        p.Wait();
    }
    if (p.doc.OpManager().Batch().RunMode() != OZO_RunMode::Ready) state.SkipWithError("the batch did not end");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_BatchRunPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each replay opens the project in a document of its own, as File > Open does; making and closing the
// document and its view is not timed.
void BM_ReplayProjects(benchmark::State& state) {
    EnsureAnsweringApplication();
    const std::string path = WriteProject("single.ozj", false);
    bool whole = true;
    for (auto _ : state) {
        for (int k = 0; k < kFiles; ++k) {
            state.PauseTiming();
            auto p = std::make_unique<Project>(path);
            state.ResumeTiming();
            p->doc.ReloadAndReplay();
            p->Wait();
            state.PauseTiming();
            whole = whole && p->doc.OpdManager().Store().Count() == 2;
            p.reset();
            state.ResumeTiming();
        }
    }
    if (!whole) state.SkipWithError("a replay stopped early");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ReplayProjects)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
