// The kernel designer: its cells and checks, the kernels it makes and loads, and the round trip
// from the Tools menu through the pixel editor to saved TIFF files read back by libtiff.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/pixel_format.h"
#include "engine/core/raise_status.h"
#include "engine/core/status_codes.h"
#include "engine/core/status_messages.h"
#include "engine/image.h"
#include "operand_views/image_edit.h"
#include "operand_views/item_edit.h"
#include "operands/image_operand.h"
#include "platform/qt/question_dialogs.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"
#include "tests/platform/whole_texts.h"
#include "workbench/kernel_designer.h"
#include "workbench/main_frame.h"

using namespace kernel_designer_ids;
using OZOengine::OZO_EReport;

namespace {

// Both size cells give this one text, for a number out of range and for text that is no number at
// all.
const std::string kRangeText = "Please enter an integer between 1 and 10000.";

// The samples of a one-channel floating-point TIFF as libtiff reads them.
struct TiffSamples {
    // The zeros stay when the file cannot be opened, so a missing file shows up as a width of 0
    // and no values.
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, format = 0;
    std::vector<double> values;
};

// A file that cannot be opened gives the empty struct, and a scanline that fails ends the reading
// early. Callers must therefore check the number of values before they index them.
TiffSamples ReadTiff(const std::string& path) {
    TiffSamples s;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return s;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &s.bits);
    // The defaulted getter fills in a format even when the file carries no such tag, so the caller
    // compares a real value and not the struct's own 0.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &s.format);
    // The size is in bytes for one decoded row: 5 samples take 40 bytes at 64 bits and 20 at 32
    // bits.
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < s.height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y) < 0) break;
        for (uint32_t x = 0; x < s.width; ++x) {
            // Anything but 64 bits is read as 32-bit floats, so only those two depths suit this
            // reader. Widening a float to double is exact, which lets the tests compare with
            // equality.
            if (s.bits == 64) s.values.push_back(reinterpret_cast<const double*>(line.data())[x]);
            else s.values.push_back(double(reinterpret_cast<const float*>(line.data())[x]));
        }
    }
    TIFFClose(tif);
    return s;
}

// Values come row after row, so pixel (x, y) lands at y * width + x.
std::vector<double> Pixels(const OZOengine::OZO_Image& image) {
    std::vector<double> v;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) v.push_back(image.GetPixelValue(x, y).ToDouble());
    return v;
}

// Fixture that runs the designer without a person at the screen. A hook answers every question
// from queued paths or with a fixed button and records the message texts; the tests then look at
// the designer, the recorded messages and the files in a temporary folder.
class KernelDesignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before a test constructs its first widget.
        TestApplication();
        OZO_EReport::PopulateMessages();
        // A fatal failure here makes gtest skip the test body, so no test runs without a folder to
        // write to.
        ASSERT_TRUE(dir.isValid());
        SetQuestionHook([this](const OZO_Question& q) {
            OZO_Answer a;
            // File dialogs take the next path from their own queue and leave no text in messages.
            // A test can therefore load and save files and still expect messages to be empty.
            if (q.kind == OZO_Question::OpenFile || q.kind == OZO_Question::SaveFile) {
                std::vector<std::string>& paths = q.kind == OZO_Question::OpenFile ? openPaths : savePaths;
                // With no path queued the answer stays as constructed, which the load test uses as
                // a cancelled dialog.
                if (paths.empty()) return a;
                a.button = OZO_Answer::kIdOk;
                a.path = paths.front();
                paths.erase(paths.begin());
                return a;
            }
            messages.push_back(q.text);
            // The low four bits of the flags tell the set of buttons. Yes/No questions get No, so
            // closing an editor with unsaved changes drops them; anything else gets OK.
            a.button = (q.flags & 0xF) == OZO_Question::kYesNo ? OZO_Answer::kIdNo : OZO_Answer::kIdOk;
            return a;
        });
    }
    // The question hook holds this fixture and the dialog runner holds locals of a test body by
    // reference. Left installed, they would be called in a later test after those objects are
    // gone.
    void TearDown() override {
        SetQuestionHook({});
        SetModalDialogRunner({});
    }
    std::string Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    // An image file of the type (through the operand's own TIFF save), pixels value(i).
    template <class T, class F>
    std::string WriteImage(const char* name, int type, int w, int h, F value) {
        OZO_ImgOpd image(OZO_Rect{0, 0, 120, 90}, w, h, type, false);
        // T must be the sample type that belongs to the type code, since the pinned buffer is
        // simply read as an array of T.
        auto* p = reinterpret_cast<T*>(image.Image()->store->Pin());
        for (int64_t i = 0; i < int64_t(w) * h; ++i) p[i] = T(value(i));
        image.Image()->store->Unpin();
        // The save takes the path without an extension and the file is found under the name with
        // ".tif", so the returned path adds it. A failed save marks the test as failed but still
        // returns the path.
        EXPECT_EQ(image.SaveToFile(1, Path(name)), 0);
        return Path(name) + ".tif";
    }
    // Selecting first makes the keys replace the old text. These are real key events, so what a
    // cell does while someone types takes place; tests that want to get past that use setText
    // instead.
    static void Type(OZO_DlgItemEdit* cell, const char* text) {
        cell->selectAll();
        QTest::keyClicks(cell, QString::fromLatin1(text));
    }
    // Closes the designer's pixel editor (answering No to saving) and waits for the designer.
    static void CloseEditor(OZO_DlgKerDsgn& designer) {
        // A failed ASSERT returns from this helper only, not from the test that called it. It
        // still keeps the lines below from using a null kernel or editor.
        ASSERT_NE(designer.Kernel(), nullptr);
        ASSERT_NE(PixelEditorOf(*designer.Kernel()), nullptr);
        PixelEditorOf(*designer.Kernel())->close();
        // The designer is not expected to be enabled as soon as close() returns, so events are run
        // until it is. Only then is the kernel checked to be gone.
        EXPECT_TRUE(ozotest::ProcessEventsUntil([&] { return designer.isEnabled(); }));
        EXPECT_EQ(designer.Kernel(), nullptr);
    }

    QTemporaryDir dir;
    // The hook removes each path as it uses it, in order. Messages pile up until a test clears
    // them, so a test that compares the whole list clears it first.
    std::vector<std::string> openPaths, savePaths, messages;
};

TEST_F(KernelDesignerTest, StartsWithItsDefaultsAndFlatControls) {
    OZO_DlgKerDsgn designer;
    EXPECT_EQ(designer.windowTitle(), "Convolution Kernel Designer");
    EXPECT_EQ(designer.objectName(), "311");
    struct Cell {
        int id;
        const char* text;
        int kind, index;
        bool editable;
    };
    // The two size cells carry kind 1 and their own id as index; the three real cells carry 0 for
    // both. With the flat kernel selected, the maximum and the deviation are both disabled and
    // read-only.
    const Cell cells[] = {{kWidth, "5", 1, kWidth, true},    {kHeight, "5", 1, kHeight, true},
                          {kIntensity, "1", 0, 0, true},     {kMaximum, "1", 0, 0, false},
                          {kDeviation, "1", 0, 0, false}};
    for (const Cell& c : cells) {
        OZO_DlgItemEdit* cell = designer.Cell(c.id);
        ASSERT_NE(cell, nullptr) << c.id;
        // One class with the neighbourhood grid's cells.
        EXPECT_EQ(cell->text(), c.text) << c.id;
        EXPECT_EQ(cell->kind, c.kind) << c.id;
        EXPECT_EQ(cell->index, c.index) << c.id;
        EXPECT_EQ(cell->isEnabled(), c.editable) << c.id;
        EXPECT_EQ(cell->isReadOnly(), !c.editable) << c.id;
    }
    EXPECT_EQ(designer.Width(), 5);
    EXPECT_EQ(designer.Height(), 5);
    EXPECT_EQ(designer.Intensity(), 1.0);
    EXPECT_EQ(designer.Maximum(), 1.0);
    EXPECT_EQ(designer.Deviation(), 1.0);
    EXPECT_TRUE(designer.Radio(kFlat)->isChecked());
    EXPECT_TRUE(designer.Check(kEqual)->isChecked());
    EXPECT_TRUE(designer.Check(kElliptic)->isEnabled());
    EXPECT_EQ(designer.Check(kElliptic)->text(), "Elliptic/round kenel");
    EXPECT_EQ(designer.findChild<QLabel*>("1093")->text(), " or   Create new kernel file with:");

    // Choosing the Gaussian swaps the usable cells: maximum and deviation open, intensity and the
    // elliptic box close. Normalising stays available for both kinds.
    designer.Radio(kGaussian)->click();
    EXPECT_FALSE(designer.Cell(kIntensity)->isEnabled());
    EXPECT_TRUE(designer.Cell(kMaximum)->isEnabled());
    EXPECT_TRUE(designer.Cell(kDeviation)->isEnabled());
    EXPECT_FALSE(designer.Check(kElliptic)->isEnabled());
    EXPECT_TRUE(designer.Check(kNormalised)->isEnabled());
    EXPECT_TRUE(messages.empty());
}

TEST_F(KernelDesignerTest, SizesFollowEachOtherAndRealCellsKeepSixDigits) {
    OZO_DlgKerDsgn designer;
    designer.show();
    // The equal box starts checked, so typing in either size cell changes the other one and both
    // stored sizes.
    Type(designer.Cell(kWidth), "7");
    EXPECT_EQ(designer.Cell(kHeight)->text(), "7");
    EXPECT_EQ(designer.Width(), 7);
    EXPECT_EQ(designer.Height(), 7);
    Type(designer.Cell(kHeight), "12");
    EXPECT_EQ(designer.Cell(kWidth)->text(), "12");
    EXPECT_EQ(designer.Width(), 12);

    // Unchecked, the sizes are free; checking copies the width into the height.
    designer.Check(kEqual)->click();
    Type(designer.Cell(kWidth), "3");
    EXPECT_EQ(designer.Cell(kHeight)->text(), "12");
    designer.Check(kEqual)->click();
    EXPECT_EQ(designer.Cell(kHeight)->text(), "3");
    EXPECT_EQ(designer.Height(), 3);

    // The seventh digit makes the cell rewrite its text with six significant digits. The stored
    // value follows the text, so it is 1234570 and not the 1234567 that was typed.
    Type(designer.Cell(kIntensity), "1234567");
    EXPECT_EQ(designer.Cell(kIntensity)->text(), "1.23457e+06");
    EXPECT_EQ(designer.Intensity(), 1234570.0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(KernelDesignerTest, RealCellsShowTheirFifteenDigitsWhole) {
    OZO_DlgKerDsgn designer;
    designer.show();
    // Pasted whole (typing keeps six digits), stored, then written back to the cells.
    designer.Cell(kIntensity)->setText(QStringLiteral("-0.333333333333333333"));
    designer.Cell(kMaximum)->setText(QStringLiteral("2.2250738585072014e-308"));
    designer.Cell(kDeviation)->setText(QStringLiteral("123456.789012345"));
    // With true the cells are read into the stored values; with false, below, the stored values
    // are written to the cells.
    ASSERT_TRUE(designer.DoDataExchange(true));
    EXPECT_EQ(designer.Intensity(), -1.0 / 3.0);
    designer.DoDataExchange(false);
    QApplication::processEvents();
    EXPECT_EQ(designer.Cell(kIntensity)->text(), "-0.333333333333333");
    // Fifteen significant digits of 2.2250738585072014 are 2.22507385850720, and the closing zero
    // is dropped.
    EXPECT_EQ(designer.Cell(kMaximum)->text(), "2.2250738585072e-308");
    for (const int id : {kIntensity, kMaximum, kDeviation, kWidth, kHeight})
        EXPECT_TRUE(ShowsWholeText(*designer.Cell(id))) << id;
    ExpectWholeLabelsAndButtons(designer);
}

TEST_F(KernelDesignerTest, RefusedSizesAndDeviationsMakeNoKernel) {
    OZO_DlgKerDsgn designer;
    designer.show();
    // With the box unchecked the sizes are independent, so a bad width leaves the height alone and
    // each row tests one cell.
    designer.Check(kEqual)->click();
    struct Case {
        int id;
        const char* text;
        std::string message;
        int stored;  // the size stored after the refusal; 0 for a real cell
    };
    // A number out of the range is stored all the same (Create then refuses it); a non-number is not.
    const Case cases[] = {
        {kWidth, "0", kRangeText, 0},        {kWidth, "10001", kRangeText, 10001},
        {kHeight, "-3", kRangeText, -3},     {kHeight, "abc", kRangeText, 5},
        {kDeviation, "inf", "Please enter a number.", 0}, {kMaximum, "nan", "Please enter a number.", 0},
        {kIntensity, "1x", "Please enter a number.", 0},
    };
    for (const Case& c : cases) {
        messages.clear();
        designer.Cell(c.id)->setText(QString::fromLatin1(c.text));  // pasted past the digits-only check
        EXPECT_FALSE(designer.DoDataExchange(true)) << c.text;
        ASSERT_FALSE(messages.empty()) << c.text;
        // Only the last message is compared, so a case may raise more than one.
        EXPECT_EQ(messages.back(), c.message) << c.text;
        EXPECT_TRUE(designer.isVisible()) << c.text;
        if (c.id == kWidth || c.id == kHeight) {
            EXPECT_EQ(c.id == kWidth ? designer.Width() : designer.Height(), c.stored) << c.text;
            // A stored 5 is a valid size, the one kept after "abc", and Create is not tried with
            // it. The other stored sizes, 0, 10001 and -3, must be refused by Create as well.
            if (c.stored != 5) {
                messages.clear();
                designer.findChild<QPushButton*>("1109")->click();
                EXPECT_EQ(designer.Kernel(), nullptr) << c.text;
                EXPECT_TRUE(designer.isEnabled()) << c.text;
            }
        }
        // Back to a valid value, so the next case starts clean. This is also why "abc" in the
        // height leaves 5 stored, after the -3 of the case before it.
        designer.Cell(c.id)->setText(QStringLiteral("5"));
        EXPECT_TRUE(designer.DoDataExchange(true)) << c.text;
    }
    EXPECT_EQ(designer.Width(), 5);
    EXPECT_EQ(designer.Kernel(), nullptr);

    // A Gaussian of deviation 0 would be all NaN.
    designer.Radio(kGaussian)->click();
    messages.clear();
    Type(designer.Cell(kDeviation), "0");
    // Zero is a valid number for the cell and is stored without complaint; the refusal comes from
    // Create.
    EXPECT_EQ(designer.Deviation(), 0.0);
    designer.findChild<QPushButton*>("1109")->click();
    EXPECT_EQ(designer.Kernel(), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"Standard deviation parameter supplied should be a positive number"});
    // Ties the text to entry 3024 of the engine's message table, so a change to either one is
    // noticed.
    EXPECT_EQ(OZO_EReport::GetMessageText(3024), "Standard deviation parameter supplied should be a positive number");
}

TEST_F(KernelDesignerTest, EnterKeepsItOpenAndEscapeCloses) {
    OZO_DlgKerDsgn designer;
    designer.show();
    designer.Cell(kWidth)->setFocus();
    // A QDialog normally presses its default button on Return or Enter. Both keys are tried, one
    // through a cell and one on the dialog itself, and neither may close it or create a kernel.
    QTest::keyClick(designer.Cell(kWidth), Qt::Key_Return);
    QTest::keyClick(&designer, Qt::Key_Enter);
    EXPECT_TRUE(designer.isVisible());
    EXPECT_EQ(designer.Kernel(), nullptr);
    QTest::keyClick(&designer, Qt::Key_Escape);
    EXPECT_FALSE(designer.isVisible());
    EXPECT_EQ(designer.result(), QDialog::Rejected);
}

TEST_F(KernelDesignerTest, NormalisedGaussianSumsToOne) {
    OZO_DlgKerDsgn designer;
    designer.show();
    // The equal box is still checked, so this gives a 9 x 9 kernel, the 81 values expected below.
    Type(designer.Cell(kWidth), "9");
    designer.Radio(kGaussian)->click();
    Type(designer.Cell(kDeviation), "1.5");
    designer.Check(kNormalised)->click();
    designer.findChild<QPushButton*>("1109")->click();
    ASSERT_NE(designer.Kernel(), nullptr);
    const std::vector<double> v = Pixels(*designer.Kernel()->Image());
    ASSERT_EQ(v.size(), 81u);
    double sum = 0;
    for (double x : v) sum += x;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // exp(-(dx^2 + dy^2) / 4.5) about the centre, over the sum.
    double expectedSum = 0;
    // The divisor 4.5 is 2 * 1.5 * 1.5, from the deviation typed above, and the centre of nine
    // cells is at 4.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) expectedSum += std::exp(-((x - 4) * (x - 4) + (y - 4) * (y - 4)) / 4.5);
    // Index 40 is 4 * 9 + 4, the centre, where the exponent is 0 and the value before normalising
    // is 1.
    EXPECT_NEAR(v[40], 1.0 / expectedSum, 1e-15);
    // The corner is 4 away in both directions, and 16 + 16 gives the 32.
    EXPECT_NEAR(v[0], std::exp(-32 / 4.5) / expectedSum, 1e-15);
    EXPECT_EQ(PixelEditorOf(*designer.Kernel())->windowTitle(), "Kernel");
    EXPECT_FALSE(designer.isEnabled());
    CloseEditor(designer);
}

TEST_F(KernelDesignerTest, LoadKeepsDoublesConvertsFloatsAndRefusesTheRest) {
    const std::string floats = WriteImage<float>("f", OZOengine::IMG_FLOAT, 3, 7, [](int64_t i) { return 0.1f * float(i); });
    const std::string doubles = WriteImage<double>("d", OZOengine::IMG_DOUBLE, 4, 2, [](int64_t i) { return 1.0 / double(i + 3); });
    const std::string bytes = WriteImage<uint8_t>("b", OZOengine::IMG_GREY8, 4, 4, [](int64_t i) { return i; });
    const std::string garbage = Path("garbage.tif");
    std::ofstream(garbage) << "not an image at all";
    int unreadable = 0;
    // Opening the garbage file directly yields the status the engine raises for it, so the
    // expected message can be looked up instead of being written out here.
    try {
        OZO_ImgOpd probe(OZO_Rect{0, 0, 120, 90}, garbage);
    } catch (const OZOengine::RaisedStatus& raised) {
        unreadable = raised.Status();
    }
    // A status of 0 would mean that the probe raised nothing, and the refusal below would be
    // compared with the wrong text.
    ASSERT_NE(unreadable, 0);

    OZO_DlgKerDsgn designer;
    designer.show();
    // Float: converted, its size stored (the boxes keep theirs).
    openPaths = {floats};
    designer.findChild<QPushButton*>("1092")->click();
    ASSERT_NE(designer.Kernel(), nullptr);
    EXPECT_EQ(designer.Kernel()->Image()->TypeCode(), OZOengine::IMG_DOUBLE);
    std::vector<double> expected;
    // The product is formed in float and then widened, as the file's samples were. Working in
    // double would give slightly different numbers, and the comparison is exact.
    for (int i = 0; i < 21; ++i) expected.push_back(double(0.1f * float(i)));
    EXPECT_EQ(Pixels(*designer.Kernel()->Image()), expected);
    EXPECT_EQ(PixelEditorOf(*designer.Kernel())->windowTitle().toStdString(), floats);
    EXPECT_EQ(designer.Width(), 3);
    EXPECT_EQ(designer.Height(), 7);
    // The cell still shows 5 while the stored width is 3, and the equal box does not force the
    // loaded 3 x 7 to be square. The Create below works from the stored sizes.
    EXPECT_EQ(designer.Cell(kWidth)->text(), "5");
    CloseEditor(designer);
    // Create untouched makes a kernel of the loaded size.
    designer.findChild<QPushButton*>("1109")->click();
    ASSERT_NE(designer.Kernel(), nullptr);
    EXPECT_EQ(designer.Kernel()->Image()->width, 3);
    EXPECT_EQ(designer.Kernel()->Image()->height, 7);
    CloseEditor(designer);

    openPaths = {doubles};
    designer.findChild<QPushButton*>("1092")->click();
    ASSERT_NE(designer.Kernel(), nullptr);
    EXPECT_EQ(Pixels(*designer.Kernel()->Image()),
              (std::vector<double>{1.0 / 3, 1.0 / 4, 1.0 / 5, 1.0 / 6, 1.0 / 7, 1.0 / 8, 1.0 / 9, 1.0 / 10}));
    CloseEditor(designer);
    messages.clear();

    struct Refusal {
        std::string path;
        std::string message;
    };
    const Refusal refusals[] = {
        {bytes, "This is a 8 bit image. Only images of type double(64-bit) or float(32-bit) can be used as convolution kernels"},
        {garbage, OZO_EReport::GetMessageText(unreadable)},
    };
    // A refused file must leave the designer as it was: no kernel, still enabled, and exactly one
    // message.
    for (const Refusal& r : refusals) {
        messages.clear();
        openPaths = {r.path};
        designer.findChild<QPushButton*>("1092")->click();
        EXPECT_EQ(designer.Kernel(), nullptr) << r.path;
        EXPECT_TRUE(designer.isEnabled()) << r.path;
        EXPECT_EQ(messages, std::vector<std::string>{r.message}) << r.path;
    }
    // A cancelled file dialog does nothing.
    messages.clear();
    // The last refusal used up the only queued path, so the hook now answers as if the dialog had
    // been cancelled.
    designer.findChild<QPushButton*>("1092")->click();
    EXPECT_EQ(designer.Kernel(), nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(KernelDesignerTest, FlatKernelFromToolsIsEditedSavedAndClosed) {
    // The settings go to a file in the temporary folder, which keeps the test apart from any real
    // settings.
    CMainFrame frame(QString::fromStdString(Path("settings.ini")));
    ASSERT_TRUE(frame.IsCommandEnabled(32931));
    bool ran = false;
    // The runner stands in for running a modal dialog, so this body executes inside the OnCommand
    // call further down. What it returns serves as the dialog's result; a dialog of another class
    // gets 0.
    SetModalDialogRunner([&](QDialog& dialog) {
        auto* designer = dynamic_cast<OZO_DlgKerDsgn*>(&dialog);
        if (!designer) return 0;
        // Shows that the command really opened the designer; without it the checks in this body
        // could be skipped unnoticed.
        ran = true;
        designer->show();
        QApplication::processEvents();
        // Normalising a flat 5 x 5 kernel makes each pixel 1 / 25 = 0.04, the value looked for in
        // the files.
        designer->Check(kNormalised)->click();
        designer->findChild<QPushButton*>("1109")->click();
        OZO_ImgDoc* kernel = designer->Kernel();
        if (!kernel || !kernel->EditorWindow()) return 0;
        EXPECT_FALSE(designer->isEnabled());
        OZO_ImgEdit* editor = PixelEditorOf(*kernel);
        QApplication::processEvents();
        // The 5 x 5 kernel opens large enough to point at: each pixel a square of 20 or more.
        EXPECT_GE(editor->CellSide(), 20);
        EXPECT_GE(editor->viewport()->width(), 5 * editor->CellSide());
        // The centre pixel through the neighbourhood cells, clicked near its cell's corner.
        const QPoint centre = editor->ViewportPointOf(2, 2) - QPoint(editor->CellSide() / 2 - 1, editor->CellSide() / 2 - 1);
        QTest::mouseMove(editor->viewport(), centre);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, centre);
        EXPECT_TRUE(editor->Editing());
        // Index 12 is the middle of the 25 cells, 2 * 5 + 2.
        editor->Dialog()->Cell(12)->setText(QStringLiteral("0.5"));
        editor->Dialog()->findChild<QPushButton*>("1044")->click();
        // The order matters: the double save takes the first path and the float save the second.
        // The ".tiff" name is read back below as "k32.tif".
        savePaths = {Path("k64.tif"), Path("k32.tiff")};
        editor->Action(pixel_editor_ids::kSaveTifDouble)->trigger();
        editor->Action(pixel_editor_ids::kSaveTifFloat)->trigger();
        EXPECT_TRUE(editor->Saved());
        editor->close();
        // The designer must be enabled again, with its kernel gone, before it is dismissed.
        EXPECT_TRUE(ozotest::ProcessEventsUntil([&] { return designer->isEnabled(); }));
        EXPECT_EQ(designer->Kernel(), nullptr);
        designer->reject();
        return int(designer->result());
    });
    EXPECT_TRUE(frame.OnCommand(32931));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(messages.empty());  // saved: closing asked nothing

    struct Saved {
        std::string path;
        uint16_t bits;
    };
    for (const Saved& s : {Saved{Path("k64.tif"), 64}, Saved{Path("k32.tif"), 32}}) {
        const TiffSamples t = ReadTiff(s.path);
        EXPECT_EQ(t.width, 5u) << s.path;
        EXPECT_EQ(t.height, 5u) << s.path;
        EXPECT_EQ(t.bits, s.bits) << s.path;
        EXPECT_EQ(t.format, SAMPLEFORMAT_IEEEFP) << s.path;
        // The count has to be right before the loop indexes 25 values, and a short read in
        // ReadTiff stops here.
        ASSERT_EQ(t.values.size(), 25u) << s.path;
        for (size_t i = 0; i < 25; ++i) {
            // Only the edited centre differs. The kernel is not normalised again after the edit,
            // so the other 24 pixels keep 0.04 and the sum is now 1.46.
            const double expected = i == 12 ? 0.5 : 0.04;
            if (s.bits == 64) EXPECT_EQ(t.values[i], expected) << s.path << " " << i;
            else EXPECT_EQ(t.values[i], double(float(expected))) << s.path << " " << i;
        }
    }
}

}  // namespace
