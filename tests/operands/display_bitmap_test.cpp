#include "operands/display_bitmap.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <functional>
#include <tuple>
#include <new>
#include <vector>

#include "engine/core/status_codes.h"
#include "operands/bitmap_image.h"
#include "operands/palettizer.h"

using namespace OZOengine::status_codes;

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The block behind a 14-byte file header, as a .bmp file holds it.
QByteArray AsFile(const OZO_BMP& bmp) {
    const uint32_t offset = 14 + OZO_BMP::kHeaderBytes + (bmp.Bits() == 8 ? OZO_BMP::kTableBytes : 0);
    const uint32_t size = uint32_t(14 + bmp.BlockSize());
    uint8_t header[14] = {'B', 'M'};
    std::memcpy(header + 2, &size, 4);
    std::memcpy(header + 10, &offset, 4);
    QByteArray file(reinterpret_cast<const char*>(header), 14);
    file.append(reinterpret_cast<const char*>(bmp.Block()), qsizetype(bmp.BlockSize()));
    return file;
}

}  // namespace

TEST(DisplayBitmap, LayoutAndHeader) {
    struct Case {
        int width, height, imageBits;
        int bits;
        uint64_t stride, blockSize;
    };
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
        EXPECT_EQ(U32(h + 20), c.stride * uint64_t(std::abs(c.height)));
        EXPECT_EQ(U32(h + 32), 256u);
        EXPECT_EQ(U32(h + 36), 0u);
    }
    EXPECT_EQ(U32(OZO_BMP(2, 2, 8, true, 300).Block() + 32), 0u);
    EXPECT_EQ(U32(OZO_BMP(2, 2, 8, true, 16).Block() + 32), 16u);
}

TEST(DisplayBitmap, ColourTables) {
    OZO_BMP binary(5, 2, 1, false, 0);
    const uint8_t* t = binary.ColourTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(binary.Stride(), 8u);
    EXPECT_EQ(binary.PaletteEntries(), 0);
    EXPECT_EQ(std::vector<uint8_t>(t, t + 8), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    EXPECT_EQ(t[4 * 255], 255);

    OZO_BMP grey(3, 3, 8, false, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(std::vector<uint8_t>(grey.ColourTable() + 4 * i, grey.ColourTable() + 4 * i + 4),
                  (std::vector<uint8_t>{uint8_t(i), uint8_t(i), uint8_t(i), 0}));

    // Two entries change only entries 0 and 1.
    OZO_BMP withPalette(3, 3, 8, true, 256);
    EXPECT_EQ(withPalette.PaletteEntries(), 256);
    withPalette.SetGreyPalette();
    const uint8_t two[] = {1, 2, 3, 4, 5, 6, 7, 8};
    withPalette.SetPalette(two, 2);
    const uint8_t* w = withPalette.ColourTable();
    EXPECT_EQ(std::vector<uint8_t>(w, w + 12), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 2, 2, 2, 0}));
    // No entries, or too many: back to grey.
    for (int64_t count : {int64_t(0), int64_t(257), int64_t(-1)}) {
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
    EXPECT_THROW(OZO_BMP(70000, -70000, 8, false, 0), std::bad_alloc);
}

TEST(DisplayBitmap, CopiesAndCopyBits) {
    OZO_BMP a(5, 3, 24, false, 0);
    for (uint64_t k = 0; k < a.Stride() * 3; ++k) a.Pixels()[k] = uint8_t(k * 7);
    a.ready = 3;
    OZO_BMP copy(a);
    EXPECT_NE(copy.Block(), a.Block());
    EXPECT_EQ(copy.Pixels() - copy.Block(), a.Pixels() - a.Block());
    EXPECT_EQ(std::memcmp(copy.Block(), a.Block(), a.BlockSize()), 0);
    EXPECT_EQ(copy.ready, 3);

    OZO_BMP b(5, 3, 24, false, 0);
    ASSERT_EQ(b.CopyBits(a), 0);
    EXPECT_EQ(std::memcmp(b.Block(), a.Block(), a.BlockSize()), 0);
    OZO_BMP other(6, 3, 24, false, 0);
    EXPECT_EQ(other.CopyBits(a), ST_BITMAP_COPY_SIZE_DIFFERS);
    OZO_BMP eight(5, 3, 8, false, 0);
    EXPECT_EQ(eight.CopyBits(a), ST_BITMAP_COPY_SIZE_DIFFERS);
}

// The block read back by an independent BMP reader: every pixel has the colour its palette gives,
// with the padding of widths 1, 3 and 5, for 8-bit and 24-bit bitmaps; the adapter draws the same.
TEST(DisplayBitmap, ReadBackAndDrawnUpright) {
    for (int width : {1, 3, 5}) {
        const int height = 4;
        // 8 bits: an 8-bit image with the distinct-colour palette.
        std::vector<uint8_t> bytes(size_t(width * height));
        for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(k * 37 + 5);
        OZO_Palettizer p8(8, 256);
        ASSERT_EQ(p8.ApplyPaletteCode(PALETTE_DISTINCT), 0);
        OZO_BMP b8(width, height, 8, true, 256);
        ASSERT_EQ(MapPixelsToBitmap(p8, width, height, 8, bytes.data(), b8), 0);

        // 24 bits: a 16-bit image with the distinct colours computed from the values.
        std::vector<uint16_t> words(size_t(width * height));
        for (size_t k = 0; k < words.size(); ++k) words[k] = uint16_t(k * 1009 + 3);
        OZO_Palettizer p16(16, 65536);
        ASSERT_EQ(p16.ApplyPaletteCode(PALETTE_DISTINCT), 0);
        OZO_BMP b24(width, height, 16, false, 0);
        ASSERT_EQ(MapPixelsToBitmap(p16, width, height, words.data(), b24), 0);

        auto distinct = [](uint32_t v) {
            const uint32_t c = (v + 1) * 8366087u;
            return qRgb(int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255));
        };
        struct Pair {
            const OZO_BMP* bmp;
            std::function<QRgb(int, int)> colour;
        };
        const Pair pairs[] = {
            {&b8, [&](int x, int y) { return distinct(bytes[size_t(y * width + x)]); }},
            {&b24, [&](int x, int y) { return distinct(words[size_t(y * width + x)]); }},
        };
        for (const Pair& pair : pairs) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " bits " << pair.bmp->Bits());
            const QImage read = QImage::fromData(AsFile(*pair.bmp), "BMP");
            ASSERT_FALSE(read.isNull());
            ASSERT_EQ(read.width(), width);
            ASSERT_EQ(read.height(), height);

            const QImage wrapped = WrapBitmap(*pair.bmp);
            EXPECT_EQ(wrapped.constBits(), pair.bmp->Pixels());  // no copy
            EXPECT_EQ(wrapped.bytesPerLine(), qsizetype(pair.bmp->Stride()));
            EXPECT_EQ(wrapped.format(), pair.bmp->Bits() == 8 ? QImage::Format_Indexed8 : QImage::Format_BGR888);

            QImage drawn(width, height, QImage::Format_ARGB32);
            drawn.fill(Qt::transparent);
            {
                QPainter painter(&drawn);
                DrawBitmap(painter, QRect(0, 0, width, height), *pair.bmp);
            }
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Image row 0 is the top of the picture in both readings.
                    ASSERT_EQ(read.pixel(x, y) & 0xFFFFFF, pair.colour(x, y) & 0xFFFFFF) << x << "," << y;
                    ASSERT_EQ(drawn.pixel(x, y) & 0xFFFFFF, pair.colour(x, y) & 0xFFFFFF) << x << "," << y;
                    // The wrapped image is stored bottom-up.
                    ASSERT_EQ(wrapped.pixel(x, height - 1 - y) & 0xFFFFFF, pair.colour(x, y) & 0xFFFFFF);
                }
        }
    }
    EXPECT_TRUE(WrapBitmap(OZO_BMP(0, 0, 8, false, 0)).isNull());
}
