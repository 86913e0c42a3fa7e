// The viewer: filling a 4096 x 4096 bitmap from doubles through a uniform level map (against a
// one-thread std::upper_bound per value over the same table), and the viewer program's first paint
// of an 8192 x 8192 16-bit transfer file from its start (against reading and mapping the same file
// in one process). Items are pixels.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/image.h"
#include "engine/image_factory.h"
#include "io/tiff_file.h"
#include "operands/display_bitmap.h"
#include "operands/palettizer.h"
#include "viewer/display_ops.h"

// POSIX leaves this declaration to the program; the start-up benchmark copies the environment from
// it for the child.
extern char** environ;

namespace {

constexpr int kSide = 4096;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

const std::vector<double>& Plane() {
    static const std::vector<double> plane = [] {
        std::vector<double> v(static_cast<size_t>(kPixels));
        std::mt19937_64 rng(42);
        // The range reaches past both ends of the bins, which run from 0 to 999.5, so values below
        // and above the table are timed too.
        std::uniform_real_distribution<double> d(-5.0, 1005.0);
        for (double& x : v) x = d(rng);
        return v;
    }();
    return plane;
}

const LevelMap& UniformMap() {
    static const LevelMap map = [] {
        std::vector<HistogramBin> bins(1000);
        // Bin 3 is {3.0, 3.5}: the starts are exactly 1 apart, the even spacing that the uniform
        // lookup is built for.
        for (size_t i = 0; i < bins.size(); ++i) bins[i] = {double(i), double(i) + 0.5};
        LevelMap m;
        BuildUniformLookup(m, bins);
        return m;
    }();
    return map;
}

void BM_FillFromDoublesUniform(benchmark::State& state) {
    OZO_BMP bitmap(kSide, kSide, 8, false, 0);
    // The plane, the table and the bitmap's pages are made before the timing.
    FillFromDoubles(bitmap, kSide, kSide, Plane().data(), UniformMap());
    for (auto _ : state) {
        if (FillFromDoubles(bitmap, kSide, kSide, Plane().data(), UniformMap()) != 0) state.SkipWithError("fill");
        benchmark::DoNotOptimize(bitmap.Pixels());
        // This makes the compiler treat the bitmap's bytes as read, so the fill cannot be dropped
        // as dead work.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_FillFromDoublesUniform)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The plain way: the last entry at most v, by std::upper_bound, one thread.
void BM_FillFromDoublesUpperBoundOneThread(benchmark::State& state) {
    OZO_BMP bitmap(kSide, kSide, 8, false, 0);
    FillFromDoubles(bitmap, kSide, kSide, Plane().data(), UniformMap());
    const auto& t = UniformMap().table;
    for (auto _ : state) {
        const double* plane = Plane().data();
        for (int64_t r = 0; r < kSide; ++r) {
            // Rows are stored bottom up: plane row 0 goes to stored row 4095.
            uint8_t* dst = bitmap.StoredRow(int(kSide - 1 - r));
            for (int64_t j = 0; j < kSide; ++j) {
                const double v = plane[r * kSide + j];
                // The search leaves out the first and last entries, so the table needs at least
                // two. With entries 10, 20, 30, 40 and v = 25 it stops at 30, index 2, and k is 1,
                // the entry 20. A v below 10 gives 0, and one above 40 takes 255 on the next line.
                const int64_t k = std::upper_bound(t.begin() + 1, t.end() - 1, v) - t.begin() - 1;
                dst[j] = uint8_t(v > t.back() ? 255 : std::max<int64_t>(k, 0));
            }
        }
        benchmark::DoNotOptimize(bitmap.Pixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_FillFromDoublesUpperBoundOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// ---- start-up of the viewer program

constexpr int kBig = 8192;

std::string BenchFolder() {
    static const std::string base = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "ozobench-XXXXXX").string();
        // mkdtemp writes the real name over the X's in place, so the pattern is the path once it
        // succeeds. An empty string means the folder could not be made.
        return mkdtemp(pattern.data()) ? pattern : std::string();
    }();
    return base;
}

// The 16-bit transfer file, written into the viewer's private folder under the bench folder.
std::string WriteTransferFile(const std::string& name) {
    // The pixels are made once and kept; later calls only write the file again.
    static std::unique_ptr<OZOengine::OZO_Image> image = [] {
        std::unique_ptr<OZOengine::OZO_Image> made(OZOengine::CreateImageOfType(kBig, kBig, 3));
        auto* p = reinterpret_cast<uint16_t*>(made->store->Pin());
        std::mt19937 rng(5);
        // The largest value is 4095 + 8191 * 7 = 61432, which fits 16 bits without wrapping.
        for (int64_t i = 0; i < int64_t(kBig) * kBig; ++i) p[i] = uint16_t(rng() % 4096 + (i % kBig) * 7);
        made->store->Unpin();
        return made;
    }();
    const std::string folder = BenchFolder() + "/ozo";
    std::filesystem::create_directories(folder);
    // Set explicitly, because the mode create_directories gives a new folder depends on the umask,
    // and an existing folder keeps its own.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const std::string path = folder + "/" + name;
    OZOio::OZO_TIFF file(kBig, kBig, 3);
    file.originalWidth = file.originalHeight = kBig;
    // The file object works on the pinned pixels, so the pin is held until Write has returned.
    file.SetPixelBuffer(image->store->Pin());
    const int status = file.Write(path);
    image->store->Unpin();
    return status == 0 ? path : std::string();
}

// Takes the number after the first line of that stage: "ozoImage stage read 12.5" gives 12.5 for
// "read". A missing stage gives -1.
double StageOf(const std::string& err, const std::string& stage) {
    const std::string key = "ozoImage stage " + stage + " ";
    const size_t at = err.find(key);
    return at == std::string::npos ? -1 : std::atof(err.c_str() + at + key.size());
}

void BM_ViewerFirstPaint16Bit8192(benchmark::State& state) {
    const std::string program = OZO_BIN_DIR "/ozoImage";
    const std::string err = BenchFolder() + "/err";
    double read = 0, map = 0, paint = 0;
    for (auto _ : state) {
        // Written anew for each start, before the clock is read, so the writing is not in the
        // measured time.
        const std::string file = WriteTransferFile("opdbench.TMP");
        if (file.empty()) state.SkipWithError("cannot write the transfer file");
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("OZO_VIEWER_TIMING=1");
        env.push_back("TMPDIR=" + BenchFolder());
        std::vector<char*> envp;
        // The pointers lead into the strings of env, so they are taken only once env is complete;
        // a later push_back could move the strings.
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // argv needs writable characters, hence the named strings, which must outlive the spawn
        // call.
        std::string a0 = program, a1 = file, a2 = "-w", a3 = "1";
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stderr goes to a file, emptied at each start so that an earlier run's stage
        // lines are not taken for this one's.
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Read just before the spawn, so process creation and program loading count as start-up.
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            state.SkipWithError("cannot start the viewer");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        std::string text;
        double elapsed = 0;
        // Reads the whole error file again about every 2 ms until the paint line appears or the
        // child ends, so the measured time can be late by roughly one such step.
        while (true) {
            std::ifstream in(err);
            std::stringstream s;
            s << in.rdbuf();
            text = s.str();
            if (text.find("stage first paint") != std::string::npos) {
                elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                break;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // waitpid has already reaped the child here. Clearing pid keeps the code below
                // from signalling a number the system may have given to another process.
                pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // After its first paint the viewer is still running. It is killed and reaped so that it
        // does not compete with the next start.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // Zero is left only when the child ended before its paint line was seen; its stderr text
        // goes into the message.
        if (elapsed == 0) {
            state.SkipWithError(("the viewer painted nothing: " + text).c_str());
            break;
        }
        // The benchmark is registered with manual time, so this value is what gets reported, not
        // the length of the loop body.
        state.SetIterationTime(elapsed);
        read += StageOf(text, "read");
        map += StageOf(text, "map");
        paint += StageOf(text, "first paint");
    }
    // At least 1, so a run that stopped early does not divide by zero.
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["read_ms"] = read / n;
    state.counters["map_ms"] = map / n;
    state.counters["paint_ms"] = paint / n;
    state.SetItemsProcessed(state.iterations() * int64_t(kBig) * kBig);
}
BENCHMARK(BM_ViewerFirstPaint16Bit8192)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The same file read with io/tiff_file and mapped with MapPixelsToBitmap in this process.
void BM_ReadAndMapInProcess16Bit8192(benchmark::State& state) {
    // One file serves all iterations and is written before the timing.
    const std::string file = WriteTransferFile("opdinproc.TMP");
    for (auto _ : state) {
        OZOio::OZO_TIFF reader;
        if (reader.ReadHeader(file, 0) != 0) state.SkipWithError("header");
        std::unique_ptr<OZOengine::OZO_Image> image(OZOengine::CreateImageOfType(reader.width, reader.height, 3));
        reader.SetPixelBuffer(image->store->Pin());
        if (reader.ReadPixels(file, 0) != 0) state.SkipWithError("pixels");
        OZO_Palettizer p(16, int(image->CountDisplayLevels()));
        // The range comes from the pixels, so it can be set only after ReadPixels has filled the
        // store.
        p.SetRange(image->GetMinValue(), image->GetMaxValue());
        OZO_BMP bitmap(kBig, kBig, 16, false, 0);
        if (MapPixelsToBitmap(p, kBig, kBig, reinterpret_cast<const uint16_t*>(image->store->Pin()), bitmap) != 0)
            state.SkipWithError("map");
        // Two releases for two pins: one taken for the reader's buffer, one for the mapping.
        image->store->Unpin();
        image->store->Unpin();
        benchmark::DoNotOptimize(bitmap.Pixels());
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * int64_t(kBig) * kBig);
}
BENCHMARK(BM_ReadAndMapInProcess16Bit8192)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
