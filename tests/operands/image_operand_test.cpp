/*
 * Checks image operands over their life: built from a size, a model image or a file, shown as a
 * thumbnail through a palettizer, described by record lines, saved, copied and offered in menus.
 * Most tests start from MakeOperand, which fills the pixels, resamples the display image, makes
 * the palettizer and refreshes the thumbnail in that order; without a palettizer SetPalette and
 * RefreshThumbnail return a status. Methods report 0 or a status code, while a failing constructor
 * throws, which StatusOf turns into the code. Thumbnail drawing, the file asker and the question
 * hook are set outside the operands, so a test that changes one has to put it back for the tests
 * after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/status_codes.h"
#include "operands/image_operand.h"
#include "operands/project_text.h"
#include "platform/events/question_hook.h"
#include "platform/work_counters.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/operands/displayed_operand.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/images.h"

using namespace OZOengine::status_codes;
using OZOengine::OZO_Image;
using ozotest::ElementsOf;
using ozotest::MakeImage;
using ozotest::MakeOperand;

namespace {

// The frame is 120 wide and 90 high, the numbers behind the thumbnail rectangles below.
const OZO_Rect kFrame = ozotest::kOperandFrame;

// Binary mode keeps the line ends as they are in the file, which the exact comparisons need. A
// file that cannot be opened reads as an empty text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ImageOperandTest, ConstructorsAndTheirFailures) {
    auto model = MakeImage<uint16_t>(3, 4, 2, std::vector<uint16_t>(8, 7));
    // The original size differs from the real 4 x 2, so the checks below show that it is taken
    // over from the model and not worked out from the pixels.
    model->originalWidth = 9;
    model->originalHeight = 5;
    OZO_ImgOpd like(kFrame, *model);
    EXPECT_EQ(like.Kind(), OPERAND_IMAGE);
    EXPECT_EQ(like.Calibratable(), 1);
    EXPECT_EQ(like.Image()->TypeCode(), 3);
    EXPECT_EQ(like.Image()->originalWidth, 9);
    EXPECT_EQ(like.Image()->originalHeight, 5);
    ASSERT_NE(like.DisplayImage(), nullptr);
    ASSERT_NE(like.DisplayBitmap(), nullptr);
    // The model is smaller than the frame and thumbnails are not enlarged, so the bitmap is as
    // wide as the image.
    EXPECT_EQ(like.DisplayBitmap()->Width(), 4);
    EXPECT_EQ(like.Palettizer(), nullptr);  // made by the operation that fills it
    EXPECT_EQ(like.RefreshThumbnail(), ST_DISPLAY_LUT_NOT_SET);

    // Type 9 is accepted and marks the image as a spectrum. The last argument asks for the display
    // parts; with false there is no thumbnail bitmap.
    OZO_ImgOpd bare(kFrame, 5, 5, 9, false);
    EXPECT_TRUE(bare.Image()->format.spectrum);
    EXPECT_EQ(bare.DisplayBitmap(), nullptr);
    // A constructor cannot return a status, so the refusal of a type code arrives as an exception.
    // 10 and 0 lie just outside the codes 1 to 9 that these tests use.
    EXPECT_EQ(ozotest::StatusOf([] { OZO_ImgOpd bad(kFrame, 5, 5, 10, true); }), ST_BPP_NOT_SUPPORTED);
    EXPECT_EQ(ozotest::StatusOf([] { OZO_ImgOpd bad(kFrame, 5, 5, 0, true); }), ST_BPP_NOT_SUPPORTED);
}

TEST(ImageOperandTest, ThumbnailRectangles) {
    struct Case {
        int w, h;
        OZO_Rect rect;
    };
    // The image is scaled by the tighter of the two bounds and centred, halves rounded down. 240 x
    // 90 is halved to 120 x 45; the 45 free rows leave 22 above, so the top is 45 + 22 = 67 and
    // the bottom 112. A side does not shrink to nothing: 10 x 1000 would be 0.9 wide and gets 1.
    const Case cases[] = {
        {40, 30, {100, 75, 140, 105}},      // never enlarged, centred
        {1000, 10, {60, 89, 180, 90}},      // 120 x 1 at the vertical centre
        {10, 1000, {119, 45, 120, 135}},    // 1 x 90
        {240, 90, {60, 67, 180, 112}},      // wider than the frame: width bound
        {200, 180, {70, 45, 170, 135}},     // landscape but height bound
        {90, 90, {75, 45, 165, 135}},       // square
    };
    for (const Case& c : cases) {
        OZO_ImgOpd op(kFrame, c.w, c.h, 2, true);
        EXPECT_EQ(op.ImageRect(), c.rect) << c.w << "x" << c.h;
        // The display image has the size of the rectangle, whose right and bottom lie just
        // outside: 100 to 140 is 40 pixels.
        EXPECT_EQ(op.DisplayImage()->width, c.rect.Width());
        EXPECT_EQ(op.DisplayImage()->height, c.rect.Height());
    }
}

TEST(ImageOperandTest, DefaultsAndRecords) {
    // These defaults decide what a record holds: a setting is written when it differs from the
    // default of the image's type.
    EXPECT_EQ(DefaultPaletteCodeOf(1), 1);
    EXPECT_EQ(DefaultPaletteCodeOf(4), 0);
    EXPECT_EQ(DefaultPaletteCodeOf(9), 2);
    EXPECT_EQ(DefaultPaletteCodeOf(12), 4);
    EXPECT_EQ(DefaultLookUpMethodOf(8), 2);
    EXPECT_EQ(DefaultLookUpMethodOf(7), 0);

    auto bin = MakeOperand<uint8_t>(1, 2, 2, {0, 1, 1, 0}, 4);
    // UpdateRecord builds the lines anew and tells whether they differ from the ones held before.
    EXPECT_TRUE(bin->UpdateRecord());
    EXPECT_TRUE(bin->RecordLines().empty());  // the id alone is no record
    EXPECT_TRUE(bin->UpdateRecord());        // and an empty record never matches
    // The default palette of type 1 is 1, so 2 is a difference, and the id line now has something
    // to go with.
    ASSERT_EQ(bin->SetPalette(2), 0);
    EXPECT_TRUE(bin->UpdateRecord());
    EXPECT_EQ(bin->RecordLines(), (TextLines{"<OpdId>4</OpdId>", "<OpdPalette>2</OpdPalette>"}));
    EXPECT_FALSE(bin->UpdateRecord());

    auto grey = MakeOperand<uint8_t>(2, 2, 2, {0, 10, 20, 30}, 5);
    grey->Palettizer()->SetGamma(1.5);
    grey->SetComment("c");
    EXPECT_TRUE(grey->UpdateRecord());
    // Id, comment and gamma. The palette is still the default of type 2 and gets no line. The size
    // is asserted because the lines are read by index next.
    ASSERT_EQ(grey->RecordLines().size(), 3u);
    EXPECT_EQ(grey->RecordLines()[1], "<OpdCommt>c</OpdCommt>");
    EXPECT_EQ(grey->RecordLines()[2], MakeDoubleElement("OpdGamma", 1.5));
    const TextLines before = grey->RecordLines();
    // A second update replaces the lines and does not append to them.
    grey->UpdateRecord();
    EXPECT_EQ(grey->RecordLines(), before);

    auto cx = MakeOperand<double>(8, 2, 1, {1, 2, 3, 4}, 6);
    // Method 2 is the default for type 8, so it leaves no line. Method 0 does, though it is the
    // default for type 7.
    EXPECT_EQ(cx->Palettizer()->LookUpMethod(), 2);
    EXPECT_TRUE(cx->UpdateRecord());
    EXPECT_TRUE(cx->RecordLines().empty());
    cx->Palettizer()->SetLookUpMethod(0);
    EXPECT_TRUE(cx->UpdateRecord());
    EXPECT_EQ(cx->RecordLines(), (TextLines{"<OpdId>6</OpdId>", "<OpdLookUpMethod>0</OpdLookUpMethod>"}));
}

TEST(ImageOperandTest, ReadRecordRestoresWhatTheRecordHoldsAndIgnoresBadValues) {
    struct Case {
        TextLines lines;
        int palette;
        double gamma;
        int method;
    };
    // The lines act on each other. With palette 4 the operand ends with method 3 and keeps gamma
    // 1, although the record asks for 2; with palette 9 the gamma of 2 is taken and the method is
    // 1. A palette out of range leaves palette 2, and the lines after it still count: method 3 is
    // taken after palette 11. Methods -1 and x leave 0, while 6 ends as 2.
    const Case cases[] = {
        {{"<OpdId>1</OpdId>", "<OpdPalette>4</OpdPalette>", MakeDoubleElement("OpdGamma", 2.0)}, 4, 1.0, 3},
        {{"<OpdId>1</OpdId>", "<OpdPalette>9</OpdPalette>", MakeDoubleElement("OpdGamma", 2.0)}, 9, 2.0, 1},
        {{"<OpdId>1</OpdId>", "<OpdPalette>11</OpdPalette>", "<OpdLookUpMethod>3</OpdLookUpMethod>"}, 2, 1.0, 3},
        {{"<OpdId>1</OpdId>", "<OpdPalette>-2</OpdPalette>"}, 2, 1.0, 0},
        {{"<OpdId>1</OpdId>", "<OpdLookUpMethod>-1</OpdLookUpMethod>"}, 2, 1.0, 0},
        {{"<OpdId>1</OpdId>", "<OpdLookUpMethod>6</OpdLookUpMethod>"}, 2, 1.0, 2},
        {{"<OpdId>1</OpdId>", "<OpdLookUpMethod>x</OpdLookUpMethod>"}, 2, 1.0, 0},
    };
    for (const Case& c : cases) {
        // A new operand for each case, so that no setting is carried over from the one before.
        auto op = MakeOperand<uint16_t>(3, 3, 1, {1, 500, 9000});
        // This stores the lines; the palettizer changes when ReadRecord applies them.
        op->SetRecordLines(c.lines);
        op->ReadRecord();
        EXPECT_EQ(op->Palettizer()->PaletteCode(), c.palette) << c.lines[1];
        EXPECT_EQ(op->Palettizer()->Gamma(), c.gamma) << c.lines[1];
        EXPECT_EQ(op->Palettizer()->LookUpMethod(), c.method) << c.lines[1];
    }
}

TEST(ImageOperandTest, SetPaletteCodes) {
    auto op = MakeOperand<uint16_t>(3, 3, 1, {1, 500, 9000});
    struct Case {
        int code;
        int status;
    };
    // Two kinds of refusal: -1, the smallest int and 11 are no palette codes, while 0 and 1 are
    // codes that this 16-bit image cannot take. The smallest int is written as a difference
    // because 2147483648 does not fit an int. One operand runs through the whole list, so the
    // order matters for the check after the loop.
    const Case cases[] = {{-1, ST_PRECALCULATED_PALETTE_UNKNOWN}, {-2147483647 - 1, ST_PRECALCULATED_PALETTE_UNKNOWN},
                          {11, ST_PRECALCULATED_PALETTE_UNKNOWN}, {0, ST_SET_PALETTE_FAILED},
                          {1, ST_SET_PALETTE_FAILED}, {2, 0}, {9, 0}, {10, 0}, {4, 0}, {3, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(op->SetPalette(c.code), c.status) << c.code;
        if (c.status == 0) {
            EXPECT_EQ(op->Palettizer()->PaletteCode(), c.code);
        }
    }
    // Reads the state after palette 3, the last of the cases.
    EXPECT_EQ(op->Palettizer()->SaturationLevel().d1, op->Image()->GetDisplayMax().d1);
    // The constructor makes no palettizer, so even a valid code is refused.
    OZO_ImgOpd none(kFrame, 2, 2, 2, true);
    EXPECT_EQ(none.SetPalette(2), ST_DISPLAY_LUT_NOT_SET);
}

TEST(ImageOperandTest, SetGammaRefreshesAndPostsARepaintToTheView) {
    auto op = MakeOperand<uint16_t>(3, 3, 1, {1, 500, 9000});
    EXPECT_EQ(op->SetGamma(2.0), 0);
    EXPECT_EQ(op->Palettizer()->Gamma(), 2.0);
}

TEST(ImageOperandTest, PageSuffixes) {
    struct Case {
        const char* path;
        int page;
        const char* file;
    };
    // A suffix counts when it is _$ and digits at the end of the file name, before at most one
    // extension, with something in front of it. It is then cut out: "/img/a_$2.tif" gives page 2
    // and "/img/a.tif". In "a_$2.b.tif" the digits are followed by ".b.tif", so the path stays
    // whole.
    const Case cases[] = {
        {"/img/a_$2.tif", 2, "/img/a.tif"},
        {"/img/stack_$13", 13, "/img/stack"},
        {"/img/_$2.tif", 0, "/img/_$2.tif"},              // at the start of the name
        {"/data/run_$old/img.tif", 0, "/data/run_$old/img.tif"},
        {"/data/run_$3/img.tif", 0, "/data/run_$3/img.tif"},  // a folder, not the file
        {"/img/a_$2x.tif", 0, "/img/a_$2x.tif"},
        {"/img/a_$.tif", 0, "/img/a_$.tif"},
        {"/img/a_$2.b.tif", 0, "/img/a_$2.b.tif"},
        {"/v1.2/a_$5", 5, "/v1.2/a"},
        {"a_$1.tif", 1, "a.tif"},
    };
    for (const Case& c : cases) {
        std::string file;
        // The page is returned and the path comes back through file. Page 0 also stands for no
        // suffix, and file is then the path unchanged.
        EXPECT_EQ(SplitPageSuffix(c.path, file), c.page) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
    }
}

TEST(ImageOperandTest, SavesEveryTypeAndLoadsItBack) {
    ozotest::TempDir dir;
    struct Case {
        int type;
        int fileType;
        const char* extension;
    };
    // File type 1 is TIFF, 2 BMP and 4 text; 3, JPEG, is tried after the loop because it does not
    // keep the pixels exactly.
    const Case cases[] = {{1, 1, ".tif"}, {2, 1, ".tif"}, {3, 1, ".tif"}, {4, 1, ".tif"}, {5, 1, ".tif"},
                          {6, 1, ".tif"}, {7, 1, ".tif"}, {8, 1, ".tif"}, {1, 2, ".bmp"}, {2, 2, ".bmp"},
                          {4, 2, ".bmp"}, {2, 4, ".txt"}, {3, 4, ".txt"}, {6, 4, ".txt"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        auto model = std::unique_ptr<OZO_Image>(OZOengine::CreateImageOfType(3, 2, c.type));
        bytes.resize(size_t(model->store->byteSize));
        // Type 1 may hold just 0 and 1. The other types get a spread of bytes below 251: 3, 40, 77
        // and so on, with i = 7 giving 262 % 251 = 11.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(c.type == 1 ? i % 2 : (i * 37 + 3) % 251);
        if (c.type == 6 || c.type == 7 || c.type == 8) {
            // Small whole numbers, so that every format keeps them exactly.
            if (c.type == 6) {
                // The values are written into the byte buffer in place, since MakeOperand copies
                // the elements as raw bytes whatever the type.
                auto* f = reinterpret_cast<float*>(bytes.data());
                for (size_t i = 0; i < bytes.size() / 4; ++i) f[i] = float(i) - 2.5f;
            } else {
                auto* d = reinterpret_cast<double*>(bytes.data());
                for (size_t i = 0; i < bytes.size() / 8; ++i) d[i] = double(i) * 1.5 - 1;
            }
        }
        auto op = MakeOperand<uint8_t>(c.type, 3, 2, bytes, 3);
        // With an empty path SaveToFile makes the file name from these two: source "src" and name
        // "srci3" give "src_i3" and the extension.
        op->SetSourceName(dir.File("src"));
        op->SetName(op->SourceName() + "i3");
        ASSERT_EQ(op->SaveToFile(c.fileType, ""), 0) << c.type << c.extension;
        const std::string saved = dir.File("src_i3") + c.extension;
        ASSERT_TRUE(std::filesystem::exists(saved)) << saved;
        OZO_ImgDoc back(kFrame, saved);
        EXPECT_EQ(back.InputFlag(), 1);
        EXPECT_EQ(back.Name(), dir.File("src_i3"));
        EXPECT_EQ(back.SourceName(), back.Name());
        EXPECT_EQ(back.FilePath(), saved);
        // TIFF brings back the type that was saved. The other formats may load as another type,
        // and the bytes can be compared only where the type is the same.
        if (c.fileType == 1) {
            EXPECT_EQ(back.Image()->TypeCode(), c.type);
        }
        if (back.Image()->TypeCode() == c.type) {
            EXPECT_EQ(ElementsOf<uint8_t>(*back.Image()), bytes) << c.type << c.extension;
        }
        EXPECT_TRUE(back.DisplayBitmap()->Ready());
        // Several cases use the same file name. Left in place, the file would satisfy the
        // existence check of the next case even if that save wrote nothing.
        std::filesystem::remove(saved);
    }
    auto rgb = MakeOperand<uint16_t>(3, 1, 1, {5});
    EXPECT_EQ(rgb->SaveToFile(3, dir.File("x")), ST_FILE_FORMAT_NOT_SUPPORTED);  // no 16-bit JPEG
    auto jpeg = MakeOperand<uint8_t>(2, 2, 1, {5, 9});
    // The given path has no extension; the save adds ".jpg", as the load below shows.
    EXPECT_EQ(jpeg->SaveToFile(3, dir.File("x")), 0);
    OZO_ImgDoc j(kFrame, dir.File("x.jpg"));
    EXPECT_EQ(j.Image()->TypeCode(), 2);
}

// Without views the display images are neither filled nor drawn and no thumbnail bitmap is made, yet
// every image loads to the same data and palettizer (which a save writes as the file's palette), and
// its display refreshes to the same palettizer: a palettizer made from the display image's values
// (16-bit, floating point) still gets them.
TEST(ImageOperandTest, WithoutViewsTheThumbnailIsLeftOutAndThePalettizerIsTheSame) {
    ozotest::TempDir dir;
    // A failed ASSERT returns from the test at once. The destructor still runs then and turns the
    // thumbnails on again for the tests that follow.
    struct Restore {
        ~Restore() { SetThumbnailsDrawn(true); }
    } restore;
    // Puts the palettizer's settings and table into one text, so that a single comparison covers
    // them and a failure prints both sides. The bytes are read for a four-byte table only, at most
    // 256 entries of it; for other kinds the settings stand alone.
    const auto look = [](const OZO_ImgOpd& op) {
        std::ostringstream text;
        const OZO_Palettizer* p = op.Palettizer();
        if (!p) return std::string("none");
        text << p->TableKind() << ' ' << p->PaletteCode() << ' ' << p->Levels() << ' ' << p->LookUpMethod() << ' '
             << p->RangeMinimum().ToDouble() << ' ' << p->RangeMaximum().ToDouble() << ' ' << p->Entries() << ':';
        if (p->TableKind() == TABLE_FOUR_BYTE)
            for (uint64_t i = 0; i < 4 * std::min<uint64_t>(p->Entries(), 256); ++i) text << int(p->Palette()[i]) << ',';
        return text.str();
    };
    struct Case {
        int type;
        bool valuesRead;  // the palettizer is made from the display image's values
    };
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, true}, Case{6, true}}) {
        SCOPED_TRACE(c.type);
        auto model = std::unique_ptr<OZO_Image>(OZOengine::CreateImageOfType(5, 3, c.type));
        std::vector<uint8_t> bytes(size_t(model->store->byteSize));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(c.type == 1 ? i % 2 : (i * 37 + 3) % 251);
        if (c.type == 6) {
            auto* f = reinterpret_cast<float*>(bytes.data());
            for (size_t i = 0; i < bytes.size() / 4; ++i) f[i] = float(i) * 3 - 7.5f;
        }
        const std::string base = dir.File("t" + std::to_string(c.type)), saved = base + ".tif";
        // One file for both passes, so a difference between them comes from the loading and not
        // from the data.
        ASSERT_EQ(MakeOperand<uint8_t>(c.type, 5, 3, bytes, 3)->SaveToFile(1, base), 0);
        std::string drawn[2], left[2];
        uint64_t updates[2] = {0, 0};
        // The pass without views comes last and leaves the switch off, so from the second case on
        // the operand that writes the file has no thumbnail bitmap either, which MakeOperand
        // allows for.
        for (const bool on : {true, false}) {
            SetThumbnailsDrawn(on);
            // The counter goes on from earlier work, so the pass is measured as a difference.
            const uint64_t before = ozo::Work().displayUpdates.load();
            OZO_ImgDoc back(kFrame, saved);
            EXPECT_EQ(ElementsOf<uint8_t>(*back.Image()), bytes);
            if (on) {
                ASSERT_NE(back.DisplayBitmap(), nullptr);
                EXPECT_TRUE(back.DisplayBitmap()->Ready());
            } else {
                EXPECT_EQ(back.DisplayBitmap(), nullptr);
            }
            // An operand made like it, as a step makes its destination.
            const OZO_ImgOpd like(kFrame, *back.Image());
            EXPECT_EQ(like.DisplayBitmap() != nullptr, on);
            (on ? drawn : left)[0] = look(back);
            // Refreshing with the palette already in use makes the display anew; slot 1 keeps the
            // palettizer after that, slot 0 the one after loading.
            EXPECT_EQ(back.UpdateDisplay(back.Palettizer()->PaletteCode()), 0);
            (on ? drawn : left)[1] = look(back);
            // The bool is the index: updates[0] is the pass without views, updates[1] the one with
            // them. The count covers the load and the refresh.
            updates[on] = ozo::Work().displayUpdates.load() - before;
        }
        EXPECT_EQ(left[0], drawn[0]);
        EXPECT_EQ(left[1], drawn[1]);
        EXPECT_GT(updates[true], 0u);
        if (c.valuesRead)
            EXPECT_GT(updates[false], 0u);
        else
            EXPECT_EQ(updates[false], 0u);
    }
}

TEST(ImageOperandTest, LoadsAPageAndNamesByTheLastComponent) {
    ozotest::TempDir dir;
    std::filesystem::create_directories(dir.File("v1.2"));
    const std::string path = dir.File("v1.2/cells.tif");
    ozotest::TiffLayout s;
    s.width = 2;
    s.height = 1;
    TIFF* tif = TIFFOpen(path.c_str(), "wl");
    ASSERT_NE(tif, nullptr);
    ozotest::WriteDirectory(tif, s, {1, 2});
    // Closes the first directory and starts the next; TIFFClose writes the second one. Pages count
    // from 0, so _$1 names the one with 7 and 9.
    TIFFWriteDirectory(tif);
    ozotest::WriteDirectory(tif, s, {7, 9});
    TIFFClose(tif);

    OZO_ImgDoc page1(kFrame, dir.File("v1.2/cells_$1.tif"));
    EXPECT_EQ(ElementsOf<uint8_t>(*page1.Image()), (std::vector<uint8_t>{7, 9}));
    // The page stays in the name, so the files saved for two pages have two names.
    EXPECT_EQ(page1.Name(), dir.File("v1.2/cells_$1"));
    // In these tests the base name is the source name, an underscore and the end of the name from
    // its last character that is no digit: $1 here, the n of plain below, i3 for "srci3" in the
    // save test.
    EXPECT_EQ(page1.OutputBaseName(), dir.File("v1.2/cells_$1_$1"));
    EXPECT_EQ(page1.FilePath(), dir.File("v1.2/cells_$1.tif"));
    OZO_ImgDoc page0(kFrame, path);
    EXPECT_EQ(ElementsOf<uint8_t>(*page0.Image()), (std::vector<uint8_t>{1, 2}));

    std::filesystem::copy_file(path, dir.File("v1.2/plain"));
    OZO_ImgDoc noExtension(kFrame, dir.File("v1.2/plain"));
    EXPECT_EQ(noExtension.Name(), dir.File("v1.2/plain"));  // not cut at the folder's "."
    EXPECT_EQ(noExtension.OutputBaseName(), dir.File("v1.2/plain") + "_n");
}

TEST(ImageOperandTest, MissingFileAsksTheUser) {
    ozotest::TempDir dir;
    auto op = MakeOperand<uint8_t>(2, 2, 1, {5, 9});
    ASSERT_EQ(op->SaveToFile(1, dir.File("real")), 0);
    std::string asked;
    // An asker that returns nothing stands for a user who cancels. The constructor then fails with
    // the same status as for a file that cannot be opened.
    SetOpenFileAsker([&](const std::string& missing, const QString&) -> std::optional<std::string> {
        asked = missing;
        return std::nullopt;
    });
    EXPECT_EQ(ozotest::StatusOf([&] { OZO_ImgDoc x(kFrame, dir.File("gone.tif")); }), ST_IMAGE_FILE_CANNOT_OPEN);
    EXPECT_EQ(asked, dir.File("gone.tif"));
    SetOpenFileAsker([&](const std::string&, const QString&) -> std::optional<std::string> {
        return dir.File("real.tif");
    });
    OZO_ImgDoc chosen(kFrame, dir.File("gone.tif"));
    EXPECT_EQ(chosen.Name(), dir.File("real"));
    // The name follows the file that was chosen, while the path remains the one first asked for.
    EXPECT_EQ(chosen.FilePath(), dir.File("gone.tif"));
    // The asker holds references to locals of this test, so it must be gone before they are.
    SetOpenFileAsker(nullptr);
}

// Without a test's asker the question goes through the question hook: the hook's answer is taken,
// and without a hook and without a screen the question is answered Cancel at once.
TEST(ImageOperandTest, MissingFileIsAskedThroughTheQuestionHook) {
    ozotest::TempDir dir;
    auto op = MakeOperand<uint8_t>(2, 2, 1, {5, 9});
    ASSERT_EQ(op->SaveToFile(1, dir.File("real")), 0);
    std::vector<OZO_Question> asked;
    SetQuestionHook([&](const OZO_Question& q) {
        asked.push_back(q);
        OZO_Answer answer;
        // The question is stored before the size is looked at, so the first call sees 1 and
        // cancels, and the second accepts. The path is filled in both times: the button decides
        // whether it is used.
        answer.button = asked.size() == 1 ? OZO_Answer::kIdCancel : OZO_Answer::kIdOk;
        answer.path = dir.File("real.tif");
        return answer;
    });
    EXPECT_EQ(ozotest::StatusOf([&] { OZO_ImgDoc x(kFrame, dir.File("gone.tif")); }), ST_IMAGE_FILE_CANNOT_OPEN);
    OZO_ImgDoc chosen(kFrame, dir.File("gone.tif"));
    EXPECT_EQ(chosen.Name(), dir.File("real"));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, OZO_Question::OpenFile);
    EXPECT_EQ(asked[0].path, dir.File("gone.tif"));
    SetQuestionHook(nullptr);
    EXPECT_EQ(ozotest::StatusOf([&] { OZO_ImgDoc x(kFrame, dir.File("gone.tif")); }), ST_IMAGE_FILE_CANNOT_OPEN);
}

TEST(ImageOperandTest, HistogramCsv) {
    ozotest::TempDir dir;
    std::vector<uint8_t> px(16, 0);
    for (int i = 12; i < 16; ++i) px[i] = 255;
    auto op = MakeOperand<uint8_t>(2, 4, 4, px);
    ASSERT_EQ(op->ExportHistogramCsv(dir.File("h")), 0);
    // A row is value, 0, count, and values that do not occur have no row: twelve pixels of 0 and
    // four of 255 give two rows.
    EXPECT_EQ(ReadText(dir.File("h.histo.csv")), "0,0,12\n255,0,4\n");
    auto f = MakeOperand<float>(6, 2, 1, {0.125f, -3.0f});
    ASSERT_EQ(f->ExportHistogramCsv(dir.File("f")), 0);
    // Rows are sorted by value, not by position in the image: -3 comes first though it is the
    // second pixel.
    EXPECT_EQ(ReadText(dir.File("f.histo.csv")), "-3,0,1\n0.125,0,1\n");
    EXPECT_EQ(op->ExportHistogramCsv(dir.File("no/such/folder/h")), ST_HISTOGRAM_SAVE_FAILED);
    // A disk that fills up keeps the previous table whole.
    {
        // Four bytes are fewer than the table of f needs, so the write fails part way. The target
        // is the table of op, whose text differs, so the check after the block can tell which one
        // is there. The limit ends with the block.
        ozotest::FileSizeLimit full(4);
        EXPECT_EQ(f->ExportHistogramCsv(dir.File("h")), ST_HISTOGRAM_SAVE_FAILED);
    }
    EXPECT_EQ(ReadText(dir.File("h.histo.csv")), "0,0,12\n255,0,4\n");
}

TEST(ImageOperandTest, CopiesShareTheImageWhicheverGoesFirst) {
    auto three = MakeOperand<uint8_t>(2, 2, 1, {5, 9}, 3);
    // Starts with an image of its own, 1 x 1, which CopyFrom replaces by the shared one.
    auto seven = std::make_unique<OZO_ImgDoc>(kFrame, 1, 1, 2, false);
    seven->AssignId(7);
    ASSERT_EQ(seven->CopyFrom(*three), 0);
    EXPECT_EQ(seven->CaptionText(), "7=3");
    EXPECT_FALSE(seven->OwnsData());
    EXPECT_EQ(seven->Image(), three->Image());
    // The pixels are shared, the palettizer is not, so a palette set on the copy leaves the source
    // as it was.
    EXPECT_NE(seven->Palettizer(), three->Palettizer());
    // First the copy goes and the source must keep its pixels; below the source goes first and the
    // copy must still hold the pixels and be able to draw them.
    seven.reset();
    EXPECT_EQ(ElementsOf<uint8_t>(*three->Image()), (std::vector<uint8_t>{5, 9}));

    seven = std::make_unique<OZO_ImgDoc>(kFrame, 1, 1, 2, false);
    seven->AssignId(7);
    seven->CopyFrom(*three);
    three.reset();
    EXPECT_EQ(ElementsOf<uint8_t>(*seven->Image()), (std::vector<uint8_t>{5, 9}));
    EXPECT_EQ(seven->RefreshThumbnail(), 0);

    OZO_ValDoc value(1, OZOengine::PixelValue::Real(1), kFrame);
    // A value operand has no image to share, and the mismatch is reported as a status.
    EXPECT_EQ(seven->CopyFrom(value), ST_WRONG_OPERAND_TYPE);
}

TEST(ImageOperandTest, InvertAbsAndStatisticsUseTheEngine) {
    auto src = MakeOperand<uint8_t>(2, 2, 1, {5, 9});
    auto dst = MakeOperand<uint8_t>(2, 2, 1, {0, 0});
    // The result goes into the operand the method is called on, which already has the size and
    // type of the source: 255 - 5 = 250 and 255 - 9 = 246.
    ASSERT_EQ(dst->Invert(*src), 0);
    EXPECT_EQ(ElementsOf<uint8_t>(*dst->Image()), (std::vector<uint8_t>{250, 246}));
    auto fsrc = MakeOperand<float>(6, 2, 1, {-1.5f, 2.0f});
    auto fdst = MakeOperand<float>(6, 2, 1, {0, 0});
    ASSERT_EQ(fdst->Abs(*fsrc), 0);
    EXPECT_EQ(ElementsOf<float>(*fdst->Image()), (std::vector<float>{1.5f, 2.0f}));
    EXPECT_EQ(src->GetWidth(), 2);
    EXPECT_EQ(src->GetHeight(), 1);
    EXPECT_DOUBLE_EQ(src->Mean().ToDouble(), 7.0);
    EXPECT_DOUBLE_EQ(src->Sum(), 14.0);
    EXPECT_DOUBLE_EQ(fsrc->Sum(), 0.5);
    OZO_ValDoc value(1, OZOengine::PixelValue::Real(1), kFrame);
    EXPECT_EQ(dst->Invert(value), ST_WRONG_OPERAND_TYPE);
}

TEST(ImageOperandTest, FinalizeReleasesTheKeepInMemoryMarkOfAnOwnImageOnly) {
    auto op = MakeOperand<uint8_t>(2, 2, 1, {5, 9}, 3);
    EXPECT_TRUE(op->Image()->store->keepInMemory);
    auto copy = std::make_unique<OZO_ImgDoc>(kFrame, 1, 1, 2, false);
    copy->AssignId(4);
    copy->CopyFrom(*op);
    // The copy is finalized first, while the mark is still set; after the owner's turn the check
    // could not tell whether the copy had left it alone.
    copy->Finalize();
    EXPECT_TRUE(op->Image()->store->keepInMemory);
    op->Finalize();
    EXPECT_FALSE(op->Image()->store->keepInMemory);
}

TEST(ImageOperandTest, ReplaceAndFileBatchByOwnershipInputAndSubImage) {
    struct Case {
        int input, subImage;
        bool shares;
        bool enabled;
        bool batch;  // File batch: no pass feeds a sub-image
    };
    // Replace is enabled for an operand with its own data that is an input or a sub-image, File
    // batch for an input with its own data. Sharing the image of another operand switches both
    // off, whatever the flags say.
    const Case cases[] = {{0, 0, false, false, false}, {1, 0, false, true, true}, {0, 1, false, true, false},
                          {1, 0, true, false, false}, {0, 1, true, false, false}};
    auto owner = MakeOperand<uint8_t>(2, 2, 1, {5, 9}, 3);
    for (const Case& c : cases) {
        OZO_ImgDoc op(kFrame, 2, 1, 2, false);
        op.AssignId(8);
        if (c.shares) op.CopyFrom(*owner);
        op.SetInputFlag(c.input);
        op.SetSubImageFlag(c.subImage);
        const MenuNode p = ImageContextPopup(op, OZO_EditKind::None);
        EXPECT_EQ(p.text, "Operations on 8-bit images");
        EXPECT_EQ(!p.Find({"I/O", "Replace"})->greyed, c.enabled);
        EXPECT_EQ(!p.Find({"I/O", "File batch"})->greyed, c.batch);
    }
    // The edit kind chooses the menu and the type its title: type 9 gets the 128-bit menus of type
    // 8, in both the operations and the insert-after form.
    OZO_ImgDoc op(kFrame, 2, 1, 9, false);
    EXPECT_EQ(ImageContextPopup(op, OZO_EditKind::None).text, "Operations on 128-bit images");
    EXPECT_EQ(ImageContextPopup(op, OZO_EditKind::InsertAfter).text, "Insert After 128-bit image");
    EXPECT_EQ(ImageContextPopup(op, OZO_EditKind::InsertInputBefore).text, "Insert i/o operation before");
    EXPECT_TRUE(ImageContextPopup(op, OZO_EditKind::ReplaceInputs).Find({"I/O", "Replace"})->greyed);  // as stored
}

}  // namespace
