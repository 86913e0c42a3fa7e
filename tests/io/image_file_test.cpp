/*
 * Follows an image file from its name to a usable object. Detection looks at the first bytes and
 * the name and leaves type, open flag and byte order on the object it is given; opening builds on
 * that, creating the class for the type and reading the header of the requested page. Creation for
 * writing chooses the class from a type code and extends the caller's file name. The base class is
 * also tested alone, for its defaults and for the typed pointer that a raw pixel buffer ends up
 * in.
 */
#include "io/image_formats.h"

#include <gtest/gtest.h>

#include <vector>

#include "io/tiff_file.h"
#include "tiff_fixtures.h"

using namespace OZOio;
using namespace OZOengine::status_codes;
using OZOengine::PixelFormat;
using ozotest::TempDir;

namespace {

struct DetectCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int expected;
    int opened;
    // 1 only for the TIFF that starts with MM; a BMP starting with MB stays 0.
    int bigEndian;
};

TEST(DetectImageFileType, DecidesOnTheFirstTwoBytesAndTheTxtEnding) {
    const DetectCase cases[] = {
        {"a.bmp", {'B', 'M', 0, 0}, FILE_BMP, 1, 0},
        {"a.bmp", {'M', 'B', 0, 0}, FILE_BMP, 1, 0},
        {"a.tif", {'I', 'I', 42, 0}, FILE_TIFF, 1, 0},
        {"a.tif", {'M', 'M', 0, 42}, FILE_TIFF, 1, 1},
        {"a.jpg", {0xFF, 0xD8, 0xFF}, FILE_JPEG, 1, 0},
        {"a.txt", {'I', 'I', 42, 0}, FILE_TIFF, 1, 0},  // content beats the name
        {"a.txt", {'1', ' ', '2'}, FILE_TEXT, 1, 0},
        {"a.TXT", {'1', ' ', '2'}, FILE_UNKNOWN, 0, 0},  // the ending is case-sensitive
        {"a.bmp", {'x', 'y', 'z'}, FILE_UNKNOWN, 0, 0},
        {"a.tif", {'I'}, FILE_UNKNOWN, 0, 0},            // one byte only
        {"e.tif", {}, FILE_UNKNOWN, 0, 0},
        {"tx", {'q', 'q'}, FILE_UNKNOWN, 0, 0},          // name too short to end in txt
    };
    // All cases share one directory and names recur, so WriteFile has to replace the old contents:
    // the one-byte a.tif comes after a four-byte one.
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        ozotest::WriteFile(path, c.bytes);
        // A new object for each case, so that flags set by an earlier detection cannot make a
        // later one pass.
        OZO_ImgFile file;
        EXPECT_EQ(DetectImageFileType(file, path), c.expected);
        EXPECT_EQ(file.detectedType, c.expected);
        EXPECT_EQ(file.opened, c.opened);
        EXPECT_EQ(file.bigEndian, c.bigEndian);
    }
}

TEST(DetectImageFileType, MissingOrUnnamedFileGives101) {
    TempDir dir;
    OZO_ImgFile file;
    // Set beforehand to show that a failed detection clears the flag and does not merely leave it
    // alone.
    file.opened = 1;
    EXPECT_EQ(DetectImageFileType(file, ""), FILE_CANNOT_OPEN);
    EXPECT_EQ(file.opened, 0);
    EXPECT_EQ(DetectImageFileType(file, dir.File("none.tif")), FILE_CANNOT_OPEN);
}

TEST(OZO_ImgFile, ConstructorTypesTheFormatAndBaseOperationsDoNothing) {
    OZO_ImgFile f(7, 5, OZOengine::IMG_DOUBLE);
    EXPECT_EQ(f.width, 7);
    EXPECT_EQ(f.originalWidth, 7);
    EXPECT_EQ(f.originalHeight, 5);
    EXPECT_EQ(f.format, PixelFormat::OfType(OZOengine::IMG_DOUBLE));
    EXPECT_EQ(f.pageCount, 1);
    EXPECT_EQ(f.paletteEntries, 0);
    EXPECT_EQ(f.palette, nullptr);
    // The base operations report success without touching a file, so "x" need not exist. A format
    // that does not override one of them therefore counts as having succeeded, and as having a
    // single page.
    EXPECT_EQ(f.ReadHeader("x", 0), 0);
    EXPECT_EQ(f.ReadPixels("x", 3), 0);
    EXPECT_EQ(f.Write("x"), 0);
    EXPECT_EQ(f.UnpackRows(), 0);
    EXPECT_EQ(f.PackRows(), 0);
    EXPECT_EQ(f.ImportPalette(), 0);
    EXPECT_EQ(f.ExportPalette(), 0);
    EXPECT_EQ(f.CountPages("x"), 1);

    // A type code without a format does not make the constructor fail; 0 bits per pixel is the
    // sign of it.
    OZO_ImgFile unknown(2, 2, 10);
    EXPECT_EQ(unknown.format.bpp, 0);
}

TEST(OZO_ImgFile, SetPixelBufferPicksTheBufferOfTheFormat) {
    // Only addresses are compared below and nothing is written through them, so the one block can
    // serve every format.
    std::vector<uint8_t> pixels(4 * 3 * 16);
    uint8_t* p = pixels.data();

    OZO_ImgFile rgb(4, 3, OZOengine::IMG_RGB24);
    rgb.SetPixelBuffer(p);
    EXPECT_EQ(rgb.redPlane, p);
    // The colours lie in separate planes one after another and not interleaved: 4 x 3 pixels take
    // 12 bytes a plane, so green starts at 12 and blue at 24.
    EXPECT_EQ(rgb.greenPlane, p + 12);
    EXPECT_EQ(rgb.bluePlane, p + 24);

    OZO_ImgFile bin(4, 3, OZOengine::IMG_BINARY);
    bin.SetPixelBuffer(p);
    EXPECT_EQ(bin.byteBuffer, p);
    OZO_ImgFile grey16(4, 3, OZOengine::IMG_GREY16);
    grey16.SetPixelBuffer(p);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(grey16.wordBuffer), p);
    EXPECT_EQ(grey16.byteBuffer, nullptr);
    OZO_ImgFile u32(4, 3, OZOengine::IMG_UINT32);
    u32.SetPixelBuffer(p);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(u32.intBuffer), p);
    // Both this format and the float one use 4 bytes a pixel, so the pointer has to be chosen by
    // type and not by size. The other pointer must stay null.
    EXPECT_EQ(u32.floatBuffer, nullptr);
    OZO_ImgFile f32(4, 3, OZOengine::IMG_FLOAT);
    f32.SetPixelBuffer(p);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(f32.floatBuffer), p);
    EXPECT_EQ(f32.intBuffer, nullptr);
    OZO_ImgFile f64(4, 3, OZOengine::IMG_DOUBLE);
    f64.SetPixelBuffer(p);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(f64.doubleBuffer), p);
    OZO_ImgFile spectrum(4, 3, OZOengine::IMG_SPECTRUM);
    spectrum.SetPixelBuffer(p);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(spectrum.complexBuffer), p);
    // Type 0 has no buffer of its own, so the address is dropped and the pointers stay null.
    OZO_ImgFile none(4, 3, 0);
    none.SetPixelBuffer(p);
    EXPECT_EQ(none.byteBuffer, nullptr);
    EXPECT_EQ(none.redPlane, nullptr);
}

TEST(CreateImageFileForWrite, TiffAppendsTheExtensionWhateverTheNameEndsWith) {
    // The name is passed by reference and comes back changed, so the caller must use it, not the
    // original, as the path to write to.
    std::string name = "dir/picture.tif";
    auto file = CreateImageFileForWrite(FILE_TIFF, 5, 6, OZOengine::IMG_FLOAT, name);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(name, "dir/picture.tif.tif");
    EXPECT_NE(dynamic_cast<OZO_TIFF*>(file.get()), nullptr);
    EXPECT_EQ(file->width, 5);
    EXPECT_EQ(file->height, 6);
    EXPECT_EQ(file->format, PixelFormat::OfType(OZOengine::IMG_FLOAT));

    // A type code that gives no object must leave the name as it was.
    std::string other = "x";
    EXPECT_EQ(CreateImageFileForWrite(5, 5, 6, OZOengine::IMG_GREY8, other), nullptr);
    EXPECT_EQ(other, "x");
}

TEST(OpenImageFile, ReadsTheHeaderOfATiffAndCountsItsPages) {
    TempDir dir;
    const std::string path = dir.File("pages.tif");
    ozotest::TiffLayout a;
    a.width = 3;
    a.height = 2;
    ozotest::TiffLayout b = a;
    b.width = 5;
    // At 16 bits, 5 x 2 pixels take the 20 bytes written below; the first page has 3 x 2 pixels in
    // 6 bytes. The pages differ in width and depth so that the checks can tell which one was read.
    b.bitsPerSample = 16;
    // The b in the mode makes libtiff write big-endian, whatever the machine, which is what the
    // bigEndian check relies on.
    TIFF* tif = TIFFOpen(path.c_str(), "wb");
    ASSERT_NE(tif, nullptr);
    ozotest::WriteDirectory(tif, a, std::vector<uint8_t>(6));
    // Ends the first page, so that the tags set next belong to a second one.
    TIFFWriteDirectory(tif);
    ozotest::WriteDirectory(tif, b, std::vector<uint8_t>(20));
    TIFFClose(tif);

    int error = -1;
    // Pages count from 0, so 1 asks for the second page, 5 pixels wide.
    auto file = OpenImageFile(path, &error, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_NE(dynamic_cast<OZO_TIFF*>(file.get()), nullptr);
    EXPECT_EQ(file->bigEndian, 1);
    EXPECT_EQ(file->pageCount, 2);
    EXPECT_EQ(file->CountPages(), 2);
    EXPECT_EQ(file->width, 5);
    EXPECT_EQ(file->height, 2);
    EXPECT_EQ(file->format.typeCode, OZOengine::IMG_GREY16);

    // A missing page deletes the object and reports the header's status.
    error = 0;
    EXPECT_EQ(OpenImageFile(path, &error, 3), nullptr);
    EXPECT_EQ(error, ST_TIFF_CANNOT_READ);
}

TEST(OpenImageFile, UnknownAndMissingFilesGiveNoObject) {
    TempDir dir;
    const std::string junk = dir.File("junk.dat");
    ozotest::WriteFile(junk, {'x', 'y', 'z'});
    int error = 0;
    EXPECT_EQ(OpenImageFile(junk, &error, 0), nullptr);
    // When no type is found, the error is the detection result itself; once a type is known, it is
    // the status of the header read, as with the missing page above.
    EXPECT_EQ(error, FILE_UNKNOWN);
    EXPECT_EQ(OpenImageFile(dir.File("missing.tif"), &error, 0), nullptr);
    EXPECT_EQ(error, FILE_CANNOT_OPEN);
    EXPECT_EQ(OpenImageFile("", &error, 0), nullptr);
    EXPECT_EQ(error, FILE_CANNOT_OPEN);
}

}  // namespace
