/*
 * Drives a PixelStore from one thread through construction, pinning, swapping to a file and back,
 * and its label plane. A store starts with its pixels kept in memory, so the tests that swap out
 * first call ReleaseFromOwner and set cachePath. After that a successful write frees the buffer
 * and Pin brings the pixels back. Pins hold both the buffer and dropped label planes, so a
 * successful Pin is paired with an Unpin before a swap-out is expected to work.
 */
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/pixel_store.h"
#include "tests/support/pixel_stores.h"

using namespace OZOengine;

using ozotest::LoseThePixels;
using ozotest::ReleaseFromOwner;
using ozotest::TestSwapPath;

TEST(PixelStore, SizesAndPlanesByBitsPerPixel) {
    struct Case { int type; int64_t bytes; int channels; };
    // 4 by 3 is 12 pixels, so the byte column is 12 times the bytes per pixel over all channels:
    // type 4 takes 36 bytes in 3 planes of 12, type 8 takes 192 bytes in 2 planes of 96.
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
    // 0 and 10 lie just outside the codes 1 to 9 used in the size test.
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
    // The pin made the first swap file out of date, so this call has to write again; relying on
    // the old file would lose the 43.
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
    // Reading back first gives a store that holds its pixels and has had a good file, so the
    // failures below show that a write that fails does not free the buffer.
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

TEST(PixelStore, AStoreThatLostItsPixelsThrows210OnEveryPin) {
    PixelStore store(4, 4, 2);
    LoseThePixels(store);
    // The second pass shows that a failed pin neither leaves a count behind nor lets the next Pin
    // succeed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            store.Pin();
            FAIL() << "pin gave pixels back";
        } catch (const RaisedStatus& raised) {
            EXPECT_EQ(raised.Status(), ST_CACHE_RESTORE_FAILED);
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
    // Labels lie row by row: position (2, 1) is index 1 * 3 + 2 = 5, which holds 15.
    EXPECT_EQ(store.GetLabel(2, 1), 15);
    EXPECT_EQ(store.GetLabel(0, 1), 13);
    // Column 3 is outside the width. A bare index of 0 * 3 + 3 would read 13, so x itself must be
    // checked.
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
    // The store is still kept in memory here, yet the missing path is reported and not
    // ST_CACHE_STORE_BUSY: the path comes first.
    EXPECT_EQ(store.WriteCache(), ST_CACHE_NAME_UNKNOWN);
    EXPECT_EQ(store.ReadCache(), ST_CACHE_NAME_UNKNOWN);
    EXPECT_NE(store.buffer, nullptr);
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
    // The first plane is still allocated for the pins, so the new one cannot have its address.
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
