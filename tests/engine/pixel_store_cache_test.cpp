/*
 * Takes a PixelStore through its swap cycle: WriteCache saves the pixels at cachePath and frees
 * the buffer, and the next Pin loads them again. This needs a path, a store released by its owner
 * and no open pin; tests that leave one of these out expect an error status and an intact buffer.
 * Others remove or replace the files between writing and reading. Losing the pixel file costs the
 * pixels, while losing the label file costs only the labels.
 */
#include <stdlib.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/status_codes.h"
#include "engine/core/image_memory.h"
#include "engine/pixel_store.h"
#include "tests/support/images.h"
#include "tests/support/pixel_stores.h"
#include "tests/support/process.h"

using namespace OZOengine;
using ozotest::ReleaseFromOwner;

namespace {

// Returns a copy of what was written, to compare with after a reload. The generator is seeded by
// the caller, so a failure can be repeated with the same pixels.
std::vector<uint8_t> Fill(PixelStore& store, unsigned seed) {
    std::mt19937 gen(seed);
    uint8_t* p = store.Pin();
    for (int64_t i = 0; i < store.byteSize; ++i) p[i] = static_cast<uint8_t>(gen());
    store.Unpin();
    return std::vector<uint8_t>(p, p + store.byteSize);
}

std::vector<uint8_t> Pinned(PixelStore& store) {
    uint8_t* p = store.Pin();
    std::vector<uint8_t> v(p, p + store.byteSize);
    store.Unpin();
    return v;
}

// Pin reports a failed reload by throwing, and then Unpin is not reached. StatusOf turns the
// exception into its code.
int PinStatus(PixelStore& store) {
    return ozotest::StatusOf([&] {
        store.Pin();
        store.Unpin();
    });
}

TEST(PixelStoreCache, EveryStoreTypeSwapsOutAndReloadsByteIdentical) {
    ozotest::ScratchFolder dir;
    // Stores of binary images are 8-bit; a spectrum need not be symmetric to survive.
    for (int type = IMG_GREY8; type <= IMG_SPECTRUM; ++type) {
        SCOPED_TRACE(type);
        PixelStore store(37, 11, type);
        store.cachePath = dir / ("opd" + std::to_string(type) + ".tmp");
        const auto pixels = Fill(store, static_cast<unsigned>(type));
        // A store starts out kept by its owner and would refuse to be swapped out, so each test
        // that expects success releases it first.
        ReleaseFromOwner(store);
        ASSERT_EQ(store.WriteCache(), 0);
        EXPECT_EQ(store.buffer, nullptr);
        EXPECT_TRUE(store.swapped);
        EXPECT_TRUE(std::filesystem::exists(store.cachePath));
        EXPECT_EQ(Pinned(store), pixels);
        // The flag stays set after a reload that worked, although the buffer is back in memory.
        EXPECT_TRUE(store.swapped);

        // The pin may have changed the pixels, so swapping out again writes them anew and brings
        // the same pixels back.
        ASSERT_EQ(store.SwapOut(), 0);
        EXPECT_EQ(store.buffer, nullptr);
        EXPECT_EQ(Pinned(store), pixels);
    }
}

TEST(PixelStoreCache, SwapFileIsAnOrdinaryTiffOfTheStoreType) {
    ozotest::ScratchFolder dir;
    PixelStore store(16, 4, IMG_GREY16);
    store.cachePath = dir / "opd.tmp";
    const auto pixels = Fill(store, 3);
    ReleaseFromOwner(store);
    ASSERT_EQ(store.WriteCache(), 0);
    TIFF* tif = TIFFOpen(store.cachePath.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint16_t bits = 0;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    EXPECT_EQ(bits, 16);
    std::vector<uint8_t> rows(pixels.size());
    // A row is 16 pixels of 2 bytes, hence the step of 32.
    for (uint32_t y = 0; y < 4; ++y) ASSERT_GE(TIFFReadScanline(tif, rows.data() + y * 32, y, 0), 0);
    TIFFClose(tif);
    EXPECT_EQ(rows, pixels);
}

TEST(PixelStoreCache, LabelPlaneTravelsInASecondFile) {
    ozotest::ScratchFolder dir;
    PixelStore store(9, 5, IMG_GREY8);
    store.cachePath = dir / "opd.tmp";
    const auto pixels = Fill(store, 8);
    store.AllocateLabelPlane(45);
    // Runs from -7 to 44 * 100003 - 7 = 4400125, so the labels survive only if sign and more than
    // 16 bits are kept.
    for (int i = 0; i < 45; ++i) store.labelPlane[i] = i * 100003 - 7;
    const std::vector<int32_t> labels(store.labelPlane, store.labelPlane + 45);
    ReleaseFromOwner(store);
    ASSERT_EQ(store.WriteCache(), 0);
    EXPECT_TRUE(store.labelCached);
    // The suffix is appended to the whole name: opd.tmp gets opd.tmplab beside it.
    EXPECT_TRUE(std::filesystem::exists(store.cachePath + "lab"));
    // The labels are lost with the memory, as after a swap-out that freed them.
    FreeImageMemory(store.labelPlane);
    store.labelPlane = nullptr;
    EXPECT_EQ(Pinned(store), pixels);
    ASSERT_NE(store.labelPlane, nullptr);
    EXPECT_EQ(std::vector<int32_t>(store.labelPlane, store.labelPlane + 45), labels);
    EXPECT_FALSE(store.labelCached);
    EXPECT_TRUE(store.hasLabel);
}

TEST(PixelStoreCache, NoPathGives200AndLeavesTheBuffer) {
    PixelStore store(4, 4, IMG_GREY8);
    const auto pixels = Fill(store, 1);
    ReleaseFromOwner(store);
    EXPECT_EQ(store.WriteCache(), ST_CACHE_NAME_UNKNOWN);
    ASSERT_NE(store.buffer, nullptr);
    EXPECT_EQ(Pinned(store), pixels);
    EXPECT_FALSE(store.swapped);
}

TEST(PixelStoreCache, KeptStoreWritesThenDeletesItsFile) {
    ozotest::ScratchFolder dir;
    PixelStore store(4, 4, IMG_FLOAT);
    store.cachePath = dir / "kept.tmp";
    const auto pixels = Fill(store, 2);
    // The owner has not released the store, so its buffer must stay. No file may be left behind
    // either.
    EXPECT_EQ(store.WriteCache(), ST_CACHE_STORE_BUSY);
    EXPECT_FALSE(std::filesystem::exists(store.cachePath));
    EXPECT_NE(store.buffer, nullptr);
    EXPECT_EQ(Pinned(store), pixels);
}

TEST(PixelStoreCache, PinnedStoreIsNotWrittenWhileItMayChange) {
    ozotest::ScratchFolder dir;
    PixelStore store(4, 4, IMG_GREY8);
    store.cachePath = dir / "pinned.tmp";
    ReleaseFromOwner(store);
    // While pinned, the holder may still write through the pointer, so a file saved now could be
    // out of date at once.
    store.Pin();
    EXPECT_EQ(store.WriteCache(), ST_CACHE_STORE_BUSY);
    EXPECT_FALSE(std::filesystem::exists(store.cachePath));
    EXPECT_NE(store.buffer, nullptr);
    store.Unpin();
}

TEST(PixelStoreCache, UnwritableSwapFileGives220AndKeepsThePixels) {
    ozotest::ScratchFolder dir;
    PixelStore store(4, 4, IMG_GREY8);
    // The folder does not exist, so the file cannot be created. The buffer may be freed only after
    // a successful write.
    store.cachePath = dir / "no/such/folder/opd.tmp";
    const auto pixels = Fill(store, 4);
    ReleaseFromOwner(store);
    EXPECT_EQ(store.WriteCache(), ST_CACHE_WRITE_FAILED);
    EXPECT_FALSE(store.swapped);
    EXPECT_EQ(Pinned(store), pixels);
}

TEST(PixelStoreCache, LostSwapFileLosesThePixels) {
    ozotest::ScratchFolder dir;
    PixelStore store(4, 4, IMG_DOUBLE);
    store.cachePath = dir / "lost.tmp";
    Fill(store, 5);
    ReleaseFromOwner(store);
    ASSERT_EQ(store.WriteCache(), 0);
    std::filesystem::remove(store.cachePath);
    EXPECT_EQ(PinStatus(store), ST_CACHE_RESTORE_FAILED);
    EXPECT_EQ(store.buffer, nullptr);
    EXPECT_FALSE(store.swapped);
    EXPECT_FALSE(store.InUse());
    // Asking again gives the same error, even though the store no longer counts as swapped.
    EXPECT_EQ(store.ReadCache(), ST_CACHE_RESTORE_FAILED);
}

TEST(PixelStoreCache, SwapFileOfAnotherImageIsRefused) {
    ozotest::ScratchFolder dir;
    PixelStore other(5, 4, IMG_GREY8);
    other.cachePath = dir / "other.tmp";
    Fill(other, 6);
    ReleaseFromOwner(other);
    ASSERT_EQ(other.WriteCache(), 0);

    PixelStore store(4, 4, IMG_GREY8);
    store.cachePath = dir / "store.tmp";
    ReleaseFromOwner(store);
    ASSERT_EQ(store.WriteCache(), 0);
    // The file is a readable image but 5 x 4 instead of 4 x 4, so the reload has to compare its
    // shape with the store.
    std::filesystem::copy_file(other.cachePath, store.cachePath, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(PinStatus(store), ST_CACHE_RESTORE_FAILED);
    EXPECT_EQ(store.buffer, nullptr);
}

TEST(PixelStoreCache, LostLabelFileDropsTheLabelsAndKeepsThePixels) {
    ozotest::ScratchFolder dir;
    PixelStore store(3, 3, IMG_GREY8);
    store.cachePath = dir / "lab.tmp";
    const auto pixels = Fill(store, 7);
    store.AllocateLabelPlane(9);
    std::memset(store.labelPlane, 0, 9 * sizeof(int32_t));
    ReleaseFromOwner(store);
    ASSERT_EQ(store.WriteCache(), 0);
    std::filesystem::remove(store.cachePath + "lab");
    // The call reports the failure although the pixels did come back, so this status alone does
    // not mean that the buffer is null.
    EXPECT_EQ(store.ReadCache(), ST_CACHE_RESTORE_FAILED);
    EXPECT_FALSE(store.hasLabel);
    EXPECT_FALSE(store.labelCached);
    EXPECT_EQ(store.labelPlane, nullptr);
    EXPECT_FALSE(store.swapped);
    ASSERT_NE(store.buffer, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(store.buffer, store.buffer + 9), pixels);
}

}  // namespace
