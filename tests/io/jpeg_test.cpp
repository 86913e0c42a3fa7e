// JPEG files made by libjpeg itself and by Qt, and files the project writes read back by both.
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/core/raise_status.h"
#include "format_fixtures.h"
#include "io/image_formats.h"
#include "io/jpeg_file.h"
#include "tiff_fixtures.h"

using namespace OZOio;
using namespace OZOengine;
using ozotest::JpegSpec;
using ozotest::LoadImage;
using ozotest::TempDir;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Smooth content, so that JPEG's losses stay small.
std::vector<uint8_t> Gradient(int w, int h, int components) {
    // Samples run row by row with a pixel's components side by side. The 21 by 11 RGB image of the
    // write test peaks at 40 + 3 * 20 + 2 * 10 + 50 * 2 = 220, so nothing there wraps in the cast.
    std::vector<uint8_t> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                v.push_back(static_cast<uint8_t>(40 + 3 * x + 2 * y + 50 * c));
    return v;
}

// Interleaved samples to the planes the image holds.
std::vector<uint8_t> ToPlanes(const std::vector<uint8_t>& samples, size_t pixels) {
    // Made for three components. Component c of pixel i moves from 3 * i + c to c * pixels + i:
    // with the 65 pixels of a 13 by 5 image, the green of pixel 2 goes from index 7 to 67.
    std::vector<uint8_t> planes(3 * pixels);
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < 3; ++c) planes[c * pixels + i] = samples[3 * i + c];
    return planes;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Bytes differ by 255 at most, so starting from 1000 makes arrays of unequal length fail
    // whatever limit a test sets, while the loop stays within the shorter one.
    int most = a.size() == b.size() ? 0 : 1000;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

// The reader gives what libjpeg's own decoding of the file gives, sample for sample.
TEST(JpegRead, LibjpegFilesReadAsLibjpegDecodesThem) {
    struct Case {
        const char* name;
        JpegSpec spec;
        int type;
    };
    // Sides such as 17 by 9 or 13 by 5 are no multiples of 8, the side of a JPEG block, so the
    // blocks at the right and bottom edges are padded and the padding must not reach the image.
    const Case cases[] = {
        {"grey", {17, 9, 1, JCS_GRAYSCALE}, IMG_GREY8},
        {"colour", {17, 9, 3, JCS_RGB}, IMG_RGB24},
        {"colour stored as RGB", {13, 5, 3, JCS_RGB, JCS_RGB}, IMG_RGB24},
        {"progressive colour", {33, 21, 3, JCS_RGB, JCS_UNKNOWN, 80, true}, IMG_RGB24},
        {"progressive grey", {8, 40, 1, JCS_GRAYSCALE, JCS_UNKNOWN, 80, true}, IMG_GREY8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("in.jpg");
        ASSERT_TRUE(ozotest::WriteJpeg(path, c.spec, Gradient(c.spec.width, c.spec.height, c.spec.components)));
        // libjpeg decodes the very file the project reads below, so the compression loss is in
        // both results and the comparison can be exact.
        const auto reference = ozotest::ReadJpeg(path);
        ASSERT_TRUE(reference.ok);

        auto l = LoadImage(path);
        ASSERT_EQ(l.status, 0);
        EXPECT_NE(dynamic_cast<OZO_JPEGF*>(l.file.get()), nullptr);
        EXPECT_EQ(l.file->format.typeCode, c.type);
        EXPECT_EQ(l.file->width, c.spec.width);
        EXPECT_EQ(l.file->height, c.spec.height);
        EXPECT_EQ(l.file->pageCount, 1);
        const size_t pixels = static_cast<size_t>(c.spec.width) * c.spec.height;
        // A grey image is a single plane, so its samples are already in the image's order; three
        // components have to be sorted into planes first.
        EXPECT_EQ(l.pixels, c.spec.components == 1 ? reference.samples : ToPlanes(reference.samples, pixels));
    }
}

// Neither comparison goes back to the drawn pixels. The saved file is decoded by the project and
// by Qt, and the gap between the two decodings is measured, so the loss at quality 95 does not
// count and a limit of 3 levels is enough.
TEST(JpegRead, QtFilesReadCloseToQtsOwnReading) {
    TempDir dir;
    const int w = 24, h = 16;
    QImage colour(w, h, QImage::Format_RGB32);
    QImage grey(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            colour.setPixel(x, y, qRgb(20 + 8 * x, 30 + 9 * y, 200 - 4 * x));
            grey.setPixel(x, y, qRgb(10 + 5 * x + 3 * y, 0, 0));
        }
    const std::string colourPath = dir.File("colour.jpg");
    const std::string greyPath = dir.File("grey.jpg");
    ASSERT_TRUE(colour.save(Q(colourPath), "JPEG", 95));
    ASSERT_TRUE(grey.save(Q(greyPath), "JPEG", 95));

    auto c = LoadImage(colourPath);
    ASSERT_EQ(c.status, 0);
    ASSERT_EQ(c.file->format.typeCode, IMG_RGB24);
    const QImage qc(Q(colourPath));
    const size_t plane = w * h;
    int most = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = qc.pixel(x, y);
            // With 384 pixels a plane, pixel (1, 1) has i = 25: its red is at 25, its green at 409
            // and its blue at 793.
            const size_t i = y * w + x;
            most = std::max({most, std::abs(c.pixels[i] - qRed(p)), std::abs(c.pixels[plane + i] - qGreen(p)),
                             std::abs(c.pixels[2 * plane + i] - qBlue(p))});
        }
    EXPECT_LE(most, 3);

    auto g = LoadImage(greyPath);
    ASSERT_EQ(g.status, 0);
    ASSERT_EQ(g.file->format.typeCode, IMG_GREY8);
    const QImage qg(Q(greyPath));
    most = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) most = std::max(most, std::abs(g.pixels[y * w + x] - qGray(qg.pixel(x, y))));
    EXPECT_LE(most, 3);
}

TEST(JpegRead, EveryPageButTheFirstIsRefused) {
    TempDir dir;
    const std::string path = dir.File("page.jpg");
    ASSERT_TRUE(ozotest::WriteJpeg(path, {8, 8, 1, JCS_GRAYSCALE}, Gradient(8, 8, 1)));
    int error = 0;
    // Pages count from 0, so 1 asks for a second one. The refusal shows twice: no object comes
    // back, and the reason is left in error.
    EXPECT_EQ(OpenImageFile(path, &error, 1), nullptr);
    EXPECT_EQ(error, ST_JPEG_MULTIPAGE);
    OZO_JPEGF file;
    ASSERT_EQ(file.ReadHeader(path, 0), 0);
    std::vector<uint8_t> pixels(64, 0xEE);
    file.SetPixelBuffer(pixels.data());
    EXPECT_EQ(file.ReadPixels(path, 1), ST_JPEG_MULTIPAGE);
    EXPECT_EQ(pixels, std::vector<uint8_t>(64, 0xEE));
    // The refusal leaves the object usable: the same header and buffer serve the read of page 0.
    EXPECT_EQ(file.ReadPixels(path, 0), 0);
}

TEST(JpegRead, FileOfAnotherSizeThanTheBufferIsRefused) {
    TempDir dir;
    const std::string path = dir.File("other.jpg");
    ASSERT_TRUE(ozotest::WriteJpeg(path, {16, 16, 3, JCS_RGB}, Gradient(16, 16, 3)));
    // The buffer holds 192 bytes while the file decodes to 16 * 16 * 3 = 768, so a mismatch has to
    // be found before the first sample is stored, or the read would run past the end.
    std::vector<uint8_t> pixels(3 * 8 * 8, 0xEE);
    // No header is read here, so the file is measured against the size and type given to the
    // constructor: first a wrong size, then twice the right size with a wrong type.
    OZO_JPEGF small(8, 8, IMG_RGB24);
    small.SetPixelBuffer(pixels.data());
    EXPECT_EQ(small.ReadPixels(path, 0), ST_JPEG_CANNOT_OPEN);
    OZO_JPEGF grey(16, 16, IMG_GREY8);
    grey.SetPixelBuffer(pixels.data());
    EXPECT_EQ(grey.ReadPixels(path, 0), ST_JPEG_CANNOT_OPEN);
    OZO_JPEGF binary(16, 16, IMG_BINARY);
    binary.SetPixelBuffer(pixels.data());
    EXPECT_EQ(binary.ReadPixels(path, 0), ST_JPEG_CANNOT_OPEN);
    EXPECT_EQ(pixels, std::vector<uint8_t>(3 * 8 * 8, 0xEE));
}

TEST(JpegRead, MissingFileGives310) {
    TempDir dir;
    OZO_JPEGF file;
    EXPECT_EQ(file.ReadHeader(dir.File("none.jpg"), 0), ST_JPEG_CANNOT_OPEN);
    EXPECT_EQ(file.ReadPixels(dir.File("none.jpg"), 0), ST_JPEG_CANNOT_OPEN);
}

// ------------------------------------------------------------------------------------------------
// Writing

TEST(JpegWrite, GreyAndRgbImagesAreWrittenWithLibjpegDefaults) {
    const int w = 21, h = 11;
    const size_t pixels = w * h;
    for (const int type : {IMG_GREY8, IMG_RGB24}) {
        SCOPED_TRACE(type);
        TempDir dir;
        const bool rgb = type == IMG_RGB24;
        const auto samples = Gradient(w, h, rgb ? 3 : 1);
        // The image wants planes, but the decoded file comes back interleaved, so both orders are
        // kept: image goes to the writer, samples to the comparison.
        std::vector<uint8_t> image = rgb ? ToPlanes(samples, pixels) : samples;
        std::string name = dir.File("out");
        // The call changes name, adding .jpg. Write takes its path separately, so it has to be
        // given the changed name.
        auto file = CreateImageFileForWrite(FILE_JPEG, w, h, type, name);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(name, dir.File("out.jpg"));
        EXPECT_NE(dynamic_cast<OZO_JPEGF*>(file.get()), nullptr);
        file->SetPixelBuffer(image.data());
        ASSERT_EQ(file->Write(name), 0);

        const auto read = ozotest::ReadJpeg(name);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.width, w);
        EXPECT_EQ(read.height, h);
        EXPECT_EQ(read.components, rgb ? 3 : 1);
        EXPECT_EQ(read.space, rgb ? JCS_YCbCr : JCS_GRAYSCALE);
        EXPECT_EQ(read.quant0, ozotest::DefaultLuminanceTable());  // quality 75
        EXPECT_LE(MaxDifference(read.samples, samples), 6);

        if (rgb) {
            const QImage q(Q(name));
            ASSERT_FALSE(q.isNull());
            int most = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = y * w + x;
                    const QRgb p = q.pixel(x, y);
                    most = std::max({most, std::abs(image[i] - qRed(p)),
                                     std::abs(image[pixels + i] - qGreen(p)),
                                     std::abs(image[2 * pixels + i] - qBlue(p))});
                }
            EXPECT_LE(most, 8);
        }
    }
}

TEST(JpegWrite, OtherTypesAreRefused) {
    for (const int type : {IMG_BINARY, IMG_GREY16, IMG_UINT32, IMG_FLOAT, IMG_DOUBLE, IMG_COMPLEX, IMG_SPECTRUM}) {
        SCOPED_TRACE(type);
        TempDir dir;
        std::string name = dir.File("x");
        // The factory refuses by throwing, not by a null result, so reaching the line after the
        // call is the failure.
        try {
            CreateImageFileForWrite(FILE_JPEG, 4, 4, type, name);
            ADD_FAILURE() << "not refused";
        } catch (const OZOengine::RaisedStatus& raised) {
            EXPECT_EQ(raised.Status(), ST_FILE_FORMAT_NOT_SUPPORTED);
        }
        EXPECT_EQ(name, dir.File("x"));
        std::vector<uint8_t> pixels(4 * 4 * 16);
        // Building the object directly goes round the factory. The constructor takes the type, and
        // it is Write that refuses, before a file appears under the path.
        OZO_JPEGF file(4, 4, type);
        file.SetPixelBuffer(pixels.data());
        EXPECT_EQ(file.Write(dir.File("x.jpg")), ST_JPEG_GREY_OR_RGB_ONLY);
        EXPECT_FALSE(std::filesystem::exists(dir.File("x.jpg")));
    }
}

TEST(JpegWrite, UncreatableFileGives312) {
    TempDir dir;
    std::vector<uint8_t> pixels(16, 7);
    OZO_JPEGF file(4, 4, IMG_GREY8);
    file.SetPixelBuffer(pixels.data());
    EXPECT_EQ(file.Write(dir.File("no/such/dir/x.jpg")), ST_JPEG_CANNOT_CREATE);
}

}  // namespace
