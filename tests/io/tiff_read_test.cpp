// Files written by other programs: made here with libtiff's own API and Debian's tiffcp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "io/image_formats.h"
#include "io/spectrum_symmetry.h"
#include "io/tiff_file.h"
#include "platform/memory_status.h"
#include "tiff_fixtures.h"

using namespace OZOio;
using namespace OZOengine;
using ozotest::TiffLayout;
using ozotest::TempDir;

namespace {

// Each byte is the low eight bits of one generator output, so a given seed yields the same bytes
// on each run and a failing case can be repeated exactly.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
}

// Starts in states that show what the reader did: status is -1 until a call sets it, and the
// palette holds the same odd quad 256 times, so that an entry or field the reader leaves alone can
// be told from one it wrote.
struct Loaded {
    int status = -1;
    std::unique_ptr<OZO_ImgFile> file;
    std::vector<uint8_t> pixels;
    std::vector<RgbQuad> palette = std::vector<RgbQuad>(256, RgbQuad{1, 2, 3, 4});
};

// Takes the path an application would: OpenImageFile gives the header, the caller supplies buffers
// sized from it, and ReadPixels fills them. A failed open returns with file null and its status,
// so tests check status before they touch the file. The file keeps raw pointers into pixels and
// palette; moving a Loaded keeps those vectors' storage, but resizing either would leave the file
// with a stale pointer.
Loaded Load(const std::string& path, int page = 0) {
    Loaded l;
    l.file = OpenImageFile(path, &l.status, page);
    if (!l.file) return l;
    const PixelFormat f = l.file->format;
    // Images of fewer than 8 bits a pixel are delivered as one byte a pixel, so a 37 x 21 binary
    // image needs 777 bytes here, not its packed 105.
    const int bpp = f.bpp <= 8 ? 8 : f.bpp;
    // The 0xEE fill makes samples the reader skipped differ from the expected data, where zeros
    // could pass for black pixels.
    l.pixels.assign(static_cast<size_t>(l.file->width) * l.file->height * bpp / 8, 0xEE);
    l.file->SetPixelBuffer(l.pixels.data());
    if (f.bpp <= 8) l.file->palette = l.palette.data();
    l.status = l.file->ReadPixels(path, page);
    return l;
}

// Unpacks 1-bit rows, first pixel in the highest bit, to one byte a pixel.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& rows, uint32_t w, uint32_t h) {
    // Rows start on a byte boundary: 37 pixels take 5 bytes, and the last 3 bits are padding that
    // never reaches the output. Pixel x = 10 is bit 5 of byte 1 of its row.
    const size_t line = (w + 7) / 8;
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) out.push_back((rows[y * line + x / 8] >> (7 - x % 8)) & 1);
    return out;
}

// ------------------------------------------------------------------------------------------------
// One sample per pixel in every layout

struct Kind {
    const char* name;
    uint16_t bits;
    // The rows "uint32" and "uint32 tagged" differ in this value alone, 0 against
    // SAMPLEFORMAT_UINT, and both must come out as IMG_UINT32.
    uint16_t sampleFormat;
    int type;
};

// Each kind pairs what is written with the type code the header must report. The tests for 32 and
// 64 bits depend on the sample format, since the bit count alone does not tell integers from
// floating point.
const Kind kKinds[] = {
    {"binary", 1, 0, IMG_BINARY},
    {"grey8", 8, 0, IMG_GREY8},
    {"grey16", 16, 0, IMG_GREY16},
    {"uint32", 32, 0, IMG_UINT32},
    {"uint32 tagged", 32, SAMPLEFORMAT_UINT, IMG_UINT32},
    {"float", 32, SAMPLEFORMAT_IEEEFP, IMG_FLOAT},
    {"double", 64, SAMPLEFORMAT_IEEEFP, IMG_DOUBLE},
};

struct Layout {
    const char* name;
    // The test image has 21 rows, so 4 rows a strip make five full strips and one of a single row,
    // while 3 or 7 divide it evenly. Changing the height changes which entries below have a short
    // last strip.
    uint32_t rowsPerStrip;
    uint16_t compression;
    bool bigEndian;
    // Side of a square tile, or 0 for a file in strips. The TIFF format requires multiples of 16.
    uint32_t tile;
    bool predictor;
    // The default lets most rows of the table leave the member out; with one sample a pixel both
    // planar settings hold the same bytes.
    uint16_t planar = PLANARCONFIG_CONTIG;
};

// The 37 x 21 image is no multiple of a tile side, so tiles run over its right and lower edges:
// side 16 gives 3 x 2 tiles and side 32 gives 2 x 1. The reader must crop the surplus.
const Layout kLayouts[] = {
    {"one strip", 0, COMPRESSION_NONE, false, 0, false},
    {"short last strip", 4, COMPRESSION_NONE, false, 0, false},
    {"big-endian strips", 4, COMPRESSION_NONE, true, 0, false},
    {"lzw", 3, COMPRESSION_LZW, false, 0, false},
    {"lzw predictor", 5, COMPRESSION_LZW, false, 0, true},
    {"deflate", 6, COMPRESSION_ADOBE_DEFLATE, false, 0, false},
    {"deflate predictor", 1, COMPRESSION_ADOBE_DEFLATE, false, 0, true},
    {"packbits", 2, COMPRESSION_PACKBITS, true, 0, false},
    {"separate planes", 7, COMPRESSION_NONE, false, 0, false, PLANARCONFIG_SEPARATE},
    {"tiles", 0, COMPRESSION_NONE, false, 16, false},
    {"tiles big-endian lzw", 0, COMPRESSION_LZW, true, 32, false},
    {"tiles deflate", 0, COMPRESSION_ADOBE_DEFLATE, false, 16, false},
};

// Crosses each kind with each layout and expects the same samples back, since strips, compression,
// byte order and tiles are matters of storage that must not show in the pixels.
TEST(TiffRead, OneSampleFilesReadInEveryLayout) {
    TempDir dir;
    const uint32_t w = 37;
    const uint32_t h = 21;
    for (const auto& kind : kKinds) {
        for (const auto& layout : kLayouts) {
            // One-bit samples in tiles are refused by the reader, which TiledBinaryIsRefused
            // checks, and libtiff's predictors do not work on one-bit samples.
            if (kind.bits == 1 && (layout.tile || layout.predictor)) continue;
            SCOPED_TRACE(std::string(kind.name) + ", " + layout.name);
            TiffLayout s;
            s.width = w;
            s.height = h;
            s.bitsPerSample = kind.bits;
            s.sampleFormat = kind.sampleFormat;
            s.rowsPerStrip = layout.rowsPerStrip;
            s.compression = layout.compression;
            s.bigEndian = layout.bigEndian;
            s.planar = layout.planar;
            s.tileWidth = s.tileLength = layout.tile;
            // The floating-point predictor accepts IEEE samples only, so the integer kinds use
            // horizontal differencing instead.
            if (layout.predictor)
                s.predictor = kind.sampleFormat == SAMPLEFORMAT_IEEEFP ? PREDICTOR_FLOATINGPOINT
                                                                       : PREDICTOR_HORIZONTAL;
            // The seed depends on the bit depth and height but not on the layout, so one kind is
            // written with the same bytes in each layout and a failure in a single layout points
            // at that layout.
            const auto data = RandomBytes(ozotest::RowBytes(s) * h, kind.bits * 131u + h);
            const std::string path = dir.File("one.tif");
            ozotest::WriteTiff(path, s, data);
            const auto l = Load(path);
            ASSERT_EQ(l.status, 0);
            EXPECT_EQ(l.file->format.typeCode, kind.type);
            EXPECT_EQ(l.file->bigEndian, layout.bigEndian ? 1 : 0);
            // Bytes are compared, not numbers: random bits in the float and double kinds can form
            // NaNs, which never compare equal as values. Big-endian files need no other
            // expectation, because libtiff swaps on writing and again on reading.
            EXPECT_EQ(l.pixels, kind.bits == 1 ? Unpack(data, w, h) : data);
        }
    }
}

// Ten rows at three a strip leave a last strip of one row, so this covers byte swapping together
// with a strip shorter than the rest.
TEST(TiffRead, BigEndianSixteenBitWithShortLastStripReadsTheSamples) {
    TempDir dir;
    TiffLayout s;
    s.width = 5;
    s.height = 10;
    s.bitsPerSample = 16;
    s.rowsPerStrip = 3;
    s.bigEndian = true;
    std::vector<uint16_t> values(50);
    // High and low bytes differ, so a missed or doubled swap shows: sample 1 is 0x0109 and would
    // read as 0x0901. The largest, 258 * 49 + 7 = 12649, stays within 16 bits.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(0x0102 * i + 7);
    const std::string path = dir.File("mm.tif");
    ozotest::WriteTiff(path, s, ozotest::Bytes(values));
    // The file really holds the samples high byte first.
    const auto raw = ozotest::ReadFileBytes(path);
    // "MM" marks a big-endian TIFF. The classic header takes 8 bytes and the strip data follows it
    // here, so bytes 8 and 9 are the first sample, 7, stored as 00 07.
    ASSERT_EQ(raw[0], 'M');
    ASSERT_EQ(raw[8], 0x00);
    ASSERT_EQ(raw[9], 0x07);
    const auto l = Load(path);
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.pixels, ozotest::Bytes(values));
}

// ------------------------------------------------------------------------------------------------
// Debian's tiffcp rewrites a libtiff file in the layouts other programs use.

TEST(TiffRead, FilesRewrittenByTiffcpReadTheSame) {
    // The semicolon discards the exit status of the first command, so the result is that of
    // "command -v", which is nonzero when the tool is not on the path. The test is then skipped,
    // not failed.
    if (std::system("tiffcp -h >/dev/null 2>&1; command -v tiffcp >/dev/null") != 0)
        GTEST_SKIP() << "tiffcp not installed";
    TempDir dir;
    struct Source {
        const char* name;
        uint16_t bits, samples, sampleFormat, photometric;
    } sources[] = {
        {"grey8", 8, 1, 0, PHOTOMETRIC_MINISBLACK},
        {"grey16", 16, 1, 0, PHOTOMETRIC_MINISBLACK},
        {"float", 32, 1, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK},
        {"double", 64, 1, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK},
        {"rgb", 8, 3, 0, PHOTOMETRIC_RGB},
    };
    // Each string goes into the command line as it stands and is also the trace text. Between them
    // they cover strips and tiles, both byte orders and several compressions.
    const char* options[] = {"-c none",           "-t",          "-B",
                             "-B -c lzw",         "-c zip",      "-c packbits",
                             "-t -B -c zip",      "-L -c lzw -r 1"};
    // tiffcp separates the planes of 8-bit files only.
    const char* rgbOptions[] = {"-p separate", "-p separate -c lzw", "-t -p separate"};
    for (const auto& src : sources) {
        TiffLayout s;
        s.width = 45;
        s.height = 33;
        s.bitsPerSample = src.bits;
        s.samples = src.samples;
        s.sampleFormat = src.sampleFormat;
        s.photometric = src.photometric;
        s.rowsPerStrip = 8;
        // Bits plus samples give each source its own seed: 9, 17, 33, 65 and 11.
        const auto data = RandomBytes(ozotest::RowBytes(s) * s.height, src.bits + src.samples);
        const std::string in = dir.File(std::string(src.name) + ".tif");
        ozotest::WriteTiff(in, s, data);
        // The project's planes: interleaved RGB becomes three planes.
        std::vector<uint8_t> expected = data;
        // Sample c of pixel i moves from 3 * i + c to c * plane + i. With 45 x 33 pixels a plane
        // is 1485 bytes, so the green of pixel 1 goes from index 4 to 1486.
        if (src.samples == 3) {
            const size_t plane = size_t{s.width} * s.height;
            for (size_t i = 0; i < plane; ++i)
                for (size_t c = 0; c < 3; ++c) expected[c * plane + i] = data[3 * i + c];
        }
        std::vector<const char*> all(std::begin(options), std::end(options));
        if (src.samples == 3) all.insert(all.end(), std::begin(rgbOptions), std::end(rgbOptions));
        for (const char* opt : all) {
            // Tiles with separate planes are a layout tiffcp can write but the reader refuses. The
            // match is on the exact option text, so a change to that string in rgbOptions has to
            // be made here too.
            const bool refused = src.samples == 3 && std::string(opt) == "-t -p separate";
            SCOPED_TRACE(std::string(src.name) + " " + opt);
            const std::string out = dir.File("cp.tif");
            // The output name is used again for each option; removing the old file keeps an
            // earlier result from being read in place of a new one.
            std::remove(out.c_str());
            // The single quotes keep a temporary path with spaces as one argument of the shell
            // command.
            const std::string cmd = std::string("tiffcp ") + opt + " '" + in + "' '" + out + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            const auto l = Load(out);
            ASSERT_EQ(l.status, refused ? ST_TIFF_TILE_BITS_NOT_SUPPORTED : 0);
            if (!refused) {
                EXPECT_EQ(l.pixels, expected);
            }
        }
    }
}

// TIFF gives BitsPerSample a default of 1, and bilevel writers may rely on it. The reader has to
// apply that default itself instead of treating the absent tag as an error or as 8 bits.
TEST(TiffRead, BilevelFilesWithoutBitsPerSampleReadAsOneBit) {
    TempDir dir;
    const uint32_t w = 37;
    const uint32_t h = 21;
    const size_t line = (w + 7) / 8;
    auto rows = RandomBytes(line * h, 17);
    // The mask belongs to this width: 37 = 4 * 8 + 5, so the last byte holds five pixels in its
    // high bits and 0xF8 keeps just those. Another w needs another mask.
    for (uint32_t y = 0; y < h; ++y) rows[y * line + line - 1] &= 0xF8;  // padding bits clear
    for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_CCITTFAX4, COMPRESSION_PACKBITS}) {
        SCOPED_TRACE(compression);
        const std::string path = dir.File("bilevel.tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        // Every tag a bilevel writer sets, BitsPerSample left to its default.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8u);
        std::vector<uint8_t> row(line);
        for (uint32_t y = 0; y < h; ++y) {
            // libtiff may alter a buffer handed to it for writing, so each row is copied out and
            // rows stays fit to be the expected data below.
            std::memcpy(row.data(), rows.data() + y * line, line);
            ASSERT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
        }
        TIFFClose(tif);
        const auto tags = ozotest::TagNumbers(path);
        // An empty list would make the count below zero as well and let the check pass without
        // evidence, so the tags must have been found first.
        ASSERT_FALSE(tags.empty());
        ASSERT_EQ(std::count(tags.begin(), tags.end(), TIFFTAG_BITSPERSAMPLE), 0);

        const auto l = Load(path);
        ASSERT_EQ(l.status, 0);
        EXPECT_EQ(l.file->format.typeCode, IMG_BINARY);
        EXPECT_EQ(l.pixels, Unpack(rows, w, h));
    }
}

// ------------------------------------------------------------------------------------------------
// RGB

std::vector<uint8_t> Planes(const std::vector<uint8_t>& interleaved, size_t plane) {
    // Expects exactly three samples for each of the plane pixels; a larger plane would run past
    // both vectors. For plane = 2, R0 G0 B0 R1 G1 B1 becomes R0 R1 G0 G1 B0 B1.
    std::vector<uint8_t> out(interleaved.size());
    for (size_t i = 0; i < plane; ++i)
        for (size_t c = 0; c < 3; ++c) out[c * plane + i] = interleaved[3 * i + c];
    return out;
}

// The same picture is stored in each layout and must come back as the same three planes. At 19 x
// 35, strips of 4 rows leave a last one of 3, and 16-pixel tiles overhang on both sides.
TEST(TiffRead, Rgb8InStripsPlanesAndTiles) {
    TempDir dir;
    const uint32_t w = 19;
    const uint32_t h = 35;
    const auto pixels = RandomBytes(size_t{w} * h * 3, 5);
    const size_t plane = size_t{w} * h;
    struct Case {
        const char* name;
        uint16_t planar;
        uint32_t tile;
        uint16_t compression;
        int status;
    } cases[] = {{"contiguous", PLANARCONFIG_CONTIG, 0, COMPRESSION_NONE, 0},
                 {"separate lzw", PLANARCONFIG_SEPARATE, 0, COMPRESSION_LZW, 0},
                 {"tiles", PLANARCONFIG_CONTIG, 16, COMPRESSION_NONE, 0},
                 {"separate tiles", PLANARCONFIG_SEPARATE, 16, COMPRESSION_NONE,
                  ST_TIFF_TILE_BITS_NOT_SUPPORTED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TiffLayout s;
        s.width = w;
        s.height = h;
        s.samples = 3;
        s.photometric = PHOTOMETRIC_RGB;
        s.planar = c.planar;
        s.rowsPerStrip = 4;
        s.compression = c.compression;
        s.tileWidth = s.tileLength = c.tile;
        // The fixture is given samples in the order the file stores them, so the separate cases
        // are rearranged before writing while the expected result stays one and the same.
        std::vector<uint8_t> data =
            c.planar == PLANARCONFIG_CONTIG ? pixels : Planes(pixels, plane);
        const std::string path = dir.File("rgb.tif");
        ozotest::WriteTiff(path, s, data);
        const auto l = Load(path);
        // Checked before the status because the separate tiles case has a readable header: the
        // format is known there, and the refusal comes from reading the pixels.
        EXPECT_EQ(l.file->format.typeCode, IMG_RGB24);
        ASSERT_EQ(l.status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(l.pixels, Planes(pixels, plane));
        }
    }
}

TEST(TiffRead, JpegCompressedRgbStoredAsYCbCrReadsAsRgb) {
    if (std::system("tiffcp -h >/dev/null 2>&1; command -v tiffcp >/dev/null") != 0)
        GTEST_SKIP() << "tiffcp not installed";
    TempDir dir;
    // A smooth picture with an edge, of a size that is no multiple of the 16-pixel JPEG blocks.
    const uint32_t w = 83;
    const uint32_t h = 61;
    const size_t plane = size_t{w} * h;
    std::vector<uint8_t> pixels(plane * 3);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = pixels.data() + 3 * (size_t{y} * w + x);
            // The ramps stay within a byte over the whole picture: red ends at 40 + 2 * 82 = 204
            // and green at 30 + 3 * 60 = 210. A wrap would add sharp edges that JPEG reproduces
            // badly and so raise the error measured below.
            p[0] = static_cast<uint8_t>(40 + 2 * x);
            p[1] = static_cast<uint8_t>(30 + 3 * y);
            // Blue jumps from 60 to 200 between columns 41 and 42, the one hard edge.
            p[2] = static_cast<uint8_t>(x > w / 2 ? 200 : 60);
        }
    }
    TiffLayout s;
    s.width = w;
    s.height = h;
    s.samples = 3;
    s.photometric = PHOTOMETRIC_RGB;
    s.rowsPerStrip = 16;
    const std::string rgb = dir.File("rgb.tif");
    ozotest::WriteTiff(rgb, s, pixels);
    const std::string jpeg = dir.File("jpeg.tif");
    ASSERT_EQ(std::system(("tiffcp -c jpeg '" + rgb + "' '" + jpeg + "'").c_str()), 0);
    {
        // Makes sure tiffcp really produced JPEG data in YCbCr; were the file plain RGB, the reads
        // below would succeed without testing any colour conversion.
        const auto r = ozotest::ReadWithLibtiff(jpeg);
        ASSERT_EQ(r.compression, COMPRESSION_JPEG);
        ASSERT_EQ(r.photometric, PHOTOMETRIC_YCBCR);
    }

    const auto l = Load(jpeg);
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.file->format.typeCode, IMG_RGB24);
    ASSERT_EQ(l.pixels.size(), plane * 3);

    // libtiff's own RGBA reading of the same file, top row first.
    std::vector<uint32_t> raster(plane);
    {
        TIFF* tif = TIFFOpen(jpeg.c_str(), "r");
        ASSERT_NE(tif, nullptr);
        // The plain RGBA call puts the bottom row first, so the orientation is named to match the
        // order of the reader's planes. The closing 0 tells libtiff not to stop at the first
        // decoding error.
        ASSERT_EQ(TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0), 1);
        TIFFClose(tif);
    }
    int worst = 0;
    for (size_t i = 0; i < plane; ++i) {
        const uint8_t libtiff[3] = {static_cast<uint8_t>(TIFFGetR(raster[i])), static_cast<uint8_t>(TIFFGetG(raster[i])),
                                    static_cast<uint8_t>(TIFFGetB(raster[i]))};
        for (size_t c = 0; c < 3; ++c) {
            // Agreement with libtiff's own decoding must be exact, whereas the distance from the
            // source picture is only bounded, since JPEG loses detail. The first check finds
            // conversion faults and the second a wrong picture.
            ASSERT_EQ(l.pixels[c * plane + i], libtiff[c]) << "pixel " << i << " sample " << c;
            worst = std::max(worst, std::abs(int(l.pixels[c * plane + i]) - int(pixels[3 * i + c])));
        }
    }
    // Lossy, but within JPEG's error of the original.
    std::cout << "largest difference from the original: " << worst << "\n";
    RecordProperty("largest_difference", worst);
    EXPECT_LE(worst, 60);

    // YCbCr that is not JPEG is still refused: here uncompressed, with the default 2 x 2 subsampling.
    const std::string raw = dir.File("ycbcr.tif");
    {
        TIFF* tif = TIFFOpen(raw.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
        // The size is asked for after the tags are set because it depends on them: with 2 x 2
        // subsampling each block of four pixels takes 6 bytes, so 16 x 16 pixels fill 64 * 6 = 384
        // bytes and not 768.
        std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize64(tif)), 128);
        ASSERT_GE(TIFFWriteEncodedStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size())), 0);
        TIFFClose(tif);
    }
    EXPECT_EQ(Load(raw).status, ST_TIFF_READ_ERROR);
}

// Maps lo to 0 and hi to 255 and drops the fraction: 1500 between 1000 and 2000 gives 127.5 and so
// 127. The scale is computed first, in float; the tests compare exact bytes, and another order of
// operations could truncate differently. hi must exceed lo.
uint8_t Stretched(int v, int lo, int hi) {
    return static_cast<uint8_t>(static_cast<float>(v - lo) * (255.0f / static_cast<float>(hi - lo)));
}

// One range serves all three channels: the planted lowest and highest samples both lie in blue,
// yet red and green are expected to be stretched by the same 1000 to 2000.
TEST(TiffRead, Rgb16IsStretchedToEightBits) {
    TempDir dir;
    const uint32_t w = 6;
    const uint32_t h = 4;
    std::mt19937 gen(3);
    std::vector<uint16_t> samples(w * h * 3);
    // The remainder runs from 0 to 1000, so samples lie between 1000 and 2000 inclusive. Planting
    // both ends below makes the range certain rather than likely.
    for (auto& v : samples) v = static_cast<uint16_t>(1000 + gen() % 1001);
    samples[5] = 1000;
    samples[17] = 2000;
    samples[30] = 1500;
    for (uint16_t planar : {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE}) {
        SCOPED_TRACE(planar);
        TiffLayout s;
        s.width = w;
        s.height = h;
        s.bitsPerSample = 16;
        s.samples = 3;
        s.photometric = PHOTOMETRIC_RGB;
        s.planar = planar;
        s.rowsPerStrip = 3;
        std::vector<uint16_t> data = samples;
        const size_t plane = size_t{w} * h;
        if (planar == PLANARCONFIG_SEPARATE)
            for (size_t i = 0; i < plane; ++i)
                for (size_t c = 0; c < 3; ++c) data[c * plane + i] = samples[3 * i + c];
        const std::string path = dir.File("rgb16.tif");
        ozotest::WriteTiff(path, s, ozotest::Bytes(data));
        const auto l = Load(path);
        ASSERT_EQ(l.status, 0);
        EXPECT_EQ(l.file->format.typeCode, IMG_RGB24);
        for (size_t i = 0; i < plane; ++i)
            for (size_t c = 0; c < 3; ++c)
                EXPECT_EQ(l.pixels[c * plane + i], Stretched(samples[3 * i + c], 1000, 2000));
        // Sample k of the interleaved list is channel k % 3 of pixel k / 3. Index 5 is blue of
        // pixel 1, found at 2 * 24 + 1 = 49 in the planes. These literal results hold the test to
        // fixed numbers, apart from Stretched.
        EXPECT_EQ(l.pixels[(5 % 3) * plane + 5 / 3], 0);
        EXPECT_EQ(l.pixels[(17 % 3) * plane + 17 / 3], 255);
        EXPECT_EQ(l.pixels[(30 % 3) * plane + 30 / 3], 127);
    }

    // With all samples equal the range is empty and the usual scale would divide by zero. The
    // result expected is 0 throughout, written out here because Stretched cannot supply it.
    TiffLayout flat;
    flat.width = 3;
    flat.height = 2;
    flat.bitsPerSample = 16;
    flat.samples = 3;
    flat.photometric = PHOTOMETRIC_RGB;
    const std::string path = dir.File("flat.tif");
    ozotest::WriteTiff(path, flat, ozotest::Bytes(std::vector<uint16_t>(18, 777)));
    const auto l = Load(path);
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.pixels, std::vector<uint8_t>(18, 0));
}

// The reader's 16-bit work planes (6 bytes a pixel beside the 3 of the image) are weighed against the
// memory left, as a memory group reports it, not only against the machine's.
TEST(TiffRead, Rgb16WorkPlanesAreWeighedAgainstTheMemoryLeft) {
    TempDir dir;
    TiffLayout s;
    s.width = 1024;
    s.height = 1024;
    s.bitsPerSample = 16;
    s.samples = 3;
    s.photometric = PHOTOMETRIC_RGB;
    const std::string path = dir.File("rgb16.tif");
    ozotest::WriteTiff(path, s, ozotest::Bytes(std::vector<uint16_t>(size_t{1024} * 1024 * 3, 4000)));
    // The image has 1024 * 1024 pixels, so work planes at 6 bytes each come to 6 MiB, more than
    // the 4 MiB reported as available though far below the 64 MiB total. The refusal must
    // therefore follow the available figure.
    ozo::OverrideMemoryStatus([](ozo::MemoryStatus& m) {
        m.totalPhysical = uint64_t(64) << 20;
        m.availablePhysical = uint64_t(4) << 20;
        return true;
    });
    // EXPECT and not ASSERT, so that a failure still goes on to the line that takes the override
    // away and later tests see the real memory again.
    EXPECT_EQ(Load(path).status, ST_TIFF_NO_MEMORY);
    ozo::OverrideMemoryStatus({});
    EXPECT_EQ(Load(path).status, 0);
}

// 36-bit RGB: rows of 12-bit samples packed two to three bytes, each row starting on a new byte.
std::vector<uint8_t> Pack12(const std::vector<uint16_t>& samples, uint32_t w, uint32_t h) {
    // For three pixels a row has 9 samples, 108 bits, which rounds up to 14 bytes with the last
    // four bits left zero. An even number of samples fills its bytes exactly.
    const size_t perRow = size_t{w} * 3;
    const size_t rowBytes = (perRow * 12 + 7) / 8;
    std::vector<uint8_t> out(rowBytes * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (size_t k = 0; k < perRow; ++k) {
            const uint16_t v = samples[y * perRow + k];
            const size_t bit = k * 12;
            uint8_t* p = out.data() + y * rowBytes + bit / 8;
            // Even samples begin on a byte and odd ones in the middle of one. The pair 0xABC,
            // 0xDEF becomes AB CD EF: the first writes AB and C0, then the second keeps the high C
            // of the shared byte and adds D before writing EF. The masks preserve the neighbour's
            // half.
            if (bit % 8 == 0) {
                p[0] = static_cast<uint8_t>(v >> 4);
                p[1] = static_cast<uint8_t>((p[1] & 0x0F) | ((v & 15) << 4));
            } else {
                p[0] = static_cast<uint8_t>((p[0] & 0xF0) | (v >> 8));
                p[1] = static_cast<uint8_t>(v & 0xFF);
            }
        }
    }
    return out;
}

// Widths 3, 7 and 1 give an odd number of samples in a row, so a row ends in half a byte and the
// next must start afresh; width 4 gives an even number as the contrast. A reader that unpacked the
// strip as one run of bits would shift each second row.
TEST(TiffRead, Rgb12UnpacksRowsOfAnyWidthAndCompression) {
    TempDir dir;
    struct Case {
        uint32_t w, h, rows;
        uint16_t compression;
    } cases[] = {{4, 5, 2, COMPRESSION_NONE}, {3, 5, 2, COMPRESSION_NONE},
                 {7, 9, 4, COMPRESSION_LZW}, {1, 3, 0, COMPRESSION_NONE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w * 100 + c.h);
        std::mt19937 gen(c.w);
        std::vector<uint16_t> samples(size_t{c.w} * c.h * 3);
        for (auto& v : samples) v = static_cast<uint16_t>(gen() % 4096);
        // Planting 0 and 4095 fixes the lowest and highest sample, so the expected stretch can use
        // those limits even for the 1 x 3 image with its nine samples.
        samples[0] = 0;
        samples[1] = 4095;
        TiffLayout s;
        s.width = c.w;
        s.height = c.h;
        s.bitsPerSample = 12;
        s.samples = 3;
        s.photometric = PHOTOMETRIC_RGB;
        s.rowsPerStrip = c.rows;
        s.compression = c.compression;
        const std::string path = dir.File("rgb12.tif");
        ozotest::WriteTiff(path, s, Pack12(samples, c.w, c.h));
        const auto l = Load(path);
        ASSERT_EQ(l.status, 0);
        const size_t plane = size_t{c.w} * c.h;
        for (size_t i = 0; i < plane; ++i)
            for (size_t ch = 0; ch < 3; ++ch)
                EXPECT_EQ(l.pixels[ch * plane + i], Stretched(samples[3 * i + ch], 0, 4095));
    }
}

// ------------------------------------------------------------------------------------------------
// Palettes

TEST(TiffRead, PaletteValuesAreJudgedOneByOne) {
    TempDir dir;
    TiffLayout s;
    s.width = 4;
    s.height = 2;
    s.photometric = PHOTOMETRIC_PALETTE;
    // A TIFF colour map lists the reds of all entries, then the greens, then the blues, so entry e
    // has its values at e, 256 + e and 512 + e.
    s.colorMap.assign(3 * 256, 0);
    s.colorMap[0] = 65280;        // red of entry 0: a 16-bit value
    s.colorMap[1] = 200;          // red of entry 1: an 8-bit value
    s.colorMap[256 + 1] = 0x1234;  // green of entry 1
    s.colorMap[512 + 255] = 255;
    const std::string path = dir.File("pal8.tif");
    ozotest::WriteTiff(path, s, {0, 1, 2, 3, 255, 254, 253, 252});
    const auto l = Load(path);
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.file->paletteEntries, 256);
    // Values above 255 are reduced to their high byte, 65280 to 255 and 0x1234 to 0x12, while
    // smaller ones are kept as they are. Judging the whole map as 16-bit because of its large
    // values would turn 200 into 0.
    EXPECT_EQ(l.palette[0].red, 255);
    EXPECT_EQ(l.palette[1].red, 200);
    EXPECT_EQ(l.palette[1].green, 0x12);
    EXPECT_EQ(l.palette[255].blue, 255);
    EXPECT_EQ(l.palette[0].reserved, 4);  // left as the caller had it
    EXPECT_EQ(l.pixels, (std::vector<uint8_t>{0, 1, 2, 3, 255, 254, 253, 252}));
}

TEST(TiffRead, OneBitPaletteFillsOnlyItsTwoEntries) {
    TempDir dir;
    TiffLayout s;
    s.width = 10;
    s.height = 2;
    s.bitsPerSample = 1;
    s.photometric = PHOTOMETRIC_PALETTE;
    s.colorMap = {0xFF00, 0x0000, 0x8000, 0x4000, 0x0000, 0x1000};  // red, green, blue of 2 entries
    const std::string path = dir.File("pal1.tif");
    // Ten pixels take two bytes a row, the last six bits being padding: A5 40 holds 1010010101.
    ozotest::WriteTiff(path, s, {0xA5, 0x40, 0xFF, 0xC0});
    const auto l = Load(path);
    ASSERT_EQ(l.status, 0);
    EXPECT_EQ(l.file->format.typeCode, IMG_BINARY);
    EXPECT_EQ(l.pixels, Unpack({0xA5, 0x40, 0xFF, 0xC0}, 10, 2));
    EXPECT_EQ(l.palette[0].red, 0xFF);
    EXPECT_EQ(l.palette[0].green, 0x80);
    EXPECT_EQ(l.palette[0].blue, 0x00);
    EXPECT_EQ(l.palette[1].red, 0x00);
    EXPECT_EQ(l.palette[1].green, 0x40);
    EXPECT_EQ(l.palette[1].blue, 0x10);
    // Load filled the palette with 1, 2, 3 and 4, so finding a grey ramp here means that the
    // reader writes the entries beyond the two of the file's map itself.
    for (int i = 2; i < 256; ++i) {
        EXPECT_EQ(l.palette[i].red, i);
        EXPECT_EQ(l.palette[i].green, i);
        EXPECT_EQ(l.palette[i].blue, i);
    }
}

// ------------------------------------------------------------------------------------------------
// Pages

TEST(TiffRead, PagesAreCountedAndSelected) {
    TempDir dir;
    const std::string path = dir.File("pages.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    std::vector<std::vector<uint8_t>> pages;
    // Width differs from page to page and the middle page has 16 bits, so reading the wrong page
    // shows in the size as well as in the samples.
    for (uint32_t p = 0; p < 3; ++p) {
        TiffLayout s;
        s.width = 3 + p;
        s.height = 2;
        s.bitsPerSample = p == 1 ? 16 : 8;
        pages.push_back(RandomBytes(ozotest::RowBytes(s) * s.height, p));
        ozotest::WriteDirectory(tif, s, pages.back());
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);

    // Counting works on an object that has read nothing yet, and a path with no file counts as
    // zero pages instead of reporting an error.
    OZO_TIFF counter;
    EXPECT_EQ(counter.CountPages(path), 3);
    EXPECT_EQ(counter.CountPages(dir.File("none.tif")), 0);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const auto l = Load(path, p);
        ASSERT_EQ(l.status, 0);
        EXPECT_EQ(l.file->pageCount, 3);
        EXPECT_EQ(l.file->width, 3 + p);
        EXPECT_EQ(l.pixels, pages[p]);
    }
    OZO_TIFF file;
    // Pages are numbered from 0, so 3 is the first one past the end. The ReadPixels call on page 4
    // checks that it verifies the page itself, without a successful header before it.
    EXPECT_EQ(file.ReadHeader(path, 3), ST_TIFF_CANNOT_READ);
    EXPECT_EQ(file.ReadHeader(path, -1), ST_TIFF_CANNOT_READ);
    EXPECT_EQ(file.ReadPixels(path, 4), ST_TIFF_CANNOT_READ);
}

// ------------------------------------------------------------------------------------------------
// Complex files

TiffLayout ComplexSpec(uint32_t w, uint32_t h, uint16_t planar) {
    // Two 64-bit floating-point samples a pixel, real and imaginary, make 16 bytes a pixel. The
    // photometric tag has no entry for complex data, so the samples are labelled as grey.
    TiffLayout s;
    s.width = w;
    s.height = h;
    s.bitsPerSample = 64;
    s.samples = 2;
    s.sampleFormat = SAMPLEFORMAT_IEEEFP;
    s.photometric = PHOTOMETRIC_MINISBLACK;
    s.planar = planar;
    s.rowsPerStrip = 5;
    return s;
}

// Complex planes (real, then imaginary) in the file's sample layout.
std::vector<uint8_t> ComplexData(const std::vector<double>& planes, uint16_t planar) {
    // The reader delivers the real plane followed by the imaginary one, which is already the order
    // of a file with separate planes. For the contiguous layout r0 r1 i0 i1 is rewritten as r0 i0
    // r1 i1.
    if (planar == PLANARCONFIG_SEPARATE) return ozotest::Bytes(planes);
    const size_t n = planes.size() / 2;
    std::vector<double> pairs(planes.size());
    for (size_t i = 0; i < n; ++i) {
        pairs[2 * i] = planes[i];
        pairs[2 * i + 1] = planes[n + i];
    }
    return ozotest::Bytes(pairs);
}

std::vector<double> RandomComplex(int w, int h, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-100, 100);
    // Beginning with a size_t keeps the whole product in that type instead of int.
    std::vector<double> v(size_t{2} * w * h);
    for (auto& x : v) x = d(gen);
    return v;
}

TEST(TiffRead, ComplexFilesInBothPlanarConfigurations) {
    TempDir dir;
    for (uint16_t planar : {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE}) {
        SCOPED_TRACE(planar);
        const auto planes = RandomComplex(32, 16, planar);
        const std::string path = dir.File("c.tif");
        ozotest::WriteTiff(path, ComplexSpec(32, 16, planar), ComplexData(planes, planar));
        const auto l = Load(path);
        ASSERT_EQ(l.status, 0);
        EXPECT_EQ(l.file->format.typeCode, IMG_COMPLEX);
        // Both layouts must give the same order of planes. With no description and unsymmetric
        // random values the data stays plain complex and is not taken for a spectrum.
        EXPECT_EQ(l.pixels, ozotest::Bytes(planes));
    }
}

// Symmetry by itself does not make a spectrum: the 8 x 8 data is made symmetric in the same way as
// the 256 x 256 data but is still expected as IMG_COMPLEX. In both cases the samples must come
// back unchanged.
TEST(TiffRead, SymmetricComplexDataOfSpectrumSizeReadsAsASpectrum) {
    TempDir dir;
    struct Case {
        int size;
        int type;
    } cases[] = {{256, IMG_SPECTRUM}, {8, IMG_COMPLEX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto planes = RandomComplex(c.size, c.size, 9);
        MakeSpectrumSymmetric(planes.data(), c.size, c.size);
        // In the transform of a real image this element is its own mirror image, so its imaginary
        // part has to be zero. For size 256 the index is 65536 + 128.
        planes[size_t(c.size) * c.size + c.size / 2] = 0;  // imaginary part at (0, w/2)
        const std::string path = dir.File("sym.tif");
        ozotest::WriteTiff(path, ComplexSpec(c.size, c.size, PLANARCONFIG_CONTIG),
                           ComplexData(planes, PLANARCONFIG_CONTIG));
        const auto l = Load(path);
        ASSERT_EQ(l.status, 0);
        EXPECT_EQ(l.file->format.typeCode, c.type);
        // No description names another size here, so the original size equals that of the stored
        // data.
        EXPECT_EQ(l.file->originalWidth, c.size);
        EXPECT_EQ(l.file->originalHeight, c.size);
        EXPECT_EQ(l.pixels, ozotest::Bytes(planes));
    }
}

// The leading "FFT" is matched with its case and is enough to make a spectrum. Width and height
// are then taken separately: 99999999999 does not fit an int, so the width falls back to the
// stored 16 while the height of 5 is still used. Spaces, tabs and differing words between the
// numbers are accepted.
TEST(TiffRead, FftDescriptionGivesTheOriginalSize) {
    TempDir dir;
    struct Case {
        const char* text;
        int type, width, height;
    } cases[] = {
        {"FFT image. Original width: 300; original height: 200\n", IMG_SPECTRUM, 300, 200},
        {"FFT Original width:   12x original height:\t7", IMG_SPECTRUM, 12, 7},
        {"FFT without sizes", IMG_SPECTRUM, 16, 8},
        {"FFT Original width: 99999999999; original height: 5", IMG_SPECTRUM, 16, 5},
        {"fft image. Original width: 300; original height: 200", IMG_COMPLEX, 16, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TiffLayout s = ComplexSpec(16, 8, PLANARCONFIG_CONTIG);
        s.description = c.text;
        const std::string path = dir.File("d.tif");
        // The buffer is 16 * 8 pixels of 16 bytes. Its contents are never compared, as this test
        // reads no more than the header.
        ozotest::WriteTiff(path, s, std::vector<uint8_t>(16 * 8 * 16, 0x3F));
        OZO_TIFF file;
        ASSERT_EQ(file.ReadHeader(path, 0), 0);
        EXPECT_EQ(file.format.typeCode, c.type);
        EXPECT_EQ(file.originalWidth, c.width);
        EXPECT_EQ(file.originalHeight, c.height);
    }
}

// ------------------------------------------------------------------------------------------------
// Tiles

TEST(TiffRead, TiledFloatsAreClampedToTheirDeclaredRange) {
    TempDir dir;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> v(20 * 18, 0.5f);
    // Values outside the range and both infinities move to the nearest bound. NaN has no nearest
    // bound and must stay NaN.
    v[0] = -5;
    v[1] = 7;
    v[2] = -inf;
    v[3] = inf;
    v[4] = nan;
    // Index 300 is row 15, column 0, in the last row of the top left tile. These two sit exactly
    // on the bounds and must not change.
    v[300] = 1;
    v[301] = -1;
    TiffLayout s;
    s.width = 20;
    s.height = 18;
    s.bitsPerSample = 32;
    s.sampleFormat = SAMPLEFORMAT_IEEEFP;
    s.tileWidth = s.tileLength = 16;
    s.minMax = true;
    s.minSample = -1;
    s.maxSample = 1;
    const std::string path = dir.File("tf.tif");
    ozotest::WriteTiff(path, s, ozotest::Bytes(v));
    const auto l = Load(path);
    ASSERT_EQ(l.status, 0);
    std::vector<float> got(v.size());
    // Copied because pixels is a byte vector; reading it through a float pointer would break the
    // aliasing rules.
    std::memcpy(got.data(), l.pixels.data(), l.pixels.size());
    EXPECT_EQ(got[0], -1.0f);
    EXPECT_EQ(got[1], 1.0f);
    EXPECT_EQ(got[2], -1.0f);
    EXPECT_EQ(got[3], 1.0f);
    EXPECT_TRUE(std::isnan(got[4]));
    EXPECT_EQ(got[300], 1.0f);
    EXPECT_EQ(got[301], -1.0f);
    EXPECT_EQ(got[5], 0.5f);

    // Without the range the values stay as they are.
    s.minMax = false;
    ozotest::WriteTiff(path, s, ozotest::Bytes(v));
    const auto plain = Load(path);
    ASSERT_EQ(plain.status, 0);
    // Comparing bytes lets the NaN count as equal to itself, which a comparison of floats would
    // not.
    EXPECT_EQ(plain.pixels, ozotest::Bytes(v));
}

// ------------------------------------------------------------------------------------------------
// Refusals with the read codes

struct Refusal {
    // Header and pixels have separate codes because some files describe themselves acceptably and
    // are turned down only when their samples are wanted.
    const char* what;
    TiffLayout layout;
    int headerStatus;  // ReadHeader
    int pixelStatus;   // ReadPixels on a fresh object
    int headerType;    // format after a successful header
};

// The smallest useful layout: 8 x 4 pixels in two strips. Three samples or more are labelled RGB,
// so the four-sample case is an RGB file with one extra sample.
TiffLayout Make(uint16_t bits, uint16_t samples, uint16_t sampleFormat = 0) {
    TiffLayout s;
    s.width = 8;
    s.height = 4;
    s.bitsPerSample = bits;
    s.samples = samples;
    s.sampleFormat = sampleFormat;
    s.photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    s.rowsPerStrip = 2;
    return s;
}

// Takes the layout by value and returns the changed copy, so calls nest in the table, as in
// Tiled(Make(16, 3)). A single 16 x 16 tile covers the whole 8 x 4 image.
TiffLayout Tiled(TiffLayout s) {
    s.tileWidth = s.tileLength = 16;
    s.rowsPerStrip = 0;
    return s;
}

TiffLayout Separate(TiffLayout s) {
    s.planar = PLANARCONFIG_SEPARATE;
    return s;
}

TEST(TiffRead, UnsupportedFilesAreRefusedWithTheirCodes) {
    // Where the header is accepted, its type can follow from the bits of a whole pixel: two 8-bit
    // samples are expected as IMG_GREY16, four as IMG_UINT32 and two floats as IMG_DOUBLE. A
    // caller must not take such a type as a promise that the pixels can be read.
    const Refusal cases[] = {
        {"4 bits", Make(4, 1), ST_TIFF_BITS_NOT_SUPPORTED, ST_TIFF_BITS_NOT_SUPPORTED, 0},
        {"complex doubles", Make(64, 2, SAMPLEFORMAT_COMPLEXIEEEFP), ST_TIFF_BITS_NOT_SUPPORTED,
         ST_TIFF_BITS_NOT_SUPPORTED, 0},
        {"complex floats", Make(32, 1, SAMPLEFORMAT_COMPLEXIEEEFP), ST_TIFF_BITS_NOT_SUPPORTED,
         ST_TIFF_BITS_NOT_SUPPORTED, 0},
        {"complex integers", Make(32, 1, SAMPLEFORMAT_COMPLEXINT), ST_TIFF_BITS_NOT_SUPPORTED,
         ST_TIFF_BITS_NOT_SUPPORTED, 0},
        {"half floats", Make(16, 1, SAMPLEFORMAT_IEEEFP), ST_TIFF_BITS_NOT_SUPPORTED,
         ST_TIFF_BITS_NOT_SUPPORTED, 0},
        {"64 bits untyped", Make(64, 1), ST_TIFF_NO_SAMPLE_FORMAT, ST_TIFF_NO_SAMPLE_FORMAT, 0},
        {"64-bit integers", Make(64, 1, SAMPLEFORMAT_UINT), ST_TIFF_DOUBLE_NOT_FLOATING,
         ST_TIFF_DOUBLE_NOT_FLOATING, 0},
        {"12-bit grey", Make(12, 1), 0, ST_TIFF_GREY12_NOT_SUPPORTED, IMG_NONE},
        {"RGBA", Make(8, 4), 0, ST_TIFF_SAMPLES_NOT_SUPPORTED, IMG_UINT32},
        {"two 8-bit samples", Make(8, 2), 0, ST_TIFF_BITS_NOT_SUPPORTED, IMG_GREY16},
        {"two float samples", Make(32, 2, SAMPLEFORMAT_IEEEFP), 0, ST_TIFF_BITS_NOT_SUPPORTED,
         IMG_DOUBLE},
        {"RGB of 32 bits", Make(32, 3), 0, ST_TIFF_BITS_NOT_SUPPORTED, IMG_RGB24},
        {"RGB 36 bits in planes", Separate(Make(12, 3)), 0, ST_TIFF_PLANAR_NOT_SUPPORTED, IMG_RGB24},
        {"tiled 16-bit RGB", Tiled(Make(16, 3)), 0, ST_TIFF_TILE_BITS_NOT_SUPPORTED, IMG_RGB24},
        {"tiled complex", Tiled(Make(64, 2, SAMPLEFORMAT_IEEEFP)), 0, ST_TIFF_TILE_SAMPLES_NOT_SUPPORTED,
         IMG_COMPLEX},
        {"tiled 12-bit grey", Tiled(Make(12, 1)), 0, ST_TIFF_TILE_BITS_NOT_SUPPORTED, IMG_NONE},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("refused.tif");
        {
            TIFF* tif = TIFFOpen(path.c_str(), "w");
            ASSERT_NE(tif, nullptr);
            ozotest::SetTags(tif, c.layout);
            const size_t bytes = c.layout.tileWidth ? static_cast<size_t>(TIFFTileSize64(tif))
                                                  : static_cast<size_t>(TIFFStripSize64(tif));
            std::vector<uint8_t> zeros(bytes, 0);
            // With separate planes libtiff counts the strips of each plane, so the planar 36-bit
            // case has 3 * 2 = 6 of them to fill.
            const uint32_t n = c.layout.tileWidth ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
            const auto size = static_cast<tmsize_t>(zeros.size());
            for (uint32_t i = 0; i < n; ++i) {
                if (c.layout.tileWidth) TIFFWriteEncodedTile(tif, i, zeros.data(), size);
                else TIFFWriteEncodedStrip(tif, i, zeros.data(), size);
            }
            TIFFClose(tif);
        }
        OZO_TIFF header;
        EXPECT_EQ(header.ReadHeader(path, 0), c.headerStatus);
        if (c.headerStatus == 0) {
            EXPECT_EQ(header.format.typeCode, c.headerType);
        }
        // Room for 16 bytes a pixel, the widest layout in the table, so a reader that wrongly went
        // ahead would write into the buffer instead of past it. The 0xCD pattern makes such a
        // write visible.
        std::vector<uint8_t> big(8 * 4 * 16, 0xCD);
        // A fresh object checks that ReadPixels reaches the refusal without a header read first;
        // the header object then checks the usual order of calls on the same file.
        OZO_TIFF pixels;
        pixels.SetPixelBuffer(big.data());
        EXPECT_EQ(pixels.ReadPixels(path, 0), c.pixelStatus);
        // After a header that reads, the caller's buffer stays untouched by a refusal.
        if (c.headerStatus == 0) {
            header.SetPixelBuffer(big.data());
            EXPECT_EQ(header.ReadPixels(path, 0), c.pixelStatus);
            // The fresh object wrote to this same buffer, which is not refilled in between, so the
            // comparison would show a write by either of the two.
            EXPECT_EQ(big, std::vector<uint8_t>(big.size(), 0xCD));
        }
    }
}

// Kept apart from the table because it goes through Load, and so through OpenImageFile. One tile
// of 16 x 16 one-bit pixels, 32 bytes, holds the whole image.
TEST(TiffRead, TiledBinaryIsRefused) {
    TempDir dir;
    const std::string path = dir.File("tb.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TiffLayout s = Tiled(Make(1, 1));
    ozotest::SetTags(tif, s);
    std::vector<uint8_t> zeros(static_cast<size_t>(TIFFTileSize64(tif)), 0);
    TIFFWriteEncodedTile(tif, 0, zeros.data(), static_cast<tmsize_t>(zeros.size()));
    TIFFClose(tif);
    const auto l = Load(path);
    EXPECT_EQ(l.status, ST_TIFF_TILE_BITS_NOT_SUPPORTED);
}

}  // namespace
