#include "operand_views/bitmap_image.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <cstring>
#include <functional>
#include <vector>

#include "operands/display_bitmap.h"
#include "operands/palettizer.h"

namespace {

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
