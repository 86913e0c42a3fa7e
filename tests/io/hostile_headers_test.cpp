// Headers that declare far more pixels than their files can hold are refused by the header read,
// before the caller allocates the pixels; files that are small because they compress well are not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format_fixtures.h"
#include "io/bmp_file.h"
#include "io/image_formats.h"
#include "io/jpeg_file.h"
#include "tiff_fixtures.h"

using namespace OZOio;
using namespace OZOengine::status_codes;
using ozotest::TempDir;

namespace {

std::vector<uint8_t> MadeJpeg(ozotest::JpegSpec spec, bool flat) {
    TempDir dir;
    const std::string path = dir.File("made.jpg");
    std::vector<uint8_t> samples(static_cast<size_t>(spec.width) * spec.height * spec.components, 128);
    if (!flat)
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 37 % 251);
    EXPECT_TRUE(ozotest::WriteJpeg(path, spec, samples));
    return ozotest::ReadFileBytes(path);
}

// The same file with the frame header's size changed.
std::vector<uint8_t> DeclaringSize(std::vector<uint8_t> b, uint16_t width, uint16_t height) {
    for (size_t i = 2; i + 8 < b.size(); ++i) {
        const uint8_t m = b[i + 1];
        // Start of frame: C0 to CF but for C4 (Huffman tables), C8 (reserved) and CC (arithmetic tables).
        if (b[i] == 0xFF && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            b[i + 5] = static_cast<uint8_t>(height >> 8);
            b[i + 6] = static_cast<uint8_t>(height);
            b[i + 7] = static_cast<uint8_t>(width >> 8);
            b[i + 8] = static_cast<uint8_t>(width);
            return b;
        }
    }
    ADD_FAILURE() << "no frame header";
    return b;
}

std::vector<uint8_t> BmpDeclaring(int32_t width, int32_t height, uint16_t bits) {
    ozotest::BmpBytes b;
    b.width = width;
    b.height = height;
    b.bits = bits;
    if (bits <= 8) b.table = ozotest::GreyTable(1 << bits);
    b.rows = std::vector<uint8_t>(256, 7);
    return b.Build();
}

struct HostileCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int status;  // of the header read; 0 for a file that must be read whole
};

TEST(HostileHeaders, DeclaredSizesTheFileCannotHoldAreRefusedByTheHeader) {
    const auto grey = MadeJpeg({16, 16, 1, JCS_GRAYSCALE}, false);
    const auto colour = MadeJpeg({16, 16, 3, JCS_RGB}, false);  // 2 x 2 subsampled chroma
    ozotest::JpegSpec progressive{16, 16, 3, JCS_RGB};
    progressive.progressive = true;
    ozotest::JpegSpec arithmetic{1024, 1024, 1, JCS_GRAYSCALE};
    arithmetic.arithmetic = true;
    const HostileCase cases[] = {
        {"JPEG grey 65500 x 65500", DeclaringSize(grey, 65500, 65500), ST_JPEG_CANNOT_OPEN},
        {"JPEG colour 65500 x 65500", DeclaringSize(colour, 65500, 65500), ST_JPEG_CANNOT_OPEN},
        {"JPEG progressive 65500 x 65500", DeclaringSize(MadeJpeg(progressive, false), 65500, 65500),
         ST_JPEG_CANNOT_OPEN},
        {"JPEG grey 4000 x 4000", DeclaringSize(grey, 4000, 4000), ST_JPEG_CANNOT_OPEN},
        {"JPEG grey 65500 x 16", DeclaringSize(grey, 65500, 16), ST_JPEG_CANNOT_OPEN},
        // A flat image is small, but not smaller than a bit a block.
        {"JPEG flat 2048 x 2048", MadeJpeg({2048, 2048, 1, JCS_GRAYSCALE}, true), 0},
        // Arithmetic coding needs next to nothing for a flat image: no bound on its size.
        {"JPEG arithmetic flat 1024 x 1024", MadeJpeg(arithmetic, true), 0},
        {"BMP 8-bit 65500 x 65500", BmpDeclaring(65500, 65500, 8), ST_BMP_INCOMPLETE},
        {"BMP 24-bit 40000 x 40000", BmpDeclaring(40000, 40000, 24), ST_BMP_INCOMPLETE},
        {"BMP 1-bit 65500 x 65500", BmpDeclaring(65500, 65500, 1), ST_BMP_INCOMPLETE},
        {"BMP 32-bit 2^31-1 x 2", BmpDeclaring(INT32_MAX, 2, 32), ST_BMP_INCOMPLETE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.status != 0) {
            EXPECT_LT(c.bytes.size(), 4096u);
        }
        TempDir dir;
        const bool jpeg = c.bytes[0] == 0xFF;
        const std::string path = dir.File(jpeg ? "hostile.jpg" : "hostile.bmp");
        ozotest::WriteFile(path, c.bytes);
        int status = -1;
        const auto file = OpenImageFile(path, &status, 0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(file == nullptr, c.status != 0);
        if (c.status == 0) {
            EXPECT_EQ(ozotest::LoadImage(path).status, 0);
        }
    }
}

}  // namespace
