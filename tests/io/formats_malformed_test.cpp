// Broken BMP, JPEG and text files: each must end in a status, none may crash or overrun a buffer
// (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "format_fixtures.h"
#include "io/bmp_file.h"
#include "io/image_formats.h"
#include "io/jpeg_file.h"
#include "io/text_image_file.h"
#include "tiff_fixtures.h"

using namespace OZOio;
using namespace OZOengine::status_codes;
using ozotest::BmpBytes;
using ozotest::TempDir;

namespace {

// 64u << 20 is 67,108,864 bytes. A header that declares more and is still accepted fails the test
// instead of making it allocate that much.
constexpr uint64_t kMostPixelBytes = 64u << 20;

// Header, then pixels into buffers of exactly the size the header gave; the first failure.
int ReadThrough(OZO_ImgFile& file, const std::string& path) {
    int status = file.ReadHeader(path, 0);
    if (status != 0) return status;
    // Pixels of fewer than 8 bits are given a whole byte each in the buffer, so 4 x 3 pixels need
    // 12 bytes at 1 bit as well as at 8, and 36 at 24 bits.
    const int bpp = file.format.bpp <= 8 ? 8 : file.format.bpp;
    // The cast comes first so that the whole product is worked out in 64 bits: 20000 x 20000 at 24
    // bits is 9,600,000,000 bits, too many for 32.
    const uint64_t bytes = static_cast<uint64_t>(file.width) * file.height * bpp / 8;
    // The failure is recorded here, so the test fails whatever the caller makes of the -1.
    if (bytes == 0 || bytes > kMostPixelBytes) {
        ADD_FAILURE() << "header accepted " << file.width << " x " << file.height;
        return -1;
    }
    // The vector must not be rounded up: a write one byte past the declared size has to leave the
    // allocation for AddressSanitizer to report it. The palette has one entry for each 8-bit
    // index, so a colour table copied beyond 256 entries is caught in the same way.
    std::vector<uint8_t> pixels(bytes);
    std::vector<RgbQuad> palette(256);
    file.SetPixelBuffer(pixels.data());
    file.palette = palette.data();
    return file.ReadPixels(path, 0);
}

// ------------------------------------------------------------------------------------------------
// BMP

BmpBytes GoodBmp() {
    // A width of 4 at 8 bits gives rows of 4 bytes, already the multiple of 4 that BMP asks for,
    // so the three rows are 12 bytes without padding. Cases that change the width, height or depth
    // leave these rows as they are unless they replace them too.
    BmpBytes b;
    b.width = 4;
    b.height = 3;
    b.bits = 8;
    b.table = ozotest::GreyTable(256);
    b.rows = std::vector<uint8_t>(12, 9);
    return b;
}

struct BmpCase {
    const char* name;
    // Applied to the layout before the bytes are built, so it alters what the header says; keep
    // cuts the built bytes afterwards.
    std::function<void(BmpBytes&)> change;
    // As 0 stands for the whole file, an empty file cannot be written as a case.
    size_t keep;  // bytes of the file kept; 0 for all
    int status;
};

TEST(MalformedBmp, EveryDamageGivesItsStatus) {
    // Measured first because some cuts count from the end: full - 1 takes one byte off the last
    // row, full - 12 takes all three rows.
    const size_t full = GoodBmp().Build().size();
    // The cuts and offsets sit on the borders of the format. The file header is 14 bytes and the
    // info header 40, so pixels can start at byte 54 at the earliest: offset 53 is one too low. A
    // cut at 14 leaves no info header, and one at 40 leaves 26 of its bytes.
    const BmpCase cases[] = {
        {"intact", [](BmpBytes&) {}, 0, 0},
        {"only the magic", [](BmpBytes&) {}, 2, ST_BMP_HEADER_UNREADABLE},
        {"file header only", [](BmpBytes&) {}, 14, ST_BMP_CANNOT_READ},
        {"info header cut", [](BmpBytes&) {}, 40, ST_BMP_CANNOT_READ},
        {"last row one byte short", [](BmpBytes&) {}, full - 1, ST_BMP_INCOMPLETE},
        {"rows missing", [](BmpBytes&) {}, full - 12, ST_BMP_INCOMPLETE},
        {"offset past the end", [](BmpBytes& b) { b.pixelOffset = 0xFFFFFFF0; }, 0, ST_BMP_INCOMPLETE},
        {"offset inside the info header", [](BmpBytes& b) { b.pixelOffset = 30; }, 0, ST_BMP_WRONG_FORMAT},
        {"offset before the info header ends", [](BmpBytes& b) { b.pixelOffset = 53; }, 0, ST_BMP_WRONG_FORMAT},
        {"huge width", [](BmpBytes& b) { b.width = 0x7FFFFFFF; }, 0, ST_BMP_INCOMPLETE},
        {"huge height", [](BmpBytes& b) { b.height = 0x7FFFFFFF; }, 0, ST_BMP_INCOMPLETE},
        {"huge width and height at 32 bits",
         [](BmpBytes& b) { b.width = b.height = 0x7FFFFFFF; b.bits = 32; }, 0, ST_BMP_INCOMPLETE},
        {"width 0", [](BmpBytes& b) { b.width = 0; }, 0, ST_BMP_WRONG_FORMAT},
        {"negative width", [](BmpBytes& b) { b.width = -4; }, 0, ST_BMP_WRONG_FORMAT},
        {"height 0", [](BmpBytes& b) { b.height = 0; }, 0, ST_BMP_WRONG_FORMAT},
        {"top-down rows", [](BmpBytes& b) { b.height = -3; }, 0, ST_BITMAP_FORMAT_NOT_SUPPORTED},
        {"most negative height", [](BmpBytes& b) { b.height = INT32_MIN; }, 0, ST_BITMAP_FORMAT_NOT_SUPPORTED},
        {"4 bits", [](BmpBytes& b) { b.bits = 4; }, 0, ST_BITMAP_FORMAT_NOT_SUPPORTED},
        {"16 bits", [](BmpBytes& b) { b.bits = 16; }, 0, ST_BITMAP_FORMAT_NOT_SUPPORTED},
        {"0 bits", [](BmpBytes& b) { b.bits = 0; }, 0, ST_BITMAP_FORMAT_NOT_SUPPORTED},
        {"RLE8", [](BmpBytes& b) { b.compression = 1; }, 0, ST_BITMAP_FORMAT_NOT_SUPPORTED},
        {"RLE4", [](BmpBytes& b) { b.compression = 2; }, 0, ST_BITMAP_FORMAT_NOT_SUPPORTED},
        {"embedded JPEG", [](BmpBytes& b) { b.compression = 4; }, 0, ST_BITMAP_FORMAT_NOT_SUPPORTED},
        {"bit fields at 8 bits", [](BmpBytes& b) { b.compression = 3; }, 0, ST_BITMAP_FORMAT_NOT_SUPPORTED},
        {"bit fields 5-6-5 at 32 bits",
         [](BmpBytes& b) { b.bits = 32; b.table.clear(); b.rows.assign(48, 1);
                           // The 48 bytes just assigned are complete rows for 4 x 3 pixels of 4
                           // bytes, so missing data cannot be the reason for the refusal; only the
                           // masks are unusual.
                           b.compression = 3; b.masks = {0xF800, 0x07E0, 0x001F}; }, 0, ST_BITMAP_FORMAT_NOT_SUPPORTED},
        {"bit fields without their masks",
         [](BmpBytes& b) { b.bits = 32; b.table.clear(); b.rows.clear(); b.compression = 3; }, 0,
         ST_BMP_CANNOT_READ},
        {"OS/2 core header", [](BmpBytes& b) { b.headerSize = 12; }, 0, ST_BITMAP_FORMAT_NOT_SUPPORTED},
        {"header of 20 bytes", [](BmpBytes& b) { b.headerSize = 20; }, 0, ST_BMP_WRONG_FORMAT},
        {"header larger than the file", [](BmpBytes& b) { b.headerSize = 0x7FFFFFFF; }, 0, ST_BMP_CANNOT_READ},
        {"124-byte header cut", [](BmpBytes& b) { b.headerSize = 124; }, 100, ST_BMP_CANNOT_READ},
        // Not damage: a count past the bit depth means the full table, a short table is used as is.
        {"colours used 1000", [](BmpBytes& b) { b.coloursUsed = 1000; }, 0, 0},
        {"table of 10 entries", [](BmpBytes& b) { b.table.resize(10); }, 0, 0},
        {"no room for a table", [](BmpBytes& b) { b.table.clear(); }, 0, ST_BMP_WRONG_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("bad.bmp");
        // Each case starts from a new layout, so the damage of one never carries over to the next.
        BmpBytes layout = GoodBmp();
        c.change(layout);
        auto bytes = layout.Build();
        // Cutting after the build leaves the header fields describing the complete file. The
        // 124-byte header case uses both means: the header claims 124 bytes and the file ends at
        // 100.
        if (c.keep) bytes.resize(c.keep);
        ozotest::WriteFile(path, bytes);
        OZO_BMPF file;
        EXPECT_EQ(ReadThrough(file, path), c.status);
        // Without a header read first, reading the pixels checks the same things.
        // Without a buffer to read into, no read is a success.
        OZO_BMPF bare;
        // The three cases with status 0 therefore expect ST_BMP_INCOMPLETE here, while a damaged
        // file must still report its own status and not the missing buffer.
        EXPECT_EQ(bare.ReadPixels(path, 0), c.status == 0 ? ST_BMP_INCOMPLETE : c.status);
        // Starting from -1 shows that the call really sets the status, also when it succeeds. No
        // pixel buffer is handed over on this route, so even rows that are cut short must be
        // noticed by the time the file is opened.
        int error = -1;
        const auto opened = OpenImageFile(path, &error, 0);
        EXPECT_EQ(error, c.status);
        EXPECT_EQ(opened != nullptr, c.status == 0);
    }
}

// ------------------------------------------------------------------------------------------------
// JPEG

std::vector<uint8_t> LibjpegFile(const ozotest::JpegSpec& spec) {
    TempDir dir;
    const std::string path = dir.File("made.jpg");
    std::vector<uint8_t> samples(static_cast<size_t>(spec.width) * spec.height * spec.components);
    // 31 and 251 have no common factor, so 251 samples in a row all differ (i = 9 gives 279 % 251
    // = 28). Such uneven content keeps the scan from shrinking to almost nothing, which leaves
    // something to cut.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 31 % 251);
    EXPECT_TRUE(ozotest::WriteJpeg(path, spec, samples));
    return ozotest::ReadFileBytes(path);
}

// Offset of the first marker with the given code, or 0.
size_t FindMarker(const std::vector<uint8_t>& b, uint8_t code) {
    // The search begins behind the two bytes of the start marker, so no match can be at offset 0
    // and that value is free to mean "not found".
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code) return i;
    return 0;
}

// Holds finished bytes and not a change to apply, because some cases are written from another
// JpegSpec while others patch or cut one good file.
struct JpegCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int status;
};

TEST(MalformedJpeg, EveryDamageGivesItsStatus) {
    const auto good = LibjpegFile({64, 48, 3, JCS_RGB});
    // 0xC0 is the frame header of a baseline JPEG and 0xDA the start of the scan; a progressive
    // file would carry 0xC2 and not be found here.
    const size_t sof = FindMarker(good, 0xC0);
    const size_t sos = FindMarker(good, 0xDA);
    // An offset of 0 must stop the test, or the patches and cuts below would hit the wrong bytes.
    ASSERT_GT(sof, 0u);
    ASSERT_GT(sos, 0u);
    auto withSize = [&](uint16_t w, uint16_t h) {
        auto b = good;
        // After the marker (2 bytes), the segment length (2) and the sample precision (1) come
        // height and width, each with the high byte first. withSize(65535, 48) thus writes 00 30
        // FF FF at sof + 5.
        b[sof + 5] = static_cast<uint8_t>(h >> 8);
        b[sof + 6] = static_cast<uint8_t>(h);
        b[sof + 7] = static_cast<uint8_t>(w >> 8);
        b[sof + 8] = static_cast<uint8_t>(w);
        return b;
    };
    // Keeps the first n bytes, and n must not exceed the size of the good file. cut(sof + 4) ends
    // behind the segment length, before the frame size; cut(sos) ends right before the scan
    // marker.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    // Two statuses are told apart: sound files with a number of components that is not taken give
    // ST_FILE_FORMAT_NOT_SUPPORTED, broken ones ST_JPEG_CANNOT_OPEN.
    const JpegCase cases[] = {
        {"intact", good, 0},
        {"four components (CMYK)", LibjpegFile({16, 8, 4, JCS_CMYK}), ST_FILE_FORMAT_NOT_SUPPORTED},
        {"two components", LibjpegFile({16, 8, 2, JCS_UNKNOWN}), ST_FILE_FORMAT_NOT_SUPPORTED},
        {"only the start marker", {0xFF, 0xD8}, ST_JPEG_CANNOT_OPEN},
        {"start marker and junk", {0xFF, 0xD8, 'j', 'u', 'n', 'k', 0, 1, 2, 3}, ST_JPEG_CANNOT_OPEN},
        {"cut inside the headers", cut(sof + 4), ST_JPEG_CANNOT_OPEN},
        {"cut before the scan", cut(sos), ST_JPEG_CANNOT_OPEN},
        {"width 0", withSize(0, 48), ST_JPEG_CANNOT_OPEN},
        {"height 0", withSize(64, 0), ST_JPEG_CANNOT_OPEN},
        {"width past libjpeg's limit", withSize(65535, 48), ST_JPEG_CANNOT_OPEN},
        // libjpeg would fill the rest of a scan cut short with grey rows: no sound image.
        {"cut inside the scan", cut(sos + (good.size() - sos) / 2), ST_JPEG_CANNOT_OPEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("bad.jpg");
        ozotest::WriteFile(path, c.bytes);
        OZO_JPEGF file;
        // Passes whether the header read or the pixel read finds the damage, as ReadThrough
        // returns the first failure of the two.
        EXPECT_EQ(ReadThrough(file, path), c.status);
        // Without a buffer to read into, no read is a success.
        OZO_JPEGF bare;
        // Only the intact file has status 0, so it alone gets its expected value replaced here.
        EXPECT_EQ(bare.ReadPixels(path, 0), c.status == 0 ? ST_JPEG_CANNOT_OPEN : c.status);
    }
}

// ------------------------------------------------------------------------------------------------
// Text

struct TextCase {
    const char* name;
    // A std::string and not a C string, because the binary junk holds a NUL and is built with its
    // length of 6. Its literal is split before "BM" since B would otherwise be read as another hex
    // digit of \x7F.
    std::string text;
    int status;
};

TEST(MalformedText, RaggedRowsAndShortFilesAreRefused) {
    // The first row sets the width and needs at least two numbers; each later row must match it.
    // Rows of 2, 3 and 1 numbers add up to 6, just like three rows of 2, so a check of the total
    // alone would let them through.
    const TextCase cases[] = {
        {"3 then 2", "1 2 3\n4 5\n", ST_TEXT_ROW_LENGTH_DIFFERS},
        // A longer row would have run past a buffer of width x height.
        {"2 then 4", "1 2\n3 4 5 6\n", ST_TEXT_ROW_LENGTH_DIFFERS},
        {"2, 3, 1: a multiple of the width in all", "1 2\n3 4 5\n6\n", ST_TEXT_ROW_LENGTH_DIFFERS},
        {"blank line inside", "1 2\n\n3 4\n", ST_TEXT_ROW_LENGTH_DIFFERS},
        {"line of blanks inside", "1 2\n \t\n3 4\n", ST_TEXT_ROW_LENGTH_DIFFERS},
        {"text line at the end", "1 2\n# end\n", ST_TEXT_ROW_LENGTH_DIFFERS},
        {"blank first line", "\n1 2\n", ST_TEXT_FIRST_ROW_TOO_SHORT},
        {"single number", "5\n", ST_TEXT_FIRST_ROW_TOO_SHORT},
        {"one number a line", "1\n2\n3\n", ST_TEXT_FIRST_ROW_TOO_SHORT},
        {"empty file", "", ST_TEXT_FIRST_ROW_TOO_SHORT},
        {"no numbers", "abc def\n", ST_TEXT_FIRST_ROW_TOO_SHORT},
        {"binary junk", std::string("\x01\xFF\x00\x7F" "BM", 6), ST_TEXT_FIRST_ROW_TOO_SHORT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The lower-case txt ending matters: text has no magic bytes, so OpenImageFile knows it by
        // the name. That holds for the empty file too, which must give the text status and not an
        // unknown type.
        const std::string path = dir.File("bad.txt");
        ozotest::WriteFile(path, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        OZO_TXTImF file;
        EXPECT_EQ(ReadThrough(file, path), c.status);
        int error = -1;
        // No case here is a sound file, so no object may come back for any of them.
        EXPECT_EQ(OpenImageFile(path, &error, 0), nullptr);
        EXPECT_EQ(error, c.status);
    }
}

}  // namespace
