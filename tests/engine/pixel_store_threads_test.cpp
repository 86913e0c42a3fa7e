#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/pixel_store.h"
#include "tests/support/pixel_stores.h"

using namespace OZOengine;
using ozotest::ReleaseFromOwner;
using ozotest::TestSwapPath;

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
    done = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(store.Pin())[7], kRounds);
    store.Unpin();
    std::remove(store.cachePath.c_str());
    std::remove((store.cachePath + "lab").c_str());
}
