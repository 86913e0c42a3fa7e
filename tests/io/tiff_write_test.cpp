/*
 * Writes images of the supported pixel types to a temporary folder and checks the files from two
 * sides: through libtiff, which knows nothing of the project's reader, and through that reader
 * itself. Pixels come from seeded noise, go through WriteImage or WriteTiffImage, and are compared
 * byte by byte with what Load, ReadTiffImage or ReadWithLibtiff returns. ExpectedScanlines
 * rebuilds the file's row layout from the memory layout, so writer and reader cannot hide a shared
 * mistake. The later tests cover palettes, refused input and the swap file functions, which also
 * check size and type against the caller's.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "io/image_formats.h"
#include "io/spectrum_symmetry.h"
#include "io/tiff_file.h"
#include "tiff_fixtures.h"

using namespace OZOio;
using namespace OZOengine;
using ozotest::TempDir;

namespace {

// Bytes one pixel takes in memory. A binary pixel fills a whole byte there although the file packs
// eight into one; plain division would give 1 / 8 = 0 and an empty buffer.
size_t PixelBytes(int type) {
    const int bpp = PixelFormat::OfType(type).bpp;
    return bpp == 1 ? 1 : static_cast<size_t>(bpp / 8);
}

// The generator's sequence is fixed by the standard, so a seed gives the same bytes on every run.
// For floating types the noise may form NaN patterns, which is why the tests compare bytes and not
// numbers.
std::vector<uint8_t> RandomPixels(int type, int w, int h, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> p(PixelBytes(type) * w * h);
    for (auto& b : p) b = static_cast<uint8_t>(gen());
    if (type == IMG_BINARY) {
        // Keeping two bits leaves the values 0 to 3, so about a quarter of the pixels are clear.
        // Unmasked noise would have a clear pixel only once in 256.
        for (auto& b : p) b &= 3;  // any non-zero byte is a set pixel
    }
    return p;
}

// Reads a file with the project's reader into a buffer of the type the header reports.
struct Loaded {
    int status = -1;
    std::unique_ptr<OZO_ImgFile> file;
    std::vector<uint8_t> pixels;
    // The file object is given a raw pointer into this vector and into the pixels. Both vectors
    // keep their heap storage when a Loaded is moved, so those pointers stay good after Load
    // returns.
    std::vector<RgbQuad> palette = std::vector<RgbQuad>(256);
};

// Works in two passes: the header is opened first, because the buffer can only be sized from it,
// then the pixels are read. If opening fails, the result has a null file and the status of the
// opening; otherwise the status is that of ReadPixels. Callers must check it before they use the
// file.
Loaded Load(const std::string& path, int page = 0) {
    Loaded l;
    l.file = OpenImageFile(path, &l.status, page);
    if (!l.file) return l;
    const PixelFormat f = l.file->format;
    // Binary pixels are unpacked to one byte each, so a 21 by 11 binary image needs 231 bytes, not
    // the 33 of its packed rows.
    const int bpp = f.bpp == 1 ? 8 : f.bpp;
    // The filler 0xEE makes bytes the reader fails to write stand out in the comparison. The cast
    // comes first so that the product is worked out in size_t.
    l.pixels.assign(static_cast<size_t>(l.file->width) * l.file->height * bpp / 8, 0xEE);
    l.file->SetPixelBuffer(l.pixels.data());
    if (f.bpp <= 8) l.file->palette = l.palette.data();
    l.status = l.file->ReadPixels(path, page);
    return l;
}

// Saves through OZO_TIFF::Write and returns its status, 0 for success. The pixel vector and the
// palette are passed as raw pointers and stay the caller's, so they must outlive the call.
int WriteImage(const std::string& path, int type, int w, int h, std::vector<uint8_t>& pixels,
               int paletteEntries = 0, RgbQuad* palette = nullptr) {
    OZO_TIFF file(w, h, type);
    file.SetPixelBuffer(pixels.data());
    file.paletteEntries = paletteEntries;
    file.palette = palette;
    return file.Write(path);
}

// What the scanlines of a written file must hold, worked out here from the pixel layout.
std::vector<uint8_t> ExpectedScanlines(int type, int w, int h, const std::vector<uint8_t>& p) {
    std::vector<uint8_t> out;
    // Pixels in one plane. Colour and complex images lie in memory plane after plane, while the
    // file interleaves their samples pixel by pixel.
    const size_t plane = static_cast<size_t>(w) * h;
    for (int y = 0; y < h; ++y) {
        if (type == IMG_BINARY) {
            // Rows are packed separately and padded with zero bits to a full byte: 13 pixels take
            // (13 + 7) / 8 = 2 bytes. The leftmost pixel is the top bit, so x = 9 sets 0x40 in the
            // second byte.
            std::vector<uint8_t> line((w + 7) / 8, 0);
            for (int x = 0; x < w; ++x)
                if (p[y * w + x]) line[x / 8] |= 0x80 >> (x % 8);
            out.insert(out.end(), line.begin(), line.end());
        } else if (type == IMG_RGB24) {
            // For a 13 by 7 image a plane has 91 bytes, so the first pixel's three samples are
            // gathered from offsets 0, 91 and 182.
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) out.push_back(p[c * plane + y * w + x]);
        } else if (type == IMG_COMPLEX || type == IMG_SPECTRUM) {
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 2; ++c) {
                    // Both planes hold 8-byte doubles, hence the scaling after the pixel index is
                    // formed. In a 13 by 7 image the second plane starts at byte 91 * 8 = 728.
                    const uint8_t* d = p.data() + (c * plane + y * w + x) * 8;
                    out.insert(out.end(), d, d + 8);
                }
        } else {
            // Single-sample types have the same order in memory and in the file, so rows are
            // copied unchanged.
            const size_t row = PixelBytes(type) * w;
            out.insert(out.end(), p.begin() + y * row, p.begin() + (y + 1) * row);
        }
    }
    return out;
}

// The tag values libtiff must report for one pixel type when no palette is given.
struct TagCase {
    int type;
    uint16_t samples, bits, compression, photometric;
    int sampleFormat;  // 0: no tag
};

const TagCase kTagCases[] = {
    {IMG_BINARY, 1, 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 0},
    {IMG_GREY8, 1, 8, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 0},
    {IMG_GREY16, 1, 16, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 0},
    {IMG_RGB24, 3, 8, COMPRESSION_NONE, PHOTOMETRIC_RGB, 0},
    {IMG_UINT32, 1, 32, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 0},
    {IMG_FLOAT, 1, 32, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP},
    {IMG_DOUBLE, 1, 64, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP},
    {IMG_COMPLEX, 2, 64, COMPRESSION_NONE, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP},
    {IMG_SPECTRUM, 2, 64, COMPRESSION_NONE, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP},
};

// The odd width of 13 leaves a partly filled last byte in binary rows and makes 8-bit and colour
// rows odd in length, so padding mistakes show up in the rows or in the strip size.
TEST(TiffWrite, EveryTypeHasItsTagsAndDataAsLibtiffSeesThem) {
    TempDir dir;
    const int w = 13;
    const int h = 7;
    for (const auto& c : kTagCases) {
        SCOPED_TRACE(c.type);
        const std::string path = dir.File("t" + std::to_string(c.type) + ".tif");
        auto pixels = RandomPixels(c.type, w, h, static_cast<unsigned>(c.type));
        if (c.type == IMG_SPECTRUM)
            MakeSpectrumSymmetric(reinterpret_cast<double*>(pixels.data()), h, w);
        ASSERT_EQ(WriteImage(path, c.type, w, h, pixels), 0);

        const auto r = ozotest::ReadWithLibtiff(path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.width, static_cast<uint32_t>(w));
        EXPECT_EQ(r.height, static_cast<uint32_t>(h));
        EXPECT_EQ(r.samples, c.samples);
        EXPECT_EQ(r.bitsPerSample, c.bits);
        EXPECT_EQ(r.compression, c.compression);
        EXPECT_EQ(r.photometric, c.photometric);
        EXPECT_EQ(r.orientation, ORIENTATION_TOPLEFT);
        EXPECT_EQ(r.planar, PLANARCONFIG_CONTIG);
        EXPECT_EQ(r.hasSampleFormat, c.sampleFormat != 0);
        if (c.sampleFormat) {
            EXPECT_EQ(r.sampleFormat, c.sampleFormat);
        }
        EXPECT_FALSE(r.hasColorMap);
        EXPECT_EQ(r.hasDescription, c.type == IMG_SPECTRUM);
        const int bpp = PixelFormat::OfType(c.type).bpp;
        // Row length in bytes, rounded up to an even number. A 13-pixel colour row has 39 bytes
        // and counts as 40, which gives 8196 / 40 = 204 rows per strip; a 13-pixel binary row
        // counts as 2 bytes and gives 4098.
        const uint32_t rowSize = 2 * ((bpp * w + 15) / 16);
        EXPECT_EQ(r.rowsPerStrip, std::max<uint32_t>(1, 8196 / rowSize));
        EXPECT_EQ(r.rows, ExpectedScanlines(c.type, w, h, pixels));

        std::set<uint16_t> tags;
        for (uint16_t t : ozotest::TagNumbers(path)) tags.insert(t);
        // The whole set is compared, so an unexpected tag fails the test just as a missing one
        // does. Tag 339 is the sample format and 270 the description, both present only for some
        // types.
        std::set<uint16_t> expected = {256, 257, 258, 259, 262, 273, 274, 277, 278, 279, 284};
        if (c.sampleFormat) expected.insert(339);
        if (c.type == IMG_SPECTRUM) expected.insert(270);
        EXPECT_EQ(tags, expected);
    }
}

TEST(TiffWrite, EveryTypeReadsBackBitForBit) {
    TempDir dir;
    const int w = 21;
    const int h = 11;
    for (const auto& c : kTagCases) {
        SCOPED_TRACE(c.type);
        const std::string path = dir.File("r" + std::to_string(c.type) + ".tif");
        auto pixels = RandomPixels(c.type, w, h, 100u + c.type);
        if (c.type == IMG_SPECTRUM)
            MakeSpectrumSymmetric(reinterpret_cast<double*>(pixels.data()), h, w);
        ASSERT_EQ(WriteImage(path, c.type, w, h, pixels), 0);
        const auto l = Load(path);
        ASSERT_EQ(l.status, 0);
        EXPECT_EQ(l.file->format, PixelFormat::OfType(c.type));
        EXPECT_EQ(l.file->width, w);
        EXPECT_EQ(l.file->height, h);
        // Only whether a binary pixel is set survives the file: a byte of 3 goes out as one bit
        // and comes back as 1. The expectation is brought to 0 or 1 to match.
        auto expected = pixels;
        if (c.type == IMG_BINARY)
            for (auto& b : expected) b = b != 0;
        EXPECT_EQ(l.pixels, expected);
        EXPECT_EQ(l.file->paletteEntries, 0);
    }
}

// The writer gathers the file's bytes in a buffer sized from the pixels: a file larger than the
// pixels (noise that LZW makes bigger) or than the largest buffer must still come out whole.
TEST(TiffWrite, FilesLargerThanTheirGatheringComeOutWhole) {
    TempDir dir;
    const struct {
        int type, w, h;
    } cases[] = {
        {IMG_GREY16, 300, 200},   // random words: the LZW strips outgrow the pixels' bytes
        {IMG_GREY8, 1100, 1000},  // past a megabyte of pixels
        {IMG_UINT32, 700, 500},   // both
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string path = dir.File("g" + std::to_string(c.type) + ".tif");
        auto pixels = RandomPixels(c.type, c.w, c.h, 7u + c.type);
        ASSERT_EQ(WriteImage(path, c.type, c.w, c.h, pixels), 0);
        const auto r = ozotest::ReadWithLibtiff(path);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.rows, ExpectedScanlines(c.type, c.w, c.h, pixels));
        // Makes sure the compressed cases really do what they are here for: the file must exceed
        // the pixels by more than 16384 bytes. The 8-bit case is stored uncompressed and tests
        // sheer size instead, with 1,100,000 bytes of pixels.
        if (c.type != IMG_GREY8) {
            EXPECT_GT(ozotest::ReadFileBytes(path).size(), pixels.size() + (size_t(1) << 14));
        }
    }
}

TEST(TiffWrite, FloatsKeepInfinitiesAndNans) {
    TempDir dir;
    const std::string path = dir.File("f.tif");
    std::vector<float> values = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::max(), -1.5f};
    // Compared as bytes because a NaN is unequal to itself and -0.0 equals 0.0, so a comparison of
    // floats would fail on a good file and miss a lost sign.
    auto bytes = ozotest::Bytes(values);
    ASSERT_EQ(WriteImage(path, IMG_FLOAT, 4, 2, bytes), 0);
    const auto l = Load(path);
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.pixels, bytes);
}

TEST(TiffWrite, RowsPerStripFollowsTheEvenRowSize) {
    TempDir dir;
    struct Case {
        int type, width;
        uint32_t rows;
    } cases[] = {{IMG_RGB24, 1000, 2}, {IMG_BINARY, 10, 4098}, {IMG_GREY8, 9000, 1},
                 {IMG_GREY8, 4097, 2}, {IMG_COMPLEX, 3, 170}};
    // A 1000-pixel colour row has 3000 bytes, so 8196 / 3000 gives 2. A 9000-byte row gives 0 and
    // is raised to 1. The images are only 2 rows high, so 4098 also shows that the tag is not cut
    // down to the image height.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const std::string path = dir.File("rps.tif");
        std::vector<uint8_t> pixels(PixelBytes(c.type) * c.width * 2, 1);
        ASSERT_EQ(WriteImage(path, c.type, c.width, 2, pixels), 0);
        EXPECT_EQ(ozotest::ReadWithLibtiff(path).rowsPerStrip, c.rows);
    }
}

TEST(TiffWrite, SpectrumCarriesItsOriginalSizeInTheDescription) {
    TempDir dir;
    const std::string path = dir.File("fft.tif");
    const int w = 512;
    const int h = 256;
    auto pixels = RandomPixels(IMG_SPECTRUM, w, h, 7);
    // Write stores the symmetric form of a spectrum, so the pixels are made symmetric beforehand;
    // otherwise the final comparison with the loaded pixels would fail.
    MakeSpectrumSymmetric(reinterpret_cast<double*>(pixels.data()), h, w);
    OZO_TIFF file(w, h, IMG_SPECTRUM);
    file.originalWidth = 300;
    file.originalHeight = 200;
    file.SetPixelBuffer(pixels.data());
    ASSERT_EQ(file.Write(path), 0);

    const auto r = ozotest::ReadWithLibtiff(path);
    EXPECT_EQ(r.description, "FFT image. Original width: 300; original height: 200\n");

    // The sizes must come back from the header alone. Among the tags checked above, only the
    // description sets a spectrum apart from a complex image, so its text matters for the type as
    // well.
    OZO_TIFF header;
    ASSERT_EQ(header.ReadHeader(path, 0), 0);
    EXPECT_EQ(header.format.typeCode, IMG_SPECTRUM);
    EXPECT_EQ(header.originalWidth, 300);
    EXPECT_EQ(header.originalHeight, 200);
    const auto l = Load(path);
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.file->format.typeCode, IMG_SPECTRUM);
    EXPECT_EQ(l.pixels, pixels);
}

TEST(TiffWrite, SavingASpectrumLeavesTheCallersPixelsAlone) {
    TempDir dir;
    const std::string path = dir.File("s.tif");
    // Even, odd and single-column sizes are covered, as the mirrored position of a pixel depends
    // on the width and height.
    for (const auto& size : {std::pair{16, 16}, std::pair{9, 6}, std::pair{1, 5}}) {
        const int w = size.first;
        const int h = size.second;
        SCOPED_TRACE(w * 100 + h);
        auto pixels = RandomPixels(IMG_SPECTRUM, w, h, 11);
        const auto before = pixels;
        ASSERT_EQ(WriteImage(path, IMG_SPECTRUM, w, h, pixels), 0);
        // The noise is not symmetric but the file must be, so the writer has to work on something
        // other than the caller's buffer.
        EXPECT_EQ(pixels, before);
        // The file holds the symmetric spectrum.
        auto symmetric = before;
        MakeSpectrumSymmetric(reinterpret_cast<double*>(symmetric.data()), h, w);
        EXPECT_EQ(ozotest::ReadWithLibtiff(path).rows, ExpectedScanlines(IMG_SPECTRUM, w, h, symmetric));
    }
}

TEST(TiffWrite, PaletteDecidesThePhotometricInterpretation) {
    TempDir dir;
    std::vector<RgbQuad> palette(256);
    // The fourth byte, 77, has no place in a TIFF colour map; only the three colours are compared
    // below.
    for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 77};
    struct Case {
        int type, entries;
        uint16_t photometric;
        bool colorMap;
    } cases[] = {
        {IMG_GREY8, 0, PHOTOMETRIC_MINISBLACK, false},  {IMG_GREY8, 1, PHOTOMETRIC_MINISBLACK, false},
        {IMG_GREY8, 2, PHOTOMETRIC_MINISBLACK, false},  {IMG_GREY8, 3, PHOTOMETRIC_PALETTE, true},
        {IMG_GREY8, 256, PHOTOMETRIC_PALETTE, true},    {IMG_BINARY, 256, PHOTOMETRIC_PALETTE, true},
        {IMG_RGB24, 2, PHOTOMETRIC_MINISBLACK, false},  {IMG_RGB24, 256, PHOTOMETRIC_RGB, false},
        {IMG_GREY16, 256, PHOTOMETRIC_MINISBLACK, false},
    };
    // The palette pointer is passed in all cases, so only the type and the entry count decide. Two
    // entries or fewer give no colour map, 8-bit and binary images get one in the larger cases,
    // and a colour image with two entries is marked as min-is-black.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type * 1000 + c.entries);
        const std::string path = dir.File("p.tif");
        std::vector<uint8_t> pixels(PixelBytes(c.type) * 4 * 2, 1);
        ASSERT_EQ(WriteImage(path, c.type, 4, 2, pixels, c.entries, palette.data()), 0);
        const auto r = ozotest::ReadWithLibtiff(path);
        EXPECT_EQ(r.photometric, c.photometric);
        ASSERT_EQ(r.hasColorMap, c.colorMap);
        if (!c.colorMap) continue;
        for (size_t i = 0; i < r.red.size(); ++i) {
            // Map entries past the palette's count must be zero: with 3 entries, indexes 3 and up
            // are black. Used entries are scaled by 256, so 255 is stored as 65280.
            const bool set = static_cast<int>(i) < c.entries;
            EXPECT_EQ(r.red[i], set ? palette[i].red * 256 : 0);
            EXPECT_EQ(r.green[i], set ? palette[i].green * 256 : 0);
            EXPECT_EQ(r.blue[i], set ? palette[i].blue * 256 : 0);
        }
    }
}

TEST(TiffWrite, PaletteReadsBackThroughTheColourMap) {
    TempDir dir;
    const std::string path = dir.File("pal.tif");
    std::vector<RgbQuad> palette(256);
    // The green value wraps at 256: index 100 gives 300, kept as 44. It is stored as 44 * 256 =
    // 11264 and must come back as its high byte, 44.
    for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(3 * i), uint8_t(255 - i), 0};
    auto pixels = RandomPixels(IMG_GREY8, 5, 5, 3);
    ASSERT_EQ(WriteImage(path, IMG_GREY8, 5, 5, pixels, 256, palette.data()), 0);
    auto l = Load(path);
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.file->paletteEntries, 256);
    EXPECT_EQ(l.pixels, pixels);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(l.palette[i].red, palette[i].red);
        EXPECT_EQ(l.palette[i].green, palette[i].green);
        EXPECT_EQ(l.palette[i].blue, palette[i].blue);
    }
}

TEST(TiffWrite, RefusalsComeBeforeAnyFileIsMade) {
    TempDir dir;
    std::vector<uint8_t> pixels(16, 0);
    std::vector<RgbQuad> palette(256);
    struct Case {
        const char* what;
        int type, w, h, entries;
        bool buffer, paletteGiven;
        int status;
    } cases[] = {
        {"too many entries", IMG_GREY8, 4, 4, 257, true, true, ST_PALETTE_TOO_LARGE},
        {"palette missing", IMG_GREY8, 4, 4, 16, true, false, ST_PALETTE_MISSING},
        {"no pixels", IMG_GREY8, 4, 4, 0, false, false, ST_TIFF_WRITE_ERROR},
        {"unknown type", 12, 4, 4, 0, true, false, ST_TIFF_SET_BPP_FAILED},
        {"zero width", IMG_GREY8, 0, 4, 0, true, false, ST_TIFF_SET_WIDTH_FAILED},
        {"zero height", IMG_GREY8, 4, 0, 0, true, false, ST_TIFF_SET_HEIGHT_FAILED},
    };
    // The case's name is also its file name, so a file left by one case cannot be mistaken for the
    // output of another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File(std::string(c.what) + ".tif");
        OZO_TIFF file(c.w, c.h, c.type);
        if (c.buffer) file.SetPixelBuffer(pixels.data());
        file.paletteEntries = c.entries;
        if (c.paletteGiven) file.palette = palette.data();
        EXPECT_EQ(file.Write(path), c.status);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    std::vector<uint8_t> grey(4);
    EXPECT_EQ(WriteImage(dir.File("no/such/folder.tif"), IMG_GREY8, 2, 2, grey),
              ST_TIFF_CANNOT_CREATE);
    // A device is no file to save into: refused as a failed write, never written.
    if (std::filesystem::exists("/dev/full")) {
        std::vector<uint8_t> many(size_t(300) * 200);
        EXPECT_EQ(WriteImage("/dev/full", IMG_GREY8, 300, 200, many), ST_TIFF_WRITE_ERROR);
    }
}

TEST(TiffPalette, ImportAndExportCheckTheEntryCount) {
    std::vector<RgbQuad> palette(256);
    // One array holds the three maps in turn: red from 0, green from 256, blue from 512. The file
    // object only points into it, so later changes to the array are seen by the next import.
    std::vector<uint16_t> maps(3 * 256, 0);
    OZO_TIFF file;
    file.palette = palette.data();
    file.redMap = maps.data();
    file.greenMap = maps.data() + 256;
    file.blueMap = maps.data() + 512;
    file.mapEntries = 256;
    file.paletteEntries = 0;
    // A count of zero is reported as a missing palette even though the palette and the maps are
    // all set.
    EXPECT_EQ(file.ImportPalette(), ST_PALETTE_MISSING);
    EXPECT_EQ(file.ExportPalette(), ST_PALETTE_MISSING);
    file.paletteEntries = 257;
    EXPECT_EQ(file.ImportPalette(), ST_PALETTE_TOO_LARGE);
    EXPECT_EQ(file.ExportPalette(), ST_PALETTE_TOO_LARGE);

    // Each map value is judged by itself: below 256 taken as it is, else its high byte.
    maps[0] = 65280;
    maps[1] = 200;
    maps[2] = 256;
    maps[256] = 255;
    maps[512] = 0xFFFF;
    palette[0].reserved = 9;
    file.paletteEntries = 3;
    // The stored 65280 is 255 * 256 and becomes 255, 200 stays 200, and 256 becomes 1. The
    // neighbours do not matter: 200 is not scaled down because 65280 stands beside it. The
    // reserved byte must keep its 9.
    ASSERT_EQ(file.ImportPalette(), 0);
    EXPECT_EQ(palette[0].red, 255);
    EXPECT_EQ(palette[1].red, 200);
    EXPECT_EQ(palette[2].red, 1);
    EXPECT_EQ(palette[0].green, 255);
    EXPECT_EQ(palette[0].blue, 255);
    EXPECT_EQ(palette[0].reserved, 9);
}

// ------------------------------------------------------------------------------------------------
// Swap files

TEST(SwapFiles, EveryStoreTypeReadsBackBitForBit) {
    TempDir dir;
    const int w = 17;
    const int h = 9;
    // Walks the type codes as consecutive numbers, so a type added between these two is tested
    // without a change here, provided PixelFormat::OfType knows it.
    for (int type = IMG_BINARY; type <= IMG_SPECTRUM; ++type) {
        SCOPED_TRACE(type);
        const std::string path = dir.File("swap" + std::to_string(type));
        auto pixels = RandomPixels(type, w, h, 40u + type);
        if (type == IMG_BINARY)
            for (auto& b : pixels) b = b != 0;
        const auto before = pixels;
        // A spectrum that is not symmetric must survive too.
        ASSERT_EQ(WriteTiffImage(path, w, h, type, w, h, pixels.data()), 0);
        // Unlike OZO_TIFF::Write, which stores a spectrum in symmetric form, this path must bring
        // back the very bytes it was given, and leave the source buffer as it was.
        EXPECT_EQ(pixels, before);
        EXPECT_TRUE(IsReadableTiff(path));
        std::vector<uint8_t> back(pixels.size(), 0xCD);
        ASSERT_EQ(ReadTiffImage(path, w, h, type, w, h, back.data()), 0);
        EXPECT_EQ(back, pixels);
    }
}

TEST(SwapFiles, LabelPlaneIsAnIntegerImage) {
    TempDir dir;
    const std::string path = dir.File("swaplab");
    std::vector<uint32_t> labels(64 * 3);
    // Multiplying by a large odd number and keeping the low 32 bits gives distinct labels that use
    // the high bits too, so a loss of range would be noticed.
    for (size_t i = 0; i < labels.size(); ++i) labels[i] = static_cast<uint32_t>(i * 2654435761u);
    ASSERT_EQ(WriteTiffImage(path, 64, 3, IMG_UINT32, 64, 3, labels.data()), 0);
    const auto r = ozotest::ReadWithLibtiff(path);
    EXPECT_EQ(r.bitsPerSample, 32);
    EXPECT_EQ(r.compression, COMPRESSION_LZW);
    std::vector<uint32_t> back(labels.size());
    ASSERT_EQ(ReadTiffImage(path, 64, 3, IMG_UINT32, 64, 3, back.data()), 0);
    EXPECT_EQ(back, labels);
}

TEST(SwapFiles, AFileOfAnotherSizeOrTypeIsRefusedBeforeTheBufferIsTouched) {
    TempDir dir;
    const std::string path = dir.File("swap");
    auto pixels = RandomPixels(IMG_FLOAT, 8, 6, 5);
    ASSERT_EQ(WriteTiffImage(path, 8, 6, IMG_FLOAT, 8, 6, pixels.data()), 0);
    struct Case {
        int w, h, type, status;
    } cases[] = {{9, 6, IMG_FLOAT, ST_TIFF_WIDTH_DIFFERS},
                 {8, 5, IMG_FLOAT, ST_TIFF_HEIGHT_DIFFERS},
                 {8, 6, IMG_UINT32, ST_TIFF_BPP_DIFFERS},
                 {8, 6, IMG_DOUBLE, ST_TIFF_BPP_DIFFERS},
                 {8, 6, IMG_GREY8, ST_TIFF_BPP_DIFFERS}};
    // The float and the 32-bit integer have the same pixel size, yet the request is refused with
    // the bits-differ status: the type has to match, not just the depth.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type * 1000 + c.w * 10 + c.h);
        std::vector<uint8_t> guard(PixelBytes(c.type) * c.w * c.h, 0xCD);
        const auto before = guard;
        EXPECT_EQ(ReadTiffImage(path, c.w, c.h, c.type, c.w, c.h, guard.data()), c.status);
        // The filler must be intact, which shows that size and type are compared before any pixel
        // is stored. A swap file that does not fit thus costs the caller nothing already in the
        // buffer.
        EXPECT_EQ(guard, before);
    }
    std::vector<uint8_t> any(8 * 6 * 4);
    EXPECT_EQ(ReadTiffImage(dir.File("none"), 8, 6, IMG_FLOAT, 8, 6, any.data()),
              ST_TIFF_CANNOT_OPEN);
    EXPECT_FALSE(IsReadableTiff(dir.File("none")));
    // Starts with a valid little-endian mark and the number 42 but ends after 6 bytes, inside the
    // 4-byte offset of the first directory. A look at the first four bytes alone would accept it.
    ozotest::WriteFile(dir.File("junk"), {'I', 'I', 42, 0, 1, 2});
    EXPECT_FALSE(IsReadableTiff(dir.File("junk")));
}

}  // namespace
