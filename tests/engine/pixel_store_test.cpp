#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/pixel_store.h"
#include "tests/engine/lose_pixels.h"

using namespace OZOengine;

namespace {

void ReleaseFromOwner(PixelStore& store) {
    MutexHold hold(store.mutex);
    store.keepInMemory = false;
}

}  // namespace

TEST(PixelStore, SizesAndPlanesByBitsPerPixel) {
    struct Case { int type; int64_t bytes; int channels; };
    const Case cases[] = {{1, 12, 1}, {2, 12, 1}, {3, 24, 1}, {4, 36, 3}, {5, 48, 1},
                          {6, 48, 1}, {7, 96, 1}, {8, 192, 2}, {9, 192, 2}};
    for (const Case& c : cases) {
        PixelStore store(4, 3, c.type);
        EXPECT_EQ(store.byteSize, c.bytes) << c.type;
        EXPECT_EQ(store.channels, c.channels) << c.type;
        EXPECT_EQ(store.planeBytes, c.bytes / c.channels) << c.type;
        EXPECT_NE(store.buffer, nullptr);
        EXPECT_TRUE(store.keepInMemory);
        EXPECT_FALSE(store.swapped);
    }
}

TEST(PixelStore, UnknownFormatHasNoBufferAndPinsToNull) {
    for (int type : {0, 10, 42}) {
        PixelStore store(4, 3, type);
        EXPECT_EQ(store.channels, 0);
        EXPECT_EQ(store.buffer, nullptr);
        EXPECT_EQ(store.Pin(), nullptr);
        store.Unpin();
    }
}

TEST(PixelStore, SwapOutNeverDropsPixelsThatNoFileHolds) {
    PixelStore store(8, 8, 2);
    EXPECT_EQ(store.SwapOut(), ST_CACHE_STORE_BUSY);  // kept in memory until its operand is finalised
    ReleaseFromOwner(store);
    // Without a swap file, freeing the pixels would lose them.
    EXPECT_EQ(store.SwapOut(), ST_CACHE_STORE_BUSY);
    EXPECT_NE(store.buffer, nullptr);
    store.cachePath = TestSwapPath();
    EXPECT_EQ(store.WriteCache(), 0);
    EXPECT_EQ(store.buffer, nullptr);
    EXPECT_TRUE(store.swapped);
    // A pin may change the reloaded pixels: swapping out again writes them anew.
    uint8_t* pixels = store.Pin();
    pixels[5] = 43;
    EXPECT_EQ(store.SwapOut(), ST_CACHE_STORE_BUSY);  // still pinned
    store.Unpin();
    EXPECT_EQ(store.SwapOut(), 0);
    EXPECT_EQ(store.buffer, nullptr);
    EXPECT_EQ(store.Pin()[5], 43);
    store.Unpin();
    std::remove(store.cachePath.c_str());
}

TEST(PixelStore, WriteCacheIsRefusedWhileKeptOrPinned) {
    PixelStore store(8, 8, 2);
    store.cachePath = TestSwapPath();
    EXPECT_EQ(store.WriteCache(), ST_CACHE_STORE_BUSY);
    ReleaseFromOwner(store);
    store.Pin();
    EXPECT_EQ(store.WriteCache(), ST_CACHE_STORE_BUSY);
    store.Unpin();
    EXPECT_EQ(store.WriteCache(), 0);
    std::remove(store.cachePath.c_str());
}

TEST(PixelStore, AFailedRewriteKeepsThePixels) {
    PixelStore store(8, 8, 2);
    store.cachePath = TestSwapPath();
    ReleaseFromOwner(store);
    ASSERT_EQ(store.WriteCache(), 0);
    ASSERT_EQ(store.ReadCache(), 0);
    std::remove(store.cachePath.c_str());
    store.cachePath = "/nonexistent-folder/ozo/opd.tmp";
    EXPECT_EQ(store.WriteCache(), ST_CACHE_WRITE_FAILED);
    EXPECT_EQ(store.SwapOut(), ST_CACHE_WRITE_FAILED);
    EXPECT_NE(store.buffer, nullptr);
}

TEST(PixelStore, PinsAreCountedSoOneUnpinDoesNotReleaseAnother) {
    PixelStore store(8, 8, 3);
    store.cachePath = TestSwapPath();
    ReleaseFromOwner(store);
    store.Pin();
    store.Pin();
    store.Unpin();
    EXPECT_TRUE(store.InUse());
    EXPECT_EQ(store.WriteCache(), ST_CACHE_STORE_BUSY);
    store.Unpin();
    EXPECT_FALSE(store.InUse());
    EXPECT_EQ(store.WriteCache(), 0);
    std::remove(store.cachePath.c_str());
}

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

TEST(PixelStore, AStoreThatLostItsPixelsThrows210OnEveryPin) {
    PixelStore store(4, 4, 2);
    LoseThePixels(store);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            store.Pin();
            FAIL() << "pin gave pixels back";
        } catch (int status) {
            EXPECT_EQ(status, ST_CACHE_RESTORE_FAILED);
        }
        EXPECT_FALSE(store.InUse());
    }
}

TEST(PixelStore, LabelPlaneIsAllocatedOnceAndReadByPosition) {
    PixelStore store(3, 2, 2);
    EXPECT_EQ(store.GetLabel(1, 1), 0);
    store.AllocateLabelPlane(6);
    ASSERT_TRUE(store.hasLabel);
    int32_t* first = store.labelPlane;
    for (int i = 0; i < 6; ++i) first[i] = i + 10;
    store.AllocateLabelPlane(6);
    EXPECT_EQ(store.labelPlane, first);
    EXPECT_EQ(store.GetLabel(2, 1), 15);
    EXPECT_EQ(store.GetLabel(0, 1), 13);
    EXPECT_EQ(store.GetLabel(3, 0), 0);
    EXPECT_EQ(store.GetLabel(0, -1), 0);
    EXPECT_FALSE(store.InUse());
}

TEST(PixelStore, FailedLabelAllocationLeavesTheStoreUnpinned) {
    PixelStore store(3, 2, 2);
    EXPECT_THROW(store.AllocateLabelPlane(-1), std::bad_alloc);
    EXPECT_FALSE(store.InUse());
    EXPECT_FALSE(store.hasLabel);
}

TEST(PixelStore, CacheWithoutPathReports200) {
    PixelStore store(3, 2, 2);
    EXPECT_EQ(store.WriteCache(), ST_CACHE_NAME_UNKNOWN);
    EXPECT_EQ(store.ReadCache(), ST_CACHE_NAME_UNKNOWN);
    EXPECT_NE(store.buffer, nullptr);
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
    done = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(store.Pin())[7], kRounds);
    store.Unpin();
    std::remove(store.cachePath.c_str());
    std::remove((store.cachePath + "lab").c_str());
}

TEST(PixelStore, LabelPlanesDroppedWhilePinnedStayReadableUntilTheLastUnpin) {
    PixelStore store(4, 4, 2);
    store.AllocateLabelPlane(16);
    for (int i = 0; i < 16; ++i) store.labelPlane[i] = 100 + i;
    store.Pin();
    store.Pin();
    const int32_t* first = store.labelPlane;
    store.FreeLabelPlane();
    EXPECT_EQ(store.labelPlane, nullptr);
    EXPECT_FALSE(store.hasLabel);
    EXPECT_EQ(store.GetLabel(1, 0), 0);
    // A new plane may come and go too; every dropped one waits for the pins.
    store.AllocateLabelPlane(16);
    ASSERT_NE(store.labelPlane, first);
    const int32_t* second = store.labelPlane;
    for (int i = 0; i < 16; ++i) store.labelPlane[i] = 200 + i;
    store.FreeLabelPlane();
    store.Unpin();
    // AddressSanitizer reports a read of a freed plane.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(first[i], 100 + i);
        EXPECT_EQ(second[i], 200 + i);
    }
    store.Unpin();
    EXPECT_FALSE(store.InUse());
    // Unpinned, a plane is freed at once and a new one is had as before.
    store.AllocateLabelPlane(16);
    store.FreeLabelPlane();
    EXPECT_FALSE(store.hasLabel);
}
