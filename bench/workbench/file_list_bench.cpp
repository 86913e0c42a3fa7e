// The batch file-list dialog's lists over a folder of 20,000 files: showing the folder and adding all
// of it (">>") against a plain listing of the folder's names. The model must stay within 2x of it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "workbench/file_list_model.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20000;

// A folder of kFiles empty files, made once and removed at exit.
const std::string& Folder() {
    struct Made {
        std::string path;
        Made() {
            std::string pattern = (fs::temp_directory_path() / "ozo-bench-files-XXXXXX").string();
            if (!mkdtemp(pattern.data())) return;
            path = pattern;
            char name[32];
            for (int i = 0; i < kFiles; ++i) {
                std::snprintf(name, sizeof name, "/image_%05d.tif", (i * 7919) % kFiles);
                if (FILE* f = std::fopen((path + name).c_str(), "w")) std::fclose(f);
            }
        }
        ~Made() {
            std::error_code ec;
            if (!path.empty()) fs::remove_all(path, ec);
        }
    };
    static Made made;
    return made.path;
}

// The reference: the folder's regular files' names, as any listing reads them.
void BM_ListFolder(benchmark::State& state) {
    const std::string& folder = Folder();
    for (auto _ : state) {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        benchmark::DoNotOptimize(names.data());
        if (names.size() != size_t(kFiles)) state.SkipWithError("the folder lost files");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dialog's work: list the folder, show it, add every file.
void BM_FileListModelAddAll(benchmark::State& state) {
    const std::string& folder = Folder();
    for (auto _ : state) {
        OZO_FileListModel model;
        model.ListFolderFiles(folder);
        model.RefreshLists();
        model.AddAll();
        benchmark::DoNotOptimize(model.GetProcessingList().data());
        if (model.GetProcessingList().size() != size_t(kFiles)) state.SkipWithError("not every file was added");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}
BENCHMARK(BM_FileListModelAddAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
