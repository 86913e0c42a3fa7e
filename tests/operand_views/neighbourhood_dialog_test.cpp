/*
 * Drives the neighbourhood dialog, a five by five grid of pixel cells with a small picture, as a
 * user and its owner would. The fixture gives each test a fresh recording editor, and the dialogs
 * built on it send their messages there, so a test can check both what was sent and whether the
 * editor was shown again. EnableCellsAround starts an edit, which Store or closing the dialog then
 * ends. The remaining tests cover the parsing of cell text, cell widths, the picture, and the
 * contrast of drawn numbers measured from grabbed pixels.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/status_codes.h"
#include "operand_views/item_edit.h"
#include "operand_views/neighbourhood_dialog.h"
#include "operands/display_bitmap.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"
#include "tests/platform/whole_texts.h"

namespace {

// For a double, min() is the smallest positive normal number, not the most negative one, so 0 and
// negative pixel values stay distinct from "no value".
constexpr double kNone = std::numeric_limits<double>::min();

// The pixel editor's stand-in: records what the dialog sends.
class FakeEditor : public ozo::MessageTarget<QWidget> {
public:
    intptr_t OnMessage(uint32_t message, uint64_t, int64_t) override {
        received.push_back(message);
        return 0;
    }
    std::vector<uint32_t> received;
};

TEST(NeighbourhoodCellTest, ParsesFirstAndSecondValues) {
    struct Case {
        const char* text;
        double first, second;
    };
    // An empty part before a comma counts as 0, while wholly empty text gives no value at all.
    // After the comma it is the other way round: "3," has no second value, but the unreadable "x"
    // gives 0. A semicolon does not separate values, so "1;2" yields only 1.
    const Case cases[] = {
        {"2,5", 2, 5}, {",5", 0, kNone}, {"", kNone, kNone}, {"1;2", 1, kNone}, {" 7", 7, kNone},
        {"1e-05,x", 1e-05, 0}, {"3,", 3, kNone},
    };
    for (const Case& c : cases) {
        const auto [first, second] = ParseCellText(c.text);
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
    EXPECT_EQ(kNone, 2.2250738585072014e-308);
}

class NeighbourhoodDialogTest : public ::testing::Test {
protected:
    // Declared before the editor because members are built in order and a QWidget needs a living
    // QApplication.
    QApplication* app = TestApplication();
    FakeEditor editor;
};

TEST_F(NeighbourhoodDialogTest, CellsInsideTheImageBecomeEditable) {
    OZO_NeigWrDlg dialog(&editor);
    struct Case {
        int x, y, w, h;
        int focus;
        int editable;
    };
    // The expected focus is 1014 plus the index of the last editable cell, counted row by row. For
    // (9, 4) columns 7 to 9 and rows 2 to 6 are inside, so 3 * 5 = 15 cells are editable and the
    // last is 4 * 5 + 2 = 22, giving 1036. With no cell inside, the result is 1014.
    const Case cases[] = {
        {0, 0, 10, 10, 1038, 9},   // top-left pixel: rows y.., columns x..
        {9, 4, 10, 10, 1036, 15},  // last column: the last editable cell is (x, y + 2)
        {5, 5, 10, 10, 1038, 25},
        {50, 50, 10, 10, 1014, 0},  // none inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialog.EnableCellsAround(c.x, c.y, c.w, c.h), c.focus) << c.x;
        int editable = 0;
        for (int i = 0; i < 25; ++i) editable += !dialog.Cell(i)->isReadOnly();
        EXPECT_EQ(editable, c.editable) << c.x;
    }
    dialog.EnableCellsAround(0, 0, 10, 10);
    EXPECT_TRUE(dialog.Cell(0)->isReadOnly());  // (x - 2, y - 2) lies outside
    EXPECT_EQ(dialog.Cell(0)->palette().color(QPalette::Disabled, QPalette::Base), QColor(0xBE, 0xBE, 0xBE));
    EXPECT_EQ(dialog.Cell(24)->palette().color(QPalette::Base), QColor(Qt::white));
    dialog.DisableAllCells();
    for (int i = 0; i < 25; ++i) EXPECT_TRUE(dialog.Cell(i)->isReadOnly());
}

TEST_F(NeighbourhoodDialogTest, CellsGrowToTheirWidestTextAndNeverNarrow) {
    OZO_NeigWrDlg dialog(&editor);
    dialog.show();
    // A complex pixel of two extreme parts is wider than any sample the dialog opened for.
    const QString longest = QStringLiteral("-2.2250738585072014e-308,-1.7976931348623157e+308");
    dialog.FitCellsTo(QStringLiteral("0.5"));
    dialog.Cell(7)->setText(longest);
    // Proves the text does not fit yet; otherwise the checks after the refit could pass without
    // any growth.
    EXPECT_FALSE(ShowsWholeText(*dialog.Cell(7)));
    dialog.FitCellsToTexts();
    // Lets pending layout work run, so that the widths read below are the new ones.
    QApplication::processEvents();
    // Only cell 7 held the long text during the fit, yet each cell must now have room for it.
    for (int i = 0; i < 25; ++i) {
        dialog.Cell(i)->setText(longest);
        EXPECT_TRUE(ShowsWholeText(*dialog.Cell(i))) << i;
    }
    EXPECT_GE(dialog.width(), dialog.minimumSizeHint().width());
    const int wide = dialog.Cell(0)->width();
    for (int i = 0; i < 25; ++i) dialog.Cell(i)->setText(QStringLiteral("1"));
    dialog.FitCellsToTexts();
    QApplication::processEvents();
    EXPECT_EQ(dialog.Cell(0)->width(), wide);
    ExpectWholeLabelsAndButtons(dialog);
}

TEST_F(NeighbourhoodDialogTest, StoreReadsTheCellsAndSendsToTheEditor) {
    OZO_NeigWrDlg dialog(&editor);
    EXPECT_EQ(dialog.findChild<QPushButton*>("1044")->text(), "Store");
    EXPECT_EQ(dialog.windowTitle(), "Neighbourhood View");
    dialog.EnableCellsAround(5, 5, 10, 10);
    // Hidden first, so that finding it shown after the click proves that Store brought it back.
    editor.hide();
    dialog.Cell(12)->setText("2,5");
    dialog.Cell(0)->setText("");
    dialog.findChild<QPushButton*>("1044")->click();
    EXPECT_EQ(editor.received, std::vector<uint32_t>{ozo::UM_NEIGHBOURHOOD_STORE});
    EXPECT_EQ(dialog.firstValues[12], 2);
    EXPECT_EQ(dialog.secondValues[12], 5);
    EXPECT_EQ(dialog.firstValues[0], kNone);
    EXPECT_FALSE(editor.isHidden());
    EXPECT_FALSE(dialog.Editing());
}

TEST_F(NeighbourhoodDialogTest, ClosingMidEditActsAsCancel) {
    OZO_NeigWrDlg dialog(&editor);
    dialog.show();
    dialog.EnableCellsAround(5, 5, 10, 10);
    editor.hide();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(editor.received, std::vector<uint32_t>{ozo::UM_NEIGHBOURHOOD_CANCEL});
    EXPECT_FALSE(editor.isHidden());
    EXPECT_TRUE(dialog.WindowClosed());
    EXPECT_FALSE(dialog.isVisible());
    // Closed while browsing: nothing is sent.
    OZO_NeigWrDlg browsing(&editor);
    // EnableCellsAround is not called here, so no edit is open and closing has nothing to cancel.
    browsing.show();
    editor.received.clear();
    browsing.close();
    EXPECT_TRUE(editor.received.empty());
    EXPECT_TRUE(browsing.WindowClosed());
}

TEST_F(NeighbourhoodDialogTest, TheCornerPictureShowsGreyOutsideTheImage) {
    OZO_BMP display(8, 6, 8, false, 0);
    // Rows are stored bottom up, hence 5 - y. The level 10 * y + x differs for each pixel, so a
    // shifted or flipped copy would show.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) display.StoredRow(5 - y)[x] = uint8_t(10 * y + x);
    OZO_NeigWrDlg dialog(&editor);
    OZO_NeighbBMP* picture = dialog.PictureControl();
    ASSERT_TRUE(picture->CreateBitmap(8));
    EXPECT_EQ(picture->bitsOffset, 1064);
    EXPECT_EQ(picture->rowLength, 8);
    picture->SetColourTable(display);
    EXPECT_EQ(picture->CopyNeighbourhood(display, 0, 0), 0);
    const QImage shown = picture->Picture();
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            // Centred on (0, 0), the first two rows and columns fall outside the image and are
            // grey. Picture cell (4, 4) shows image pixel (2, 2), level 22.
            const int level = (r < 2 || c < 2) ? 127 : 10 * (r - 2) + (c - 2);
            EXPECT_EQ(qRed(shown.pixel(c, r)), level) << r << "," << c;
        }
    // Drawn stretched over the control.
    dialog.show();
    QApplication::processEvents();
    const QImage grabbed = picture->grab().toImage();
    const QRect inside = picture->contentsRect();
    EXPECT_EQ(qRed(grabbed.pixel(inside.left() + 2, inside.top() + 2)), 127);
    EXPECT_EQ(qRed(grabbed.pixel(inside.right() - 2, inside.bottom() - 2)), 22);
    // A 24-bit display bitmap does not fit an 8-bit picture.
    OZO_BMP colour(8, 6, 24, false, 0);
    EXPECT_EQ(picture->CopyNeighbourhood(colour, 3, 3), OZOengine::ST_BITMAP_BPP_DIFFERS);
    // A refused copy must leave the earlier picture untouched.
    EXPECT_EQ(picture->Picture(), shown);
}

TEST_F(NeighbourhoodDialogTest, ACellKeepsEveryTypedDigitAndReportsKeys) {
    OZO_NeigWrDlg dialog(&editor);
    dialog.show();
    dialog.EnableCellsAround(5, 5, 10, 10);
    OZO_DlgItemEdit* cell = dialog.Cell(12);
    cell->setFocus();
    editor.received.clear();
    // A pixel takes the value as typed: no key release cuts it to six digits.
    QTest::keyClicks(cell, "1.23456789");
    EXPECT_EQ(cell->text(), "1.23456789");
    // The number follows the typing, with no separate step to read the text.
    EXPECT_EQ(cell->value, 1.23456789);
    EXPECT_EQ(editor.received.size(), 0u);  // key releases go to the dialog, not the editor
    cell->clear();
    QTest::keyClicks(cell, "1e-05");
    EXPECT_EQ(cell->text(), "1e-05");
}

}  // namespace

namespace {

// Relative luminance of an sRGB colour: each channel is made linear before weighting, so black
// gives 0 and white 1.
double Luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The contrast between a cell's text and its background, as drawn: the background is the colour of
// the cell's middle right (no text there), the text the pixel that differs from it most.
double DrawnContrast(QWidget& cell) {
    const QImage shot = cell.grab().toImage();
    const QRgb background = shot.pixel(shot.width() - 6, shot.height() / 2);
    // Starting the text at the background's luminance makes a cell with no visible text score 1,
    // which fails the check.
    double lb = Luminance(background), lt = lb;
    // The three pixel margin keeps the cell's border from being taken for text.
    for (int y = 3; y < shot.height() - 3; ++y)
        for (int x = 3; x < shot.width() / 2; ++x) {
            const double l = Luminance(shot.pixel(x, y));
            if (std::abs(l - lb) > std::abs(lt - lb)) lt = l;
        }
    // Black on white gives 1.05 / 0.05 = 21, the highest possible ratio.
    return (std::max(lb, lt) + 0.05) / (std::min(lb, lt) + 0.05);
}

}  // namespace

// A cell's number is readable whether the cell takes input or not (at least 4.5 : 1).
TEST(NeighbourhoodCellTest, NumbersAreReadableInEveryCell) {
    TestApplication();
    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editable" : "read-only");
        QWidget window;
        auto* cell = new OZO_DlgItemEdit(&window);
        cell->setGeometry(0, 0, 160, 28);
        cell->setText(QStringLiteral("88"));
        cell->SetEditable(editable);
        window.show();
        EXPECT_GE(DrawnContrast(*cell), 4.5);
    }
}
