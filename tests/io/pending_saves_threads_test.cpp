// Saves whose flush and rename finish on threads of their own: a file appears under its name only
// once in place, a read or a new save of a pending file waits for it, a failed flush or rename
// reaches the pass that saved, and the end of the run waits for every file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "format_fixtures.h"
#include "io/image_formats.h"
#include "io/pending_names.h"
#include "io/pending_saves.h"
#include "tiff_fixtures.h"

using namespace OZOio;
using namespace OZOengine::status_codes;
using namespace std::chrono_literals;
using ozotest::TempDir;

namespace {

// Holds every commit until opened; counts the commits that reached it.
class Gate {
public:
    void Pass(const std::string&) {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void AwaitArrivals(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return arrived_ >= n; });
    }
    std::function<void(const std::string&)> Hook() {
        return [this](const std::string& target) { Pass(target); };
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int arrived_ = 0;
};

std::vector<uint8_t> Pixels(int side, uint8_t seed) {
    std::vector<uint8_t> p(static_cast<size_t>(side) * side);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 7 + seed);
    return p;
}

// Saves the 8-bit pixels as the workbench does; name without the extension. The status, the path
// written through path.
int Save(int fileType, int side, std::vector<uint8_t>& pixels, const std::string& name, std::string* path = nullptr) {
    std::string full = name;
    auto writer = CreateImageFileForWrite(fileType, side, side, OZOengine::IMG_GREY8, full);
    if (!writer) return -1;
    writer->SetPixelBuffer(pixels.data());
    if (path) *path = full;
    return writer->Write(full);
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

template <class T>
bool Done(std::future<T>& f, std::chrono::milliseconds within = 0ms) {
    return f.wait_for(within) == std::future_status::ready;
}

TEST(PendingSaves, AReadOrSaveOfAPendingFileWaitsUntilItIsInPlace) {
    TempDir dir;
    const std::string name = dir.File("spots");
    std::string path;
    auto old = Pixels(32, 1), made = Pixels(32, 2), later = Pixels(32, 3);
    // Saved with nobody deferring: in place when the save returns.
    ASSERT_EQ(Save(FILE_TIFF, 32, old, name, &path), 0);
    ASSERT_EQ(ozotest::LoadImage(path).pixels, old);

    Gate gate;
    PendingSaves saves(PendingSaves::kMostPending, gate.Hook());
    ASSERT_EQ(Save(FILE_TIFF, 32, made, name), 0);
    gate.AwaitArrivals(1);
    // The old file stays under the name until the new one is on the disk.
    EXPECT_TRUE(IsSavePending(path));
    EXPECT_TRUE(IsSavePending(dir.File("../elsewhere/spots.tif")));
    EXPECT_FALSE(IsSavePending(dir.File("other.tif")));
    EXPECT_EQ(ozotest::ReadWithLibtiff(path).rows, old);

    auto read = std::async(std::launch::async, [&] { return ozotest::LoadImage(path).pixels; });
    auto saveAgain = std::async(std::launch::async, [&] { return Save(FILE_TIFF, 32, later, name); });
    // Without the wait, the read would give the old pixels now.
    EXPECT_FALSE(Done(read, 100ms));
    gate.Open();
    // The waiting read and the waiting save both go on once the first is in place, in either order:
    // the read gives a saved file, never the old one.
    const auto got = read.get();
    EXPECT_TRUE(got == made || got == later);
    EXPECT_NE(got, old);
    // The second save landed after the first, not under it.
    EXPECT_EQ(saveAgain.get(), 0);
    EXPECT_TRUE(saves.WaitAll().empty());
    EXPECT_FALSE(IsSavePending(path));
    EXPECT_EQ(ozotest::LoadImage(path).pixels, later);
}

TEST(PendingSaves, AFailedRenameIsTheFailureOfThePassThatSaved) {
    const struct {
        const char* format;
        int fileType;
        int failure;
    } formats[] = {
        {"TIFF", FILE_TIFF, ST_TIFF_WRITE_ERROR},
        {"BMP", FILE_BMP, ST_BMP_WRITE_FAILED},
        {"JPEG", FILE_JPEG, ST_JPEG_CANNOT_CREATE},
        {"text", FILE_TEXT, ST_TEXT_WRITE_FAILED},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        TempDir dir;
        std::string bad, good;
        auto pixels = Pixels(16, 5);
        std::vector<SaveFailure> failures;
        {
            // The folder a pass saves into is replaced, at the last moment, by a folder of that name.
            PendingSaves saves(PendingSaves::kMostPending, [&](const std::string& target) {
                if (target == bad) {
                    std::filesystem::create_directory(bad);
                    std::ofstream(bad + "/inside") << "x";
                }
            });
            saves.SetPass(7);
            bad = dir.File("bad");
            // The writer adds the extension; the hook compares with the full path.
            std::string full = bad;
            auto writer = CreateImageFileForWrite(f.fileType, 16, 16, OZOengine::IMG_GREY8, full);
            ASSERT_TRUE(writer);
            bad = full;
            writer->SetPixelBuffer(pixels.data());
            // Handed over: the pass itself goes on.
            EXPECT_EQ(writer->Write(full), 0);
            saves.SetPass(8);
            ASSERT_EQ(Save(f.fileType, 16, pixels, dir.File("good"), &good), 0);
            failures = saves.WaitAll();
            EXPECT_TRUE(saves.TakeFailures().empty());
        }
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].pass, 7);
        EXPECT_EQ(failures[0].path, bad);
        EXPECT_EQ(failures[0].status, f.failure);
        EXPECT_EQ(failures[0].reason, "Is a directory");
        EXPECT_TRUE(Exists(good));
        // The failed save left no hidden file beside the folder.
        const std::filesystem::path badPath(bad), goodPath(good);
        EXPECT_EQ(Names(badPath.parent_path()), (std::vector<std::string>{badPath.filename(), goodPath.filename()}));
    }
}

TEST(PendingSaves, TheEndWaitsForEverySaveAndAFewArePendingAtMost) {
    TempDir dir;
    Gate gate;
    std::vector<std::vector<uint8_t>> pixels;
    for (uint8_t k = 0; k < 3; ++k) pixels.push_back(Pixels(24, k));
    std::vector<std::string> paths(3);
    auto saves = std::make_unique<PendingSaves>(2, gate.Hook());
    for (int k = 0; k < 2; ++k) ASSERT_EQ(Save(FILE_BMP, 24, pixels[size_t(k)], dir.File("p" + std::to_string(k)), &paths[size_t(k)]), 0);
    gate.AwaitArrivals(2);
    // Two pending: the third save waits for a place.
    auto third = std::async(std::launch::async, [&] { return Save(FILE_BMP, 24, pixels[2], dir.File("p2"), &paths[2]); });
    auto end = std::async(std::launch::async, [&] { saves.reset(); });
    EXPECT_FALSE(Done(third, 100ms));
    EXPECT_FALSE(Done(end));
    for (int k = 0; k < 2; ++k) EXPECT_FALSE(Exists(paths[size_t(k)]));
    gate.Open();
    EXPECT_EQ(third.get(), 0);
    end.get();
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(ozotest::LoadImage(paths[k]).pixels, pixels[k]) << paths[k];
    // Once ended, saves are in place when they return.
    std::string path;
    ASSERT_EQ(Save(FILE_BMP, 24, pixels[0], dir.File("after"), &path), 0);
    EXPECT_TRUE(Exists(path));
    EXPECT_FALSE(IsSavePending(path));
}

}  // namespace
