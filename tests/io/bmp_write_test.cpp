// Bitmaps the project writes, read back by Qt's BMP reader and checked byte by byte.
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/raise_status.h"
#include "format_fixtures.h"
#include "io/bmp_file.h"
#include "io/image_formats.h"
#include "tiff_fixtures.h"

using namespace OZOio;
using namespace OZOengine;
using ozotest::Get32;
using ozotest::LoadImage;
using ozotest::TempDir;

namespace {

// Gives QImage, which takes QString file names, the std::string paths used by the rest of the
// test.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The three channels of an entry follow different rules, so exchanged channels are noticed: entry
// 200 has blue 55, green 100 and red 200. Apart from its first entries it is also far from a grey
// ramp, which tells a written palette from the default one.
std::vector<RgbQuad> ColourPalette() {
    std::vector<RgbQuad> p(256);
    for (int i = 0; i < 256; ++i)
        p[i] = RgbQuad{static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2),
                       static_cast<uint8_t>(i), 0};
    return p;
}

// Writes through the factory as the save command does; returns the path written.
std::string Save(const TempDir& dir, int w, int h, int type, void* pixels, int entries,
                 RgbQuad* palette, int* status) {
    // The name has no extension on purpose. The factory takes it by reference and appends ".bmp",
    // and the changed name is the one to write to and to return.
    std::string name = dir.File("saved");
    auto file = CreateImageFileForWrite(FILE_BMP, w, h, type, name);
    EXPECT_EQ(name, dir.File("saved.bmp"));
    EXPECT_NE(dynamic_cast<OZO_BMPF*>(file.get()), nullptr);
    file->SetPixelBuffer(pixels);
    file->paletteEntries = entries;
    // The file object gets plain pointers without lengths. The caller's pixels must cover the
    // whole image, and the palette must hold the declared entries and stay alive until Write has
    // returned.
    file->palette = palette;
    *status = file->Write(name);
    return name;
}

// The file header and the 40-byte info header, as Windows defines them.
void ExpectHeaders(const std::vector<uint8_t>& b, int w, int h, int bits, int entries) {
    // ASSERT leaves only this helper, not the calling test, but it keeps the fixed offsets below
    // from reading past a short file.
    ASSERT_GE(b.size(), 54u);
    // Rounds the row up to whole 32-bit words: 10 pixels of 1 bit give 4 bytes, 5 of 8 bits give
    // 8, and 3 of 24 bits give 12.
    const uint32_t stride = ((w * bits + 31) / 32) * 4;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Get32(b, 2), b.size());
    EXPECT_EQ(Get32(b, 6), 0u);
    // The rows start behind the 54 header bytes and the table of 4 bytes an entry: at 62 for 2
    // entries, at 1078 for 256.
    EXPECT_EQ(Get32(b, 10), 54u + 4u * entries);
    EXPECT_EQ(Get32(b, 14), 40u);
    EXPECT_EQ(static_cast<int>(Get32(b, 18)), w);
    // A positive height means that the rows are stored bottom-up.
    EXPECT_EQ(static_cast<int>(Get32(b, 22)), h);
    EXPECT_EQ(b[26] | (b[27] << 8), 1);
    EXPECT_EQ(b[28] | (b[29] << 8), bits);
    EXPECT_EQ(Get32(b, 30), 0u);
    EXPECT_EQ(Get32(b, 34), stride * h);
    // A colour count of 0 stands for the full table of the bit count, which is 2 entries for 1 bit
    // and 256 for 8 bits.
    EXPECT_EQ(Get32(b, 46), 0u);
    // Nothing may follow the last row. The 10 x 3 binary image, for example, has 54 + 8 + 12 = 74
    // bytes.
    EXPECT_EQ(b.size(), 54u + 4u * entries + stride * h);
}

TEST(BmpWrite, BinaryImageOfWidth10WithItsPaletteReadsBackInQt) {
    TempDir dir;
    const int w = 10, h = 3;
    std::vector<uint8_t> pixels(w * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i * 7 % 5 < 2) ? 1 : 0;
    pixels[3] = 9;  // any non-zero pixel is set
    std::vector<RgbQuad> palette = ColourPalette();
    // RgbQuad starts with blue, so this entry is the red that Qt reports as qRgb(200, 0, 0), and
    // the next one is qRgb(0, 90, 180).
    palette[0] = RgbQuad{0, 0, 200, 0};
    palette[1] = RgbQuad{180, 90, 0, 0};
    int status = -1;
    const std::string path = Save(dir, w, h, IMG_BINARY, pixels.data(), 2, palette.data(), &status);
    ASSERT_EQ(status, 0);
    ExpectHeaders(ozotest::ReadFileBytes(path), w, h, 1, 2);

    QImage q(Q(path));
    ASSERT_FALSE(q.isNull());
    ASSERT_EQ(q.width(), w);
    ASSERT_EQ(q.height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The expected colour depends on zero or non-zero, not on the value, so the pixel
            // holding 9 must come back with the colour of entry 1.
            const QRgb expected = pixels[y * w + x] ? qRgb(0, 90, 180) : qRgb(200, 0, 0);
            EXPECT_EQ(q.pixel(x, y), expected) << x << "," << y;
        }
}

TEST(BmpWrite, EightBitImageCarriesItsPaletteOrAGreyRamp) {
    const int w = 5, h = 3;  // rows padded from 5 to 8 bytes
    std::vector<uint8_t> pixels(w * h);
    // The values run from 3 to 241 without wrapping, so all 15 pixels differ and a misplaced one
    // is found.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 17 + 3);
    std::vector<RgbQuad> palette = ColourPalette();
    // Entries declared without a palette given keep the grey ramp too.
    struct Case { bool withPalette; int entries; };
    for (const Case c : {Case{true, 256}, Case{false, 0}, Case{false, 256}}) {
        const bool withPalette = c.withPalette;
        SCOPED_TRACE(c.entries);
        TempDir dir;
        int status = -1;
        const std::string path = Save(dir, w, h, IMG_GREY8, pixels.data(), c.entries,
                                      withPalette ? palette.data() : nullptr, &status);
        ASSERT_EQ(status, 0);
        // The table has 256 entries in all three cases, also when none were declared.
        ExpectHeaders(ozotest::ReadFileBytes(path), w, h, 8, 256);
        QImage q(Q(path));
        ASSERT_FALSE(q.isNull());
        // pixelIndex works only on images with a colour table, so the format has to be settled
        // before the loop.
        ASSERT_EQ(q.format(), QImage::Format_Indexed8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t v = pixels[y * w + x];
                // Index and colour are checked separately: the index shows that the pixel byte is
                // right, the colour that the table entry behind it is.
                EXPECT_EQ(q.pixelIndex(x, y), v);
                const QRgb expected = withPalette
                                          ? qRgb(palette[v].red, palette[v].green, palette[v].blue)
                                          : qRgb(v, v, v);
                EXPECT_EQ(q.pixel(x, y), expected);
            }
    }
}

TEST(BmpWrite, RgbImageOfOddWidthReadsBackInQtAndInTheReader) {
    TempDir dir;
    const int w = 3, h = 2;  // rows of 9 bytes padded to 12
    const size_t plane = w * h;
    std::vector<uint8_t> planes(3 * plane);
    // The 18 samples run from 1 to 222 and are all different, so each byte in the file can be
    // traced to one plane and one pixel.
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<uint8_t>(i * 13 + 1);
    int status = -1;
    const std::string path = Save(dir, w, h, IMG_RGB24, planes.data(), 0, nullptr, &status);
    ASSERT_EQ(status, 0);
    const auto bytes = ozotest::ReadFileBytes(path);
    ExpectHeaders(bytes, w, h, 24, 0);
    // Image row 0 is the file's last row; pixels are blue, green, red; padding is zero.
    EXPECT_EQ(bytes[54 + 12], planes[2 * plane]);
    // The top image row starts at byte 66. Its first pixel is stored as 157, 79, 1, taken from
    // planes[12], planes[6] and planes[0].
    EXPECT_EQ(bytes[54 + 12 + 1], planes[plane]);
    EXPECT_EQ(bytes[54 + 12 + 2], planes[0]);
    // Byte 63 is the first padding byte of the bottom row; the next check looks at byte 77, the
    // last one of the file.
    EXPECT_EQ(bytes[54 + 9], 0);
    EXPECT_EQ(bytes[54 + 12 + 11], 0);

    QImage q(Q(path));
    ASSERT_FALSE(q.isNull());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = y * w + x;
            EXPECT_EQ(q.pixel(x, y), qRgb(planes[i], planes[plane + i], planes[2 * plane + i]));
        }
    // The project's reader must undo the writer exactly, turning interleaved bottom-up rows back
    // into the three planes that were saved.
    auto l = LoadImage(path);
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.file->format.typeCode, IMG_RGB24);
    EXPECT_EQ(l.pixels, planes);
}

TEST(BmpWrite, OnlyBinaryEightBitAndRgbImagesHaveABitmap) {
    // The braces give each element the type int, so the list has one element type together with
    // the plain 0.
    for (const int type : {int{IMG_GREY16}, int{IMG_UINT32}, int{IMG_FLOAT}, int{IMG_DOUBLE}, int{IMG_COMPLEX}, int{IMG_SPECTRUM}, 0}) {
        SCOPED_TRACE(type);
        std::string name = "x";
        try {
            CreateImageFileForWrite(FILE_BMP, 4, 4, type, name);
            // Reached only if the factory did not throw, which would otherwise let the test pass
            // unnoticed.
            ADD_FAILURE() << "not refused";
        } catch (const OZOengine::RaisedStatus& raised) {
            EXPECT_EQ(raised.Status(), ST_FILE_FORMAT_NOT_SUPPORTED);
        }
        // A refused type must leave the caller's name alone; the extension is added only when a
        // file object is returned.
        EXPECT_EQ(name, "x");
    }
}

TEST(BmpWrite, FailuresAreReportedAndWriteNothing) {
    TempDir dir;
    std::vector<uint8_t> pixels(16, 1);
    std::vector<RgbQuad> palette(256);
    {
        OZO_BMPF file(4, 4, IMG_GREY8);  // no pixel buffer given
        EXPECT_EQ(file.Write(dir.File("a.bmp")), ST_BMP_NO_PIXEL_STORE);
    }
    {
        OZO_BMPF file(0, 4, IMG_GREY8);  // no bitmap for an empty image
        file.SetPixelBuffer(pixels.data());
        EXPECT_EQ(file.Write(dir.File("b.bmp")), ST_BMP_NO_PIXEL_STORE);
    }
    {
        OZO_BMPF file(4, 4, IMG_GREY8);
        file.SetPixelBuffer(pixels.data());
        file.palette = palette.data();
        // One entry above the 256 that an 8-bit table can hold. This is an error, whereas a
        // palette of up to 256 entries that is too long for a 1-bit table is merely cut.
        file.paletteEntries = 257;
        EXPECT_EQ(file.Write(dir.File("c.bmp")), ST_PALETTE_TOO_LARGE);
        // With a valid count again, the missing directory is the only thing left that can fail.
        file.paletteEntries = 256;
        EXPECT_EQ(file.Write(dir.File("no/such/dir/d.bmp")), ST_BMP_CANNOT_CREATE);
    }
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;
}

// The table holds the entries of the image type: a longer palette is cut, a shorter one keeps the
// grey ramp behind it.
TEST(BmpWrite, PaletteIsCutToTheTableOfTheImageType) {
    TempDir dir;
    std::vector<uint8_t> pixels = {0, 1, 1, 0};
    std::vector<RgbQuad> palette = ColourPalette();
    OZO_BMPF binary(2, 2, IMG_BINARY);
    binary.SetPixelBuffer(pixels.data());
    binary.palette = palette.data();
    // A 1-bit file has room for two entries, so the rows must start at byte 62 and not at 1078.
    binary.paletteEntries = 256;
    ASSERT_EQ(binary.Write(dir.File("b.bmp")), 0);
    ExpectHeaders(ozotest::ReadFileBytes(dir.File("b.bmp")), 2, 2, 1, 2);

    std::vector<uint8_t> grey = {0, 1, 2, 200};
    OZO_BMPF eight(2, 2, IMG_GREY8);
    eight.SetPixelBuffer(grey.data());
    eight.palette = palette.data();
    // Indices 0 and 2 fall inside the given palette and take its colours, the latter being qRgb(2,
    // 1, 253). Index 200 lies behind it and must come out as the grey 200.
    eight.paletteEntries = 3;
    ASSERT_EQ(eight.Write(dir.File("g.bmp")), 0);
    QImage q(Q(dir.File("g.bmp")));
    ASSERT_FALSE(q.isNull());
    EXPECT_EQ(q.pixel(0, 0), qRgb(palette[0].red, palette[0].green, palette[0].blue));
    EXPECT_EQ(q.pixel(0, 1), qRgb(palette[2].red, palette[2].green, palette[2].blue));
    EXPECT_EQ(q.pixel(1, 1), qRgb(200, 200, 200));
}

}  // namespace

TEST(BmpWrite, RowsWrittenInBatchesEqualThePackedBitmap) {
    // The rows go to the file a few megabytes at a time, through one reused buffer: a tall image of
    // wide odd rows spans several batches and must equal the bitmap PackRows builds, bottom row first.
    TempDir dir;
    const int w = 70001, h = 61;  // rows of 210003 bytes padded to 210004: about 20 rows a batch
    const size_t plane = size_t(w) * h;
    std::vector<uint8_t> planes(3 * plane);
    // Takes bits 13 to 20 of the product, which gives values with no visible tie to the row
    // length, so rows that are swapped or repeated at a batch border show up in the comparison.
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    // Only the RGB image, with nearly 13 million bytes of rows, needs many batches. The 8-bit one
    // has about 4.3 million and the binary one, at 8752 bytes a row, about half a million.
    for (int type : {IMG_RGB24, IMG_GREY8, IMG_BINARY}) {
        SCOPED_TRACE(type);
        // The one-channel types use just the first plane of this copy. Copying afresh keeps the
        // masking for the binary image away from the shared samples.
        std::vector<uint8_t> pixels(planes);
        if (type == IMG_BINARY)
            for (size_t i = 0; i < plane; ++i) pixels[i] = pixels[i] & 1;
        int status = -1;
        const std::string path = Save(dir, w, h, type, pixels.data(), 0, nullptr, &status);
        ASSERT_EQ(status, 0);
        const auto bytes = ozotest::ReadFileBytes(path);
        OZO_BMPF packed(w, h, type);
        packed.SetPixelBuffer(pixels.data());
        ASSERT_EQ(packed.PackRows(), 0);
        // The block begins at the info header, so the 14 bytes of the file header are added here
        // and skipped below. Equal sizes are required first because std::equal gets no end for the
        // second range.
        ASSERT_EQ(bytes.size(), 14 + packed.BitmapBlockSize());
        EXPECT_TRUE(std::equal(bytes.begin() + 14, bytes.end(), packed.BitmapBlock()));
        // And by hand: image row 0 is the last row of the file.
        if (type == IMG_RGB24) {
            // The size_t arithmetic gives a stride of 210004, one byte more than the 210003 bytes
            // of samples. That single padding byte is the last byte of the file and must be zero.
            const size_t stride = ((size_t(w) * 24 + 31) / 32) * 4, last = bytes.size() - stride;
            EXPECT_EQ(bytes[last], pixels[2 * plane]);
            EXPECT_EQ(bytes[last + 1], pixels[plane]);
            EXPECT_EQ(bytes[last + 2], pixels[0]);
            EXPECT_EQ(bytes[last + stride - 1], 0);
        }
    }
}
