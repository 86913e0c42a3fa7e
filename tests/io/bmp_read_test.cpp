// Bitmaps written by other programs: Qt's BMP writer, and byte layouts built here for the headers
// and bit counts Qt does not write.
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <vector>

#include "format_fixtures.h"
#include "io/bmp_file.h"
#include "io/image_formats.h"
#include "tiff_fixtures.h"

using namespace OZOio;
using namespace OZOengine;
using ozotest::BmpBytes;
using ozotest::LoadImage;
using ozotest::TempDir;

namespace {

// QImage takes its file names as QString, while the helpers here pass paths as std::string.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// RgbQuad is filled in the order blue, green, red, reserved, the reverse of qRgb's arguments:
// qRgb(200, 10, 20) becomes {20, 10, 200, 0}.
RgbQuad Quad(QRgb c) {
    return RgbQuad{static_cast<uint8_t>(qBlue(c)), static_cast<uint8_t>(qGreen(c)),
                   static_cast<uint8_t>(qRed(c)), 0};
}

// The reserved byte is left out of the comparison. LoadImage fills its palette with {1, 2, 3, 4}
// beforehand, and what the reader leaves in that fourth byte is not part of what these tests
// check.
bool SameColour(const RgbQuad& a, const RgbQuad& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// ------------------------------------------------------------------------------------------------
// Qt's writer

TEST(BmpRead, QtMonoBitmapOfWidth10GivesZerosAndOnesAndItsTwoColours) {
    TempDir dir;
    const std::string path = dir.File("mono.bmp");
    // Width 10 does not fill whole bytes: each row needs one full byte and two bits of the next,
    // so the reader has to stop inside a byte.
    QImage image(10, 3, QImage::Format_Mono);
    image.setColorTable({qRgb(200, 10, 20), qRgb(5, 250, 60)});
    std::vector<uint8_t> expected;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x) {
            // Row 0 comes out as 1001010100 and row 1 as 0101001010. The rows differ and are not
            // symmetric, so a flipped image or a reversed bit order would not match.
            const int v = (x * 3 + y * 5) % 7 < 3 ? 1 : 0;
            image.setPixel(x, y, v);
            expected.push_back(static_cast<uint8_t>(v));
        }
    ASSERT_TRUE(image.save(Q(path), "BMP"));
    // Qt stores 1 bit a pixel: two bytes of a row, padded to 4.
    const auto bytes = ozotest::ReadFileBytes(path);
    // Byte 28 is the low byte of the header's bit count. The check makes sure Qt really produced
    // the layout under test before the reader is judged.
    ASSERT_EQ(bytes[28], 1);
    // The 32-bit value at byte 10 is the offset of the first row, so three rows of 4 bytes must
    // end exactly at the end of the file.
    ASSERT_EQ(bytes.size(), ozotest::Get32(bytes, 10) + 3 * 4);

    auto l = LoadImage(path);
    ASSERT_EQ(l.status, 0);
    // The factory returns the common base type; the cast shows that it chose the bitmap class for
    // this file.
    EXPECT_NE(dynamic_cast<OZO_BMPF*>(l.file.get()), nullptr);
    EXPECT_EQ(l.file->format.typeCode, IMG_BINARY);
    EXPECT_EQ(l.file->width, 10);
    EXPECT_EQ(l.file->height, 3);
    EXPECT_EQ(l.file->pageCount, 1);
    // The reader unpacks bits to one byte a pixel. LoadImage allocates 8 bits a pixel for such
    // types, so the buffer has 30 bytes, in image order from the top row.
    EXPECT_EQ(l.pixels, expected);
    EXPECT_EQ(l.file->paletteEntries, 2);
    EXPECT_TRUE(SameColour(l.palette[0], Quad(qRgb(200, 10, 20))));
    EXPECT_TRUE(SameColour(l.palette[1], Quad(qRgb(5, 250, 60))));
    EXPECT_EQ(l.palette[2].red, 3);  // entries past the file's table are not touched
}

// Qt writes indexed images of more than 16 colours as 8-bit files with as many table entries as
// colours, so the rows begin before byte 54 + 1024.
TEST(BmpRead, QtIndexedBitmapsGiveTheirIndicesAndTheTableOfTheirColours) {
    // With 20 colours the table takes 80 bytes and the rows start at byte 134; with 256 it takes
    // 1024 and they start at 1078.
    for (const int colours : {20, 256}) {
        SCOPED_TRACE(colours);
        TempDir dir;
        const std::string path = dir.File("indexed.bmp");
        QImage image(5, 4, QImage::Format_Indexed8);
        QList<QRgb> table;
        // Red rises, green falls and blue moves in steps of 7, so a swapped channel or a table
        // shifted by one entry shows up.
        for (int i = 0; i < colours; ++i) table.push_back(qRgb(i, 255 - i, (i * 7) % 256));
        image.setColorTable(table);
        std::vector<uint8_t> expected;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // The remainder keeps each index inside the colour table, which QImage::setPixel
                // requires. For 20 colours the pixel x = 4, y = 3 gives 53 % 20 = 13.
                const int v = (x * 11 + y * 3) % colours;
                image.setPixel(x, y, static_cast<uint>(v));
                expected.push_back(static_cast<uint8_t>(v));
            }
        ASSERT_TRUE(image.save(Q(path), "BMP"));
        ASSERT_EQ(ozotest::ReadFileBytes(path)[28], 8);

        auto l = LoadImage(path);
        ASSERT_EQ(l.status, 0);
        EXPECT_EQ(l.file->format.typeCode, IMG_GREY8);
        EXPECT_EQ(l.pixels, expected);
        EXPECT_EQ(l.file->paletteEntries, colours);
        for (int i = 0; i < colours; ++i) EXPECT_TRUE(SameColour(l.palette[i], Quad(table[i]))) << i;
        // The loaded palette has 256 entries, so with 256 colours there is no entry behind the
        // table and the index would be out of range. With 20, entry 20 must still hold the red
        // value 3 that LoadImage put there.
        if (colours < 256) {
            EXPECT_EQ(l.palette[colours].red, 3);
        }
    }
}

TEST(BmpRead, QtColourBitmapOfWidth3GivesTheRgbPlanes) {
    TempDir dir;
    const std::string path = dir.File("colour.bmp");
    const int w = 3, h = 4;
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 80 + y, y * 60 + 1, 255 - x - y));
    ASSERT_TRUE(image.save(Q(path), "BMP"));
    // Qt drops the unused fourth byte of Format_RGB32 and writes 24 bits a pixel. Three pixels
    // take 9 bytes, so each row also carries 3 bytes of padding.
    ASSERT_EQ(ozotest::ReadFileBytes(path)[28], 24);

    auto l = LoadImage(path);
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.file->format.typeCode, IMG_RGB24);
    EXPECT_EQ(l.file->paletteEntries, 0);
    // The buffer holds all reds, then all greens, then all blues, 12 bytes each. The pixel x = 2,
    // y = 1 has i = 5, so its values are at 5, 17 and 29.
    const size_t plane = w * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            const size_t i = y * w + x;
            EXPECT_EQ(l.pixels[i], qRed(c));
            EXPECT_EQ(l.pixels[plane + i], qGreen(c));
            EXPECT_EQ(l.pixels[2 * plane + i], qBlue(c));
        }
}

// ------------------------------------------------------------------------------------------------
// Layouts built here

struct LayoutCase {
    const char* name;
    // Also supplies the expected width and height, so these are not repeated in the case.
    BmpBytes bmp;
    int type;
    std::vector<uint8_t> pixels;            // as the image holds them (RGB: three planes)
    std::vector<RgbQuad> palette;           // expected table, empty for none
};

// Rows must be given as the file stores them: bottom row first, each padded to a multiple of 4
// bytes. The row offset and file size stay at -1, so Build() works them out. A used count of 0
// goes into the header as it is, whatever the length of the table.
BmpBytes Bmp(uint32_t headerSize, int w, int h, uint16_t bits, std::vector<uint8_t> rows,
             std::vector<RgbQuad> table = {}, uint32_t compression = 0,
             std::vector<uint32_t> masks = {}, uint32_t used = 0) {
    BmpBytes b;
    b.headerSize = headerSize;
    b.width = w;
    b.height = h;
    b.bits = bits;
    b.rows = std::move(rows);
    b.table = std::move(table);
    b.compression = compression;
    b.masks = std::move(masks);
    b.coloursUsed = used;
    return b;
}

TEST(BmpRead, LayoutsOfEveryBitCountAndHeaderSize) {
    const std::vector<RgbQuad> three = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    // The masks are in the order red, green, blue. On a little-endian 32-bit pixel they select
    // bytes 2, 1 and 0, the same places as in a plain 32-bit bitmap, so the bit field cases share
    // rows32 and planes32 with the others.
    const std::vector<uint32_t> bgrMasks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    // 32-bit rows: blue, green, red and a fourth byte that must be ignored.
    const std::vector<uint8_t> rows32 = {3, 2, 1, 0xAB, 6, 5, 4, 0xCD,     // last image row
                                         9, 8, 7, 0xEF, 12, 11, 10, 0x01};  // first image row
    // The upper image row is stored second, so the red plane starts with its reds 7 and 10,
    // followed by 1 and 4 of the lower row. Green and blue follow in the same pattern.
    const std::vector<uint8_t> planes32 = {7, 10, 1, 4, 8, 11, 2, 5, 9, 12, 3, 6};
    // In the 1-bit case the second stored row, 01010101 10111111, is the top image row: it gives
    // 0,1,0,1,0,1,0,1 and then 1,0. The six bits after those are set on purpose, so a reader that
    // runs past the width would produce extra ones.
    const LayoutCase cases[] = {
        // Rows of 9 bytes padded to 12; the file's first row is the image's last.
        {"24-bit width 3",
         Bmp(40, 3, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0,
                            11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0}),
         IMG_RGB24,
         {13, 16, 19, 3, 6, 9, 12, 15, 18, 2, 5, 8, 11, 14, 17, 1, 4, 7}, {}},
        {"32-bit", Bmp(40, 2, 2, 32, rows32), IMG_RGB24, planes32, {}},
        {"32-bit, 108-byte header", Bmp(108, 2, 2, 32, rows32), IMG_RGB24, planes32, {}},
        {"32-bit bit fields after a 40-byte header", Bmp(40, 2, 2, 32, rows32, {}, 3, bgrMasks),
         IMG_RGB24, planes32, {}},
        {"32-bit bit fields in a 124-byte header", Bmp(124, 2, 2, 32, rows32, {}, 3, bgrMasks),
         IMG_RGB24, planes32, {}},
        // A 1-bit row of width 10: two bytes, the last one's low bits unused.
        {"1-bit width 10",
         Bmp(40, 10, 2, 1, {0b10000000, 0b01111111, 0, 0, 0b01010101, 0b10111111, 0, 0},
             ozotest::GreyTable(2)),
         IMG_BINARY,
         {0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         ozotest::GreyTable(2)},
        // Tables of the declared count, after headers of 108 and 124 bytes.
        {"8-bit, 3 colours, 108-byte header",
         Bmp(108, 3, 1, 8, {2, 0, 1, 0}, three, 0, {}, 3), IMG_GREY8, {2, 0, 1}, three},
        {"8-bit, 3 colours, 124-byte header",
         Bmp(124, 3, 1, 8, {1, 2, 0, 0}, three, 0, {}, 3), IMG_GREY8, {1, 2, 0}, three},
        {"8-bit, no count: 256 colours", Bmp(40, 2, 1, 8, {255, 7, 0, 0}, ozotest::GreyTable(256)),
         IMG_GREY8, {255, 7}, ozotest::GreyTable(256)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("layout.bmp");
        ozotest::WriteFile(path, c.bmp.Build());
        auto l = LoadImage(path);
        ASSERT_EQ(l.status, 0);
        EXPECT_EQ(l.file->format.typeCode, c.type);
        EXPECT_EQ(l.file->width, c.bmp.width);
        EXPECT_EQ(l.file->height, c.bmp.height);
        EXPECT_EQ(l.pixels, c.pixels);
        // An empty expected table means the reader must report 0 entries. The last case declares
        // no count in its header and still expects 256.
        EXPECT_EQ(l.file->paletteEntries, static_cast<int>(c.palette.size()));
        for (size_t i = 0; i < c.palette.size(); ++i) EXPECT_TRUE(SameColour(l.palette[i], c.palette[i])) << i;
    }
}

// The size field of the file header is not trusted: the real length decides.
TEST(BmpRead, FileSizeFieldIsIgnored) {
    // The values are 64-bit because Build() takes a negative field as "use the real size". As an
    // int64_t, 0xFFFFFFFF stays positive and is written to the file unchanged.
    for (const int64_t field : {int64_t{0}, int64_t{7}, int64_t{0xFFFFFFFF}}) {
        SCOPED_TRACE(field);
        TempDir dir;
        const std::string path = dir.File("size.bmp");
        BmpBytes b = Bmp(40, 2, 2, 8, {1, 2, 0, 0, 3, 4, 0, 0}, ozotest::GreyTable(256));
        b.fileSizeField = field;
        ozotest::WriteFile(path, b.Build());
        auto l = LoadImage(path);
        ASSERT_EQ(l.status, 0);
        // The second stored row is the top of the image, so 3, 4 come first, and the two padding
        // bytes of each row are gone.
        EXPECT_EQ(l.pixels, (std::vector<uint8_t>{3, 4, 1, 2}));
    }
}

TEST(BmpRead, EveryPageButTheFirstIsRefused) {
    TempDir dir;
    const std::string path = dir.File("page.bmp");
    ozotest::WriteFile(path, Bmp(40, 2, 1, 8, {1, 2, 0, 0}, ozotest::GreyTable(256)).Build());
    int error = 0;
    EXPECT_EQ(OpenImageFile(path, &error, 1), nullptr);
    EXPECT_EQ(error, ST_BMP_MULTIPAGE);
    OZO_BMPF file;
    // Negative page numbers get the same answer as page 1. The same object must then still be able
    // to read page 0, which the next check relies on.
    EXPECT_EQ(file.ReadHeader(path, -1), ST_BMP_MULTIPAGE);
    ASSERT_EQ(file.ReadHeader(path, 0), 0);
    // The 0xEE filling reveals a refused call that wrote to the buffer anyway.
    std::vector<uint8_t> pixels(2, 0xEE);
    file.SetPixelBuffer(pixels.data());
    EXPECT_EQ(file.ReadPixels(path, 1), ST_BMP_MULTIPAGE);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0xEE, 0xEE}));
    EXPECT_EQ(file.ReadPixels(path, 0), 0);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2}));
}

// A file that changed since its header was read is not poured into a buffer of the old size.
TEST(BmpRead, PixelsOfAFileThatNoLongerMatchesTheHeaderAreRefused) {
    TempDir dir;
    const std::string path = dir.File("changed.bmp");
    ozotest::WriteFile(path, Bmp(40, 2, 1, 8, {1, 2, 0, 0}, ozotest::GreyTable(256)).Build());
    OZO_BMPF file;
    ASSERT_EQ(file.ReadHeader(path, 0), 0);
    std::vector<uint8_t> pixels(2, 0xEE);
    file.SetPixelBuffer(pixels.data());
    // The new file is a valid bitmap of 4 x 2, or 8 pixels, while the buffer has room for the 2
    // pixels of the old header. Pouring it in would write 6 bytes past the end.
    ozotest::WriteFile(path, Bmp(40, 4, 2, 8, std::vector<uint8_t>(8, 9), ozotest::GreyTable(256)).Build());
    EXPECT_EQ(file.ReadPixels(path, 0), ST_BMP_WRONG_FORMAT);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0xEE, 0xEE}));
}

TEST(BmpRead, MissingFileGives300) {
    TempDir dir;
    OZO_BMPF file;
    EXPECT_EQ(file.ReadHeader(dir.File("none.bmp"), 0), ST_BMP_CANNOT_OPEN);
    // ReadPixels opens the path itself, so it reports the missing file too, even though no header
    // was read and no buffer was set.
    EXPECT_EQ(file.ReadPixels(dir.File("none.bmp"), 0), ST_BMP_CANNOT_OPEN);
}

}  // namespace
