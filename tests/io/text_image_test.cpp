// Text images: the pixel type chosen from the numbers, the exact bytes written, the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "format_fixtures.h"
#include "io/image_formats.h"
#include "io/text_image_file.h"
#include "tiff_fixtures.h"

using namespace OZOio;
using namespace OZOengine;
using ozotest::LoadImage;
using ozotest::TempDir;

namespace {

void WriteText(const std::string& path, const std::string& text) {
    ozotest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string ReadText(const std::string& path) {
    const auto b = ozotest::ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

template <typename T>
std::vector<T> As(const std::vector<uint8_t>& bytes) {
    // Bytes that do not fill a whole T at the end are dropped: 7 bytes read as uint16_t give 3
    // values. The copy avoids reading the byte buffer through a pointer of another type.
    std::vector<T> v(bytes.size() / sizeof(T));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
    return v;
}

// Switches the process to a locale with a decimal comma while it lives, when the system has one.
class CommaLocale {
public:
    CommaLocale() {
        // A null name only asks for the current locale. The answer is copied into a string at
        // once, because the later setlocale calls may overwrite the buffer it points to.
        const char* was = std::setlocale(LC_ALL, nullptr);
        previous_ = was ? was : "C";
        // The first installed locale wins. A name the system lacks leaves the locale as it was, so
        // with none of them active_ stays false and the tests skip themselves.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name)) {
                active_ = true;
                break;
            }
        }
    }
    // The locale belongs to the whole process, so without this the tests that run later would
    // inherit the decimal comma.
    ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

// What a text should be read as. The values are listed row by row as doubles, whatever the pixel
// type, since a double holds each 8, 16 and 32-bit integer and each float exactly.
struct TypeCase {
    const char* text;
    int type;
    int width;
    int height;
    std::vector<double> values;
};

// The text comes as an argument of its own and c.text is not used, so that texts of several
// megabytes can be built at run time. A failed ASSERT here leaves this function only; the caller
// goes on with its next case.
void ExpectTextImage(const std::string& text, const TypeCase& c) {
    TempDir dir;
    const std::string path = dir.File("image.txt");
    WriteText(path, text);
    auto l = LoadImage(path);
    ASSERT_EQ(l.status, 0);
    EXPECT_NE(dynamic_cast<OZO_TXTImF*>(l.file.get()), nullptr);
    EXPECT_EQ(l.file->format.typeCode, c.type);
    EXPECT_EQ(l.file->width, c.width);
    EXPECT_EQ(l.file->height, c.height);
    std::vector<double> got;
    // The raw pixel bytes are read in the type the case expects and widened to double, so one
    // comparison serves all types.
    switch (c.type) {
    case IMG_GREY8: got.assign(l.pixels.begin(), l.pixels.end()); break;
    case IMG_GREY16: for (auto v : As<uint16_t>(l.pixels)) got.push_back(v); break;
    case IMG_UINT32: for (auto v : As<uint32_t>(l.pixels)) got.push_back(v); break;
    case IMG_FLOAT: for (auto v : As<float>(l.pixels)) got.push_back(v); break;
    default: got = As<double>(l.pixels); break;
    }
    // A float image holds the nearest float, not the number in the text, so the expected values
    // are rounded the same way: 0.1 in a text would otherwise differ from the pixel.
    std::vector<double> expected = c.values;
    if (c.type == IMG_FLOAT)
        for (auto& v : expected) v = static_cast<float>(v);
    EXPECT_EQ(got, expected);
}

// The pixel type follows from the numbers: integers by their range; a minus sign or a decimal
// point anywhere makes a float, a lower-case e a double.
TEST(TextRead, PixelTypeIsChosenFromTheNumbers) {
    // One number decides for the whole image, and the limits are tried from both sides: 255 and
    // 256, 65535 and 65536, 4294967295 and 4294967296. The 39-digit number is the largest finite
    // float written out; it already makes a double, without any e in the text.
    const TypeCase cases[] = {
        {"0 128 255\n1 2 3\n", IMG_GREY8, 3, 2, {0, 128, 255, 1, 2, 3}},
        {"0 128 256\n1 2 3\n", IMG_GREY16, 3, 2, {0, 128, 256, 1, 2, 3}},
        {"0 128 255\n1 2 65535\n", IMG_GREY16, 3, 2, {0, 128, 255, 1, 2, 65535}},
        {"0 65536\n", IMG_UINT32, 2, 1, {0, 65536}},
        {"4294967295 1\n", IMG_UINT32, 2, 1, {4294967295.0, 1}},
        {"4294967296 1\n", IMG_FLOAT, 2, 1, {4294967296.0, 1}},
        {"0 128 255\n-1 2 3\n", IMG_FLOAT, 3, 2, {0, 128, 255, -1, 2, 3}},
        {"0 128 255\n1 0.5 3\n", IMG_FLOAT, 3, 2, {0, 128, 255, 1, 0.5, 3}},
        {"0 128 255\n1 1.5e3 3\n", IMG_DOUBLE, 3, 2, {0, 128, 255, 1, 1500, 3}},
        // Only a lower-case e marks a double: 1E3 is the integer 1000.
        {"1E3 2\n", IMG_GREY16, 2, 1, {1000, 2}},
        {"-1.5 3.4e38\n", IMG_DOUBLE, 2, 1, {-1.5, 3.4e38}},
        {"-340282346638528860000000000000000000000 0\n", IMG_DOUBLE, 2, 1, {-3.4028234663852886e38, 0}},
        {"0.5 340282346638528860000000000000000000000\n", IMG_DOUBLE, 2, 1, {0.5, 3.4028234663852886e38}},
        // An integer past the float range stays finite as a double.
        {"1000000000000000000000000000000000000000 0\n", IMG_DOUBLE, 2, 1, {1e39, 0}},
        // Reading a line stops at the first text that is no number.
        {"1 2 x 7\n3 4\n", IMG_GREY8, 2, 2, {1, 2, 3, 4}},
        {"1\t2\r\n3   4\r\n", IMG_GREY8, 2, 2, {1, 2, 3, 4}},
        {"1 2\n3 4", IMG_GREY8, 2, 2, {1, 2, 3, 4}},
        // Blank lines at the end do not count as rows.
        {"1 2\n3 4\n\n  \n\r\n", IMG_GREY8, 2, 2, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectTextImage(c.text, c);
    }
}

// A run with no blank longer than the reader's 1 MB piece is never held whole: it ends its line's
// numbers (a number that long is taken for text) while its marks still count.
TEST(TextRead, RunsLongerThanAPieceEndTheirLine) {
    const std::string mb3(size_t(3) << 20, 'x');
    const std::string zeros(size_t(3) << 20, '0');
    std::string minusInside = mb3;
    // The minus lies well beyond the first piece of the run. It is part of no number, so the four
    // values stay 1 2 3 4, but it still turns the image into floats.
    minusInside[size_t(2) << 20] = '-';
    // The short number 12 counts although text follows it directly, while the 3 MB number does
    // not. In both cases what stands after the run on the same line is lost, the 9 and the 6.
    const struct {
        const char* name;
        std::string text;
        TypeCase expected;
    } cases[] = {
        {"text run", "1 2 " + mb3 + "\n3 4\n", {"", IMG_GREY8, 2, 2, {1, 2, 3, 4}}},
        {"a number then text", "8 12" + mb3 + " 9\n3 4\n", {"", IMG_GREY8, 2, 2, {8, 12, 3, 4}}},
        {"a 3 MB number", "5 4 " + zeros + "7 6\n3 2\n", {"", IMG_GREY8, 2, 2, {5, 4, 3, 2}}},
        {"a minus 2 MB into the run", "1 2 " + minusInside + "\n3 4\n", {"", IMG_FLOAT, 2, 2, {1, 2, 3, 4}}},
        {"a run at the end", "1 2\n3 4 " + mb3, {"", IMG_GREY8, 2, 2, {1, 2, 3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectTextImage(c.text, c.expected);
    }
}

TEST(TextRead, OnlyDecimalNumbersAreRead) {
    // A line is read as a C-locale stream reads numbers: the first text that is no decimal number
    // (hex, nan, inf, a dangling exponent, a number beyond the double range) ends it.
    struct Case {
        const char* text;
        int status;
        std::vector<double> values;
    };
    // In "1 nan 3" a single number stands before the nan, and the text is refused all the same; "1
    // 2 3e" keeps its two numbers and is read. The last case shows the accepted forms: a plus
    // sign, no digit before or after the point, and a negative zero.
    const Case cases[] = {
        {"1 nan 3\n", 402, {}},
        {"0x10 0x20\n", 402, {}},
        {"1e400 2\n", 402, {}},
        {"inf 2\n", 402, {}},
        {"1 2 3e\n", 0, {1, 2}},
        {"+4 .5e1 7. -0\n", 0, {4, 5, 7, -0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        const std::string path = dir.File("n.txt");
        WriteText(path, c.text);
        auto l = LoadImage(path);
        ASSERT_EQ(l.status, c.status);
        if (c.status != 0) continue;
        // The width is the count of numbers taken from the line, which is what tells where reading
        // stopped. The values themselves are not compared.
        ASSERT_EQ(l.file->width, int(c.values.size()));
    }
}

TEST(TextRead, MinimumAndMaximumAreThoseOfTheValues) {
    TempDir dir;
    const std::string path = dir.File("range.txt");
    WriteText(path, "5 -2.5\n7 3\n");
    OZO_TXTImF file;
    // Before a header is read the range is empty, with the minimum above the maximum, so that the
    // first number can replace both.
    EXPECT_EQ(file.minimum, 1.7976931348623157e308);
    EXPECT_EQ(file.maximum, -1.7976931348623158e307);
    ASSERT_EQ(file.ReadHeader(path, 0), 0);
    // Both ends are known after the header alone. The 7 stands in the second row, so ReadHeader
    // has gone through the numbers of all rows by then.
    EXPECT_EQ(file.minimum, -2.5);
    EXPECT_EQ(file.maximum, 7);
    // The minus sign and the point make this a float image, so the buffer has to hold four floats.
    std::vector<float> pixels(4);
    file.SetPixelBuffer(pixels.data());
    ASSERT_EQ(file.ReadPixels(path, 0), 0);
    EXPECT_EQ(pixels, (std::vector<float>{5, -2.5f, 7, 3}));
    // A second file read by the same object starts afresh.
    WriteText(path, "10 20\n");
    ASSERT_EQ(file.ReadHeader(path, 0), 0);
    // Without a fresh start the -2.5 of the first text would still be the minimum, and the type
    // would still be float.
    EXPECT_EQ(file.minimum, 10);
    EXPECT_EQ(file.maximum, 20);
    EXPECT_EQ(file.format.typeCode, IMG_GREY8);
}

TEST(TextRead, NumbersAreReadInTheCLocale) {
    // Has to live until the image is loaded. Reading by the process locale would stop at the point
    // and take 0.5 for 0.
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
    TempDir dir;
    const std::string path = dir.File("point.txt");
    WriteText(path, "0.5 1.25\n");
    auto l = LoadImage(path);
    ASSERT_EQ(l.status, 0);
    ASSERT_EQ(l.file->format.typeCode, IMG_FLOAT);
    EXPECT_EQ(As<float>(l.pixels), (std::vector<float>{0.5f, 1.25f}));
}

TEST(TextRead, PagesAndMissingValues) {
    TempDir dir;
    const std::string path = dir.File("page.txt");
    WriteText(path, "1 2\n");
    int error = 0;
    EXPECT_EQ(OpenImageFile(path, &error, 1), nullptr);
    EXPECT_EQ(error, ST_TEXT_MULTIPAGE);
    OZO_TXTImF file;
    EXPECT_EQ(file.ReadHeader(dir.File("none.txt"), 0), ST_TEXT_CANNOT_OPEN);
    EXPECT_EQ(file.ReadPixels(path, 0), ST_TEXT_UNREADABLE);  // no header read
    ASSERT_EQ(file.ReadHeader(path, 0), 0);
    std::vector<uint8_t> pixels(2, 0xEE);
    file.SetPixelBuffer(pixels.data());
    // Asking for a wrong page does not use up the header: the read of page 0 that follows still
    // succeeds.
    EXPECT_EQ(file.ReadPixels(path, 1), ST_TEXT_MULTIPAGE);
    ASSERT_EQ(file.ReadPixels(path, 0), 0);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(file.ReadPixels(path, 0), ST_TEXT_UNREADABLE);  // one read of the pixels per header
}

// ------------------------------------------------------------------------------------------------
// Writing

struct WriteCase {
    const char* name;
    int type;
    int width;
    int height;
    std::vector<uint8_t> pixels;  // as the image holds them
    const char* text;
};

template <typename T>
std::vector<uint8_t> Raw(std::initializer_list<T> values) {
    // The element type has to be named at the call, as in Raw<uint16_t>, because plain literals
    // would be deduced as int and give pixels of the wrong width.
    return ozotest::Bytes(std::vector<T>(values));
}

TEST(TextWrite, LayoutIsExactByteForByte) {
    const float inf = std::numeric_limits<float>::infinity();
    // A space follows each number, the last of a row included, before the line ends. RGB pixels
    // lie in planes, so {1, 2, 30, 40, 255, 0} is red 1 2, green 30 40, blue 255 0 and is written
    // pixel by pixel as 1 30 255 2 40 0. Floats take an exponent only where six digits call for
    // one, doubles in each number.
    const WriteCase cases[] = {
        {"8-bit", IMG_GREY8, 2, 2, {1, 2, 3, 4}, "1 2 \n3 4 \n"},
        {"16-bit", IMG_GREY16, 3, 1, Raw<uint16_t>({0, 256, 65535}), "0 256 65535 \n"},
        {"RGB: three numbers a pixel", IMG_RGB24, 2, 1, {1, 2, 30, 40, 255, 0}, "1 30 255 2 40 0 \n"},
        {"32-bit", IMG_UINT32, 2, 2, Raw<uint32_t>({0, 4294967295u, 7, 65536}),
         "0 4294967295 \n7 65536 \n"},
        {"float: six significant digits", IMG_FLOAT, 4, 2,
         Raw<float>({0.1f, 1234567.0f, 1e-7f, -2.5f, 100000.0f, 123456.7f, 0.0f, -0.000123456f}),
         "0.1 1.23457e+06 1e-07 -2.5 \n100000 123457 0 -0.000123456 \n"},
        {"float: non-finite", IMG_FLOAT, 3, 1,
         Raw<float>({inf, -inf, std::numeric_limits<float>::quiet_NaN()}), "inf -inf nan \n"},
        {"double: 15 digits after the point", IMG_DOUBLE, 3, 1, Raw<double>({1500, -0.1, 1e-300}),
         "1.500000000000000e+03 -1.000000000000000e-01 1.000000000000000e-300 \n"},
        {"double: row of one", IMG_DOUBLE, 1, 2, Raw<double>({0, 2}),
         "0.000000000000000e+00 \n2.000000000000000e+00 \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string name = dir.File("out");
        auto file = CreateImageFileForWrite(FILE_TEXT, c.width, c.height, c.type, name);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(name, dir.File("out.txt"));
        // The cases are const, but the file object is given a pointer it could write through, so
        // it gets a copy.
        std::vector<uint8_t> pixels = c.pixels;
        file->SetPixelBuffer(pixels.data());
        ASSERT_EQ(file->Write(name), 0);
        EXPECT_EQ(ReadText(name), c.text);
    }
}

TEST(TextWrite, NumbersAreWrittenInTheCLocale) {
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
    TempDir dir;
    std::vector<float> f = {0.5f, 1.25f};
    OZO_TXTImF floats(2, 1, IMG_FLOAT);
    floats.SetPixelBuffer(f.data());
    ASSERT_EQ(floats.Write(dir.File("f.txt")), 0);
    EXPECT_EQ(ReadText(dir.File("f.txt")), "0.5 1.25 \n");
    // Doubles are written in another layout than floats, so their decimal point is checked
    // separately.
    std::vector<double> d = {0.5};
    OZO_TXTImF doubles(1, 1, IMG_DOUBLE);
    doubles.SetPixelBuffer(d.data());
    ASSERT_EQ(doubles.Write(dir.File("d.txt")), 0);
    EXPECT_EQ(ReadText(dir.File("d.txt")), "5.000000000000000e-01 \n");
}

// Types without a text form are refused before the file is touched.
TEST(TextWrite, BinaryAndComplexImagesAreRefusedAndLeaveTheFileAlone) {
    for (const int type : {IMG_BINARY, IMG_COMPLEX, IMG_SPECTRUM}) {
        SCOPED_TRACE(type);
        TempDir dir;
        std::string name = dir.File("keep");
        // For text files the factory accepts these types and returns an object; the refusal comes
        // from Write, as a status.
        auto file = CreateImageFileForWrite(FILE_TEXT, 2, 2, type, name);
        ASSERT_NE(file, nullptr);
        // The old content is put in place after the object is made and before Write. Had Write
        // opened the file before looking at the type, the text would be gone.
        WriteText(name, "1 2\n3 4\n");
        std::vector<uint8_t> pixels(2 * 2 * 16, 1);
        file->SetPixelBuffer(pixels.data());
        EXPECT_EQ(file->Write(name), ST_FILE_FORMAT_NOT_SUPPORTED);
        EXPECT_EQ(ReadText(name), "1 2\n3 4\n");
    }
    TempDir dir;
    std::vector<uint8_t> pixels(4, 1);
    OZO_TXTImF file(2, 2, IMG_GREY8);
    file.SetPixelBuffer(pixels.data());
    // Here the type is fine and the folder is missing, which gives a status of its own.
    EXPECT_EQ(file.Write(dir.File("no/such/dir/x.txt")), ST_TEXT_WRITE_FAILED);
}

// Integer images come back as they were written; an RGB image as an 8-bit image three times as wide.
TEST(TextWrite, WrittenImagesReadBack) {
    struct Case {
        int type;
        std::vector<uint8_t> pixels;
        int readType;
        int readWidth;
    };
    // Each integer image holds a value that needs its type, such as 65535 or 4294967295; a 16-bit
    // image with nothing above 255 would come back as 8-bit. Floats are left out because six
    // digits do not restore them, and an exponent such as 1.23457e+06 would be read as a double.
    const Case cases[] = {
        {IMG_GREY8, {0, 255, 7, 9, 1, 2}, IMG_GREY8, 3},
        {IMG_GREY16, Raw<uint16_t>({0, 65535, 300, 1, 2, 3}), IMG_GREY16, 3},
        {IMG_UINT32, Raw<uint32_t>({4294967295u, 0, 70000, 1, 2, 3}), IMG_UINT32, 3},
        {IMG_RGB24, std::vector<uint8_t>(18, 5), IMG_GREY8, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TempDir dir;
        std::vector<uint8_t> pixels = c.pixels;
        OZO_TXTImF out(3, 2, c.type);
        out.SetPixelBuffer(pixels.data());
        ASSERT_EQ(out.Write(dir.File("r.txt")), 0);
        auto l = LoadImage(dir.File("r.txt"));
        ASSERT_EQ(l.status, 0);
        EXPECT_EQ(l.file->format.typeCode, c.readType);
        EXPECT_EQ(l.file->width, c.readWidth);
        EXPECT_EQ(l.file->height, 2);
        // The RGB image holds planes and the text holds three numbers a pixel, so the two byte
        // orders are not compared; type and size are: 3 pixels of 3 numbers give a width of 9.
        if (c.type != IMG_RGB24) {
            EXPECT_EQ(l.pixels, c.pixels);
        }
    }
}

}  // namespace
