// Pins, swap-outs that write while other threads pin the store or drop its labels.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pixel_store.h"
#include "tests/support/pixel_stores.h"

using ozotest::ReleaseFromOwner;
using ozotest::TestSwapPath;

using namespace OZOengine;

namespace {

using namespace std::chrono_literals;

// Swap files kept in memory; a write can be held at its start until the test lets it go, as a slow
// disk would hold it.
class HeldSwapFiles {
public:
    HeldSwapFiles() : saved_(GetSwapFileHandlers()) {
        instance_ = this;
        SetSwapFileHandlers({&Write, &Read});
    }
    ~HeldSwapFiles() {
        Open();
        SetSwapFileHandlers(saved_);
        instance_ = nullptr;
    }

    // Writes from now on wait at their start until Open.
    void Hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
        waiting_ = 0;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Waits until a write is held; false after a long time.
    bool WaitForHeldWrite() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 20s, [this] { return waiting_ > 0; });
    }
    std::vector<uint8_t> File(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return files_[path];
    }

private:
    static size_t Bytes(int width, int height, int typeCode) {
        return size_t(width) * size_t(height) * (typeCode == IMG_UINT32 ? 4 : 1);
    }
    static int Write(const std::string& path, int width, int height, int typeCode, const void* pixels) {
        HeldSwapFiles& self = *instance_;
        {
            std::unique_lock<std::mutex> lock(self.mutex_);
            ++self.waiting_;
            self.changed_.notify_all();
            self.changed_.wait(lock, [&] { return !self.held_; });
        }
        // Read only now, after other threads had their chance to change or drop what is written.
        const auto* bytes = static_cast<const uint8_t*>(pixels);
        std::vector<uint8_t> copy(bytes, bytes + Bytes(width, height, typeCode));
        std::lock_guard<std::mutex> lock(self.mutex_);
        self.files_[path] = std::move(copy);
        return 0;
    }
    static int Read(const std::string& path, int width, int height, int typeCode, void* pixels) {
        HeldSwapFiles& self = *instance_;
        std::lock_guard<std::mutex> lock(self.mutex_);
        auto it = self.files_.find(path);
        if (it == self.files_.end() || it->second.size() != Bytes(width, height, typeCode)) return ST_CACHE_RESTORE_FAILED;
        std::memcpy(pixels, it->second.data(), it->second.size());
        return 0;
    }

    static inline HeldSwapFiles* instance_ = nullptr;
    SwapFileHandlers saved_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int waiting_ = 0;
    std::map<std::string, std::vector<uint8_t>> files_;
};

class PixelStoreSwapWrite : public ::testing::Test {
protected:
    PixelStoreSwapWrite() : store(32, 8, IMG_GREY8) {
        store.cachePath = "held-swap-file";
        std::lock_guard hold(store.mutex);
        store.keepInMemory = false;
    }
    ~PixelStoreSwapWrite() override {
        files.Open();
        if (writer.valid()) writer.wait();
    }
    // Starts a swap-out on another thread and waits until it is held in its write.
    void StartHeldWrite() {
        files.Hold();
        writer = std::async(std::launch::async, [this] { return store.WriteCache(); });
        ASSERT_TRUE(files.WaitForHeldWrite());
    }
    int FinishWrite() {
        files.Open();
        return writer.get();
    }
    // Runs f on another thread; true when it ended while the write is still held.
    template <class F>
    bool EndsWhileHeld(F f) {
        auto done = std::async(std::launch::async, f);
        const bool ended = done.wait_for(10s) == std::future_status::ready;
        if (!ended) files.Open();  // do not leave the test hanging on the writer
        done.wait();
        return ended;
    }

    HeldSwapFiles files;
    PixelStore store;
    std::future<int> writer;
};

TEST_F(PixelStoreSwapWrite, APinDuringTheWriteDoesNotWaitAndKeepsThePixels) {
    store.buffer[3] = 1;
    StartHeldWrite();
    uint8_t* pixels = nullptr;
    ASSERT_TRUE(EndsWhileHeld([&] { pixels = store.Pin(); }));
    ASSERT_EQ(pixels, store.buffer);
    pixels[3] = 2;
    store.Unpin();
    EXPECT_EQ(FinishWrite(), ST_CACHE_STORE_BUSY);
    EXPECT_NE(store.buffer, nullptr);
    EXPECT_FALSE(store.swapped);
    EXPECT_EQ(store.buffer[3], 2);
    // The file written is not trusted: swapping out writes the pixels anew, and they come back.
    ASSERT_EQ(store.SwapOut(), 0);
    EXPECT_EQ(store.buffer, nullptr);
    EXPECT_EQ(files.File(store.cachePath)[3], 2);
    EXPECT_EQ(store.Pin()[3], 2);
    store.Unpin();
}

TEST_F(PixelStoreSwapWrite, AStoreStillPinnedWhenTheWriteEndsKeepsItsPixels) {
    StartHeldWrite();
    ASSERT_TRUE(EndsWhileHeld([&] { store.Pin(); }));
    EXPECT_EQ(FinishWrite(), ST_CACHE_STORE_BUSY);
    EXPECT_NE(store.buffer, nullptr);
    store.Unpin();
}

TEST_F(PixelStoreSwapWrite, AnUnchangedStoreIsFreedAfterTheWrite) {
    for (int i = 0; i < 256; ++i) store.buffer[i] = uint8_t(i * 7);
    const std::vector<uint8_t> pixels(store.buffer, store.buffer + 256);
    StartHeldWrite();
    // The flags can be read meanwhile: the mutex is not held over the write.
    ASSERT_TRUE(EndsWhileHeld([&] { EXPECT_FALSE(store.InUse()); }));
    EXPECT_EQ(FinishWrite(), 0);
    EXPECT_EQ(store.buffer, nullptr);
    EXPECT_TRUE(store.swapped);
    // The file is current: a second swap-out has nothing to write.
    EXPECT_EQ(store.SwapOut(), 0);
    const uint8_t* back = store.Pin();
    EXPECT_EQ(std::vector<uint8_t>(back, back + 256), pixels);
    store.Unpin();
}

TEST_F(PixelStoreSwapWrite, OneSwapOutAtATime) {
    StartHeldWrite();
    // Refused at once rather than queued behind the running write.
    ASSERT_TRUE(EndsWhileHeld([&] {
        EXPECT_EQ(store.WriteCache(), ST_CACHE_STORE_BUSY);
        EXPECT_EQ(store.SwapOut(), ST_CACHE_STORE_BUSY);
    }));
    EXPECT_EQ(FinishWrite(), 0);
    EXPECT_EQ(store.buffer, nullptr);
}

TEST_F(PixelStoreSwapWrite, LabelsDroppedDuringTheWriteStayReadableForTheWriter) {
    store.AllocateLabelPlane(256);
    for (int i = 0; i < 256; ++i) store.labelPlane[i] = i * 1000 + 1;
    StartHeldWrite();
    ASSERT_TRUE(EndsWhileHeld([&] { store.FreeLabelPlane(); }));
    EXPECT_FALSE(store.hasLabel);
    EXPECT_EQ(store.labelPlane, nullptr);
    // The writer reads the dropped plane only now (AddressSanitizer would report a freed one).
    EXPECT_EQ(FinishWrite(), ST_CACHE_STORE_BUSY);
    EXPECT_NE(store.buffer, nullptr);
    const std::vector<uint8_t> labelFile = files.File(store.cachePath + "lab");
    ASSERT_EQ(labelFile.size(), 256 * sizeof(int32_t));
    int32_t last;
    std::memcpy(&last, labelFile.data() + 255 * sizeof(int32_t), sizeof last);
    EXPECT_EQ(last, 255 * 1000 + 1);
    // Without labels the store swaps out and comes back without them.
    ASSERT_EQ(store.SwapOut(), 0);
    store.Pin();
    EXPECT_FALSE(store.hasLabel);
    store.Unpin();
}

TEST(PixelStoreLabels, GetLabelWhileAnotherThreadReplacesThePlane) {
    PixelStore store(64, 64, IMG_GREY8);
    std::atomic<bool> done{false};
    std::thread replacer([&] {
        for (int round = 0; round < 2000; ++round) {
            store.AllocateLabelPlane(64 * 64);
            store.FreeLabelPlane();
        }
        done = true;
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&, t] {
            // The values are whatever the plane holds; what counts is never reading a freed plane.
            int64_t sum = 0;
            for (int i = 0; !done.load(); ++i) sum += store.GetLabel((i + t) % 64, i % 64);
            (void)sum;
        });
    }
    replacer.join();
    for (auto& r : readers) r.join();
    EXPECT_EQ(store.GetLabel(1, 1), 0);
    EXPECT_FALSE(store.InUse());
}

TEST(PixelStoreLabels, APlaneDroppedByAnotherThreadStaysReadableUntilTheUnpin) {
    PixelStore store(16, 16, IMG_GREY8);
    store.AllocateLabelPlane(256);
    for (int i = 0; i < 256; ++i) store.labelPlane[i] = i;
    store.Pin();
    const int32_t* labels = store.labelPlane;
    std::thread([&] { store.FreeLabelPlane(); }).join();
    EXPECT_FALSE(store.hasLabel);
    int64_t sum = 0;
    for (int i = 0; i < 256; ++i) sum += labels[i];
    EXPECT_EQ(sum, 255 * 256 / 2);
    std::thread([&] { store.Unpin(); }).join();
    EXPECT_FALSE(store.InUse());
}

}  // namespace

TEST(PixelStore, PinsFromManyThreadsBalance) {
    PixelStore store(64, 64, 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                store.Pin();
                store.Unpin();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(store.PinCount(), 0);
}

TEST(PixelStore, SwapWorkerNeverDropsPixelsChangedUnderAPin) {
    // One thread swaps the store out whenever it can while another keeps changing pixels and labels.
    PixelStore store(4, 4, 5);
    reinterpret_cast<uint32_t*>(store.buffer)[7] = 0;
    store.cachePath = TestSwapPath();
    ReleaseFromOwner(store);
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (!done.load()) {
            if (store.WriteCache() == 0) ++swaps;
        }
    });
    constexpr uint32_t kRounds = 400;
    for (uint32_t round = 1; round <= kRounds; ++round) {
        auto* pixels = reinterpret_cast<uint32_t*>(store.Pin());
        ASSERT_EQ(pixels[7], round - 1) << "pixels of an earlier round came back";
        pixels[7] = round;
        store.Unpin();
        if (round % 3 == 0) {
            store.AllocateLabelPlane(16);
            store.FreeLabelPlane();
        }
        // Every other round waits (briefly) for the swapper, so that rounds meet swap-outs.
        const int before = swaps.load();
        for (int spin = 0; round % 2 == 0 && swaps.load() == before && spin < 2000; ++spin) std::this_thread::yield();
    }
    // A slow swap write may have met a pin every time; with the pins over, the next one goes through.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (swaps.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    done = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(store.Pin())[7], kRounds);
    store.Unpin();
    std::remove(store.cachePath.c_str());
    std::remove((store.cachePath + "lab").c_str());
}
