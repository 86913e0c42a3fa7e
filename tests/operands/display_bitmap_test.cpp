/*
 * Checks the memory block that OZO_BMP holds: a 40-byte header, a colour table of 256 four-byte
 * entries when the bitmap has 8 bits a pixel, then the pixel rows. The tests read the block as raw
 * bytes at fixed offsets, so they pin the header itself and not just the accessors. They go from
 * sizes and header fields to colour tables, to sizes that give no block or an exception, and end
 * with copies, which compare whole blocks.
 */
#include "operands/display_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"
#include "operands/palettizer.h"

using namespace OZOengine::status_codes;

namespace {

// Put together byte by byte, low byte first, so the result depends neither on the alignment of p
// nor on the byte order of the machine.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

TEST(DisplayBitmap, LayoutAndHeader) {
    struct Case {
        int width, height, imageBits;
        int bits;
        uint64_t stride, blockSize;
    };
    // Images of 1 and 8 bits get 8 bits a pixel, the deeper ones 24. A row is rounded up to a
    // multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, so the stride is 16, and 3 rows plus
    // the 40-byte header make 88. With 8 bits the table adds 4 * 256 = 1024, hence 1064 before the
    // first pixel.
    const Case cases[] = {
        {5, 1, 1, 8, 8, 1064 + 8},    {5, 3, 16, 24, 16, 88},        {1, 1, 8, 8, 4, 1068},
        {4, 2, 8, 8, 4, 1072},        {3, 2, 24, 24, 12, 64},        {1, 1, 128, 24, 4, 44},
        {7, -3, 32, 24, 24, 40 + 72}, {2, 2, 64, 24, 8, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " of " << c.imageBits);
        OZO_BMP b(c.width, c.height, c.imageBits, false, 256);
        EXPECT_EQ(b.Bits(), c.bits);
        EXPECT_EQ(b.Stride(), c.stride);
        EXPECT_EQ(b.BlockSize(), c.blockSize);
        EXPECT_EQ(b.Height(), std::abs(c.height));
        EXPECT_EQ(b.Pixels() - b.Block(), c.bits == 8 ? 1064 : 40);
        const uint8_t* h = b.Block();
        EXPECT_EQ(U32(h), 40u);
        EXPECT_EQ(int32_t(U32(h + 4)), c.width);
        EXPECT_EQ(int32_t(U32(h + 8)), c.height);  // as given: negative means top-down
        EXPECT_EQ(U16(h + 12), 1);
        EXPECT_EQ(U16(h + 14), c.bits);
        EXPECT_EQ(U32(h + 16), 0u);
        // The image size field counts the pixel rows with their padding, without header and table.
        EXPECT_EQ(U32(h + 20), c.stride * uint64_t(std::abs(c.height)));
        EXPECT_EQ(U32(h + 32), 256u);
        EXPECT_EQ(U32(h + 36), 0u);
    }
    // A count above the 256 entries of the table is written as 0, while 16 is kept as given.
    EXPECT_EQ(U32(OZO_BMP(2, 2, 8, true, 300).Block() + 32), 0u);
    EXPECT_EQ(U32(OZO_BMP(2, 2, 8, true, 16).Block() + 32), 16u);
}

TEST(DisplayBitmap, ColourTables) {
    OZO_BMP binary(5, 2, 1, false, 0);
    const uint8_t* t = binary.ColourTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(binary.Stride(), 8u);
    EXPECT_EQ(binary.PaletteEntries(), 0);
    // An entry is four bytes, the last of them 0. A 1-bit image is stored with one byte a pixel,
    // so entry 0 is black and entry 1 has to be white.
    EXPECT_EQ(std::vector<uint8_t>(t, t + 8), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    EXPECT_EQ(t[4 * 255], 255);

    OZO_BMP grey(3, 3, 8, false, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(std::vector<uint8_t>(grey.ColourTable() + 4 * i, grey.ColourTable() + 4 * i + 4),
                  (std::vector<uint8_t>{uint8_t(i), uint8_t(i), uint8_t(i), 0}));

    // Two entries change only entries 0 and 1.
    OZO_BMP withPalette(3, 3, 8, true, 256);
    EXPECT_EQ(withPalette.PaletteEntries(), 256);
    // Grey first, so that entry 2 reads 2, 2, 2, 0 below and shows that the call with two entries
    // left it alone.
    withPalette.SetGreyPalette();
    const uint8_t two[] = {1, 2, 3, 4, 5, 6, 7, 8};
    withPalette.SetPalette(two, 2);
    const uint8_t* w = withPalette.ColourTable();
    EXPECT_EQ(std::vector<uint8_t>(w, w + 12), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 2, 2, 2, 0}));
    // No entries, or too many: back to grey.
    for (int64_t count : {int64_t(0), int64_t(257), int64_t(-1)}) {
        // The valid call comes first so that the reset can be seen: w[0] goes from 1 back to 0,
        // and w[5], the second byte of entry 1, from 6 back to 1.
        withPalette.SetPalette(two, 2);
        withPalette.SetPalette(two, count);
        EXPECT_EQ(w[0], 0) << count;
        EXPECT_EQ(w[5], 1) << count;
    }
    // Three-byte bitmaps have no table and ignore it.
    OZO_BMP wide(3, 3, 16, false, 0);
    const std::vector<uint8_t> before(wide.Block(), wide.Block() + wide.BlockSize());
    wide.SetPalette(two, 0);
    wide.SetPalette(two, 2);
    EXPECT_EQ(std::vector<uint8_t>(wide.Block(), wide.Block() + wide.BlockSize()), before);
    EXPECT_EQ(wide.ColourTable(), nullptr);
}

TEST(DisplayBitmap, EmptyAndOversizedBitmaps) {
    // A zero width, height or depth, or a negative width, gives an object without a block. Bits()
    // then reports the depth as passed: 16 stays 16 here, where a bitmap with pixels would say 24.
    for (auto [w, h, bits] : {std::tuple{0, 5, 8}, {5, 0, 8}, {5, 5, 0}, {-4, 5, 16}}) {
        OZO_BMP b(w, h, bits, false, 0);
        EXPECT_EQ(b.Block(), nullptr);
        EXPECT_EQ(b.BlockSize(), 0u);
        EXPECT_EQ(b.Bits(), bits);
        OZO_BMP copy(b);
        EXPECT_EQ(copy.Block(), nullptr);
    }
    // 30000 x 30000 x 3 bytes is past 2^31 but inside the header's 32-bit field: the sizes do not wrap.
    const OZO_BMP::Layout big = OZO_BMP::LayoutFor(30000, 30000, 24);
    EXPECT_EQ(big.stride, 90000u);
    EXPECT_EQ(big.imageBytes, 2700000000u);
    EXPECT_EQ(big.blockSize, 2700000040u);
    // Past 2^32 image bytes the header cannot say it: refused like a failed allocation.
    EXPECT_THROW(OZO_BMP(40000, 40000, 24, false, 0), std::bad_alloc);
    // The size counts the height without its sign: 70000 * 70000 is 4.9e9, past the 4294967295
    // that 32 bits can hold.
    EXPECT_THROW(OZO_BMP(70000, -70000, 8, false, 0), std::bad_alloc);
}

TEST(DisplayBitmap, CopiesAndCopyBits) {
    OZO_BMP a(5, 3, 24, false, 0);
    // The pattern runs over the padding too (16 bytes a row for 15 of pixels), so the block
    // comparisons below cover it.
    for (uint64_t k = 0; k < a.Stride() * 3; ++k) a.Pixels()[k] = uint8_t(k * 7);
    a.SetReady(true);
    OZO_BMP copy(a);
    EXPECT_NE(copy.Block(), a.Block());
    EXPECT_EQ(copy.Pixels() - copy.Block(), a.Pixels() - a.Block());
    EXPECT_EQ(std::memcmp(copy.Block(), a.Block(), a.BlockSize()), 0);
    EXPECT_TRUE(copy.Ready());

    OZO_BMP b(5, 3, 24, false, 0);
    ASSERT_EQ(b.CopyBits(a), 0);
    EXPECT_EQ(std::memcmp(b.Block(), a.Block(), a.BlockSize()), 0);
    OZO_BMP other(6, 3, 24, false, 0);
    EXPECT_EQ(other.CopyBits(a), ST_BITMAP_COPY_SIZE_DIFFERS);
    // Same width and height, but another depth is refused as well.
    OZO_BMP eight(5, 3, 8, false, 0);
    EXPECT_EQ(eight.CopyBits(a), ST_BITMAP_COPY_SIZE_DIFFERS);
}
