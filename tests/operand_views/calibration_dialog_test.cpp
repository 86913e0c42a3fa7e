// The calibration dialog, its units list and the window in which a line of known length is drawn:
// fixtures written by libtiff, the user's drags sent as mouse events, boxes answered by the hook.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/status_messages.h"
#include "operand_views/calibration_dialog.h"
#include "operand_views/calibration_window.h"
#include "platform/events/question_hook.h"
#include "tests/io/tiff_fixtures.h"
#include "tests/operand_views/calibration_test_support.h"
#include "tests/platform/qt_application.h"
#include "tests/platform/whole_texts.h"

using namespace calibration_ids;
using namespace calibration_test;

namespace {

// The fixture plays the user: a question hook records what the code asks and answers it at once,
// so no real box blocks a test. A test sets imagePath to choose a file, drives the widgets, then
// looks at asked, at Boxes() and at the dialog's fields.
class CalibrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        OZOengine::OZO_EReport::PopulateMessages();
        // The hook captures this fixture, so it is valid only between SetUp and TearDown. It also
        // runs in the middle of the click that raises the question, so imagePath must be set
        // before that click.
        SetQuestionHook([this](const OZO_Question& q) {
            asked.push_back(q);
            OZO_Answer a;
            if (q.kind == OZO_Question::OpenFile) {
                // An empty imagePath stands for a user who cancels the file question.
                a.button = imagePath.empty() ? OZO_Answer::kIdCancel : OZO_Answer::kIdOk;
                a.path = imagePath;
            } else {
                a.button = OZO_Answer::kIdOk;
            }
            return a;
        });
    }
    // Without this the hook would keep a pointer to a destroyed fixture and the next question
    // would use it.
    void TearDown() override { SetQuestionHook({}); }

    // Leaves the file questions out, so that a test can count the messages alone even though
    // opening an image is itself a question.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const OZO_Question& q : asked)
            if (q.kind == OZO_Question::MessageBox) out.push_back(q.text);
        return out;
    }
    // The dialog shown (not modally), then "Pixel count from image" on the file.
    OZO_CalibImg* OpenImage(OZO_CalibDlg& dialog, const std::string& path) {
        imagePath = path;
        if (!dialog.isVisible()) dialog.show();
        Button(dialog, kFromImage)->click();
        // Lets posted messages and pending window events run, so that the caller sees the settled
        // state.
        QApplication::processEvents();
        // Null when the dialog holds no window, as after the window was closed.
        return dialog.CalibrationWindow();
    }
    QString CountText(const OZO_CalibDlg& dialog) const { return dialog.Edit(kPixelCount)->text(); }

    ozotest::TempDir folder;
    std::string imagePath;
    std::vector<OZO_Question> asked;
};

TEST_F(CalibrationTest, TheListOffersTheTwentyTwoUnitsInOrderAsPercentG) {
    // The list stands alone here, so the call that fills it is made by hand. Its 22 entries are
    // zero and the 21 powers of ten from -10 to 10. With %g a value goes to exponent form below
    // 0.0001 and from 1000000 up, hence 0.0001 but 1e-05, and 100000 but 1e+06.
    OZO_MPUList list;
    list.PreSubclassWindow();
    const char* texts[] = {"0",    "1e-10", "1e-09", "1e-08", "1e-07", "1e-06", "1e-05", "0.0001",
                           "0.001", "0.01", "0.1",   "1",     "10",    "100",   "1000",  "10000",
                           "100000", "1e+06", "1e+07", "1e+08", "1e+09", "1e+10"};
    ASSERT_EQ(list.count(), 22);
    for (int i = 0; i < 22; ++i) EXPECT_EQ(list.item(i)->text().toStdString(), texts[i]) << i;
    // Rows are used as indexes, so they must stay in numeric order; sorted as texts, 1e-10 would
    // come after 1e-09.
    EXPECT_FALSE(list.isSortingEnabled());
    EXPECT_EQ(list.currentRow(), 0);
    // Widgets are found by their id written in decimal as the object name, as Button() does for
    // the push buttons.
    EXPECT_EQ(list.objectName(), "1063");
}

// A power of ten sits at its exponent plus 11: 0.001 at -3 + 11 = 8, 1 at 11, 1e10 at 21. A value
// that is not in the list, such as 0.002, falls back to row 0.
TEST_F(CalibrationTest, SelectValueChoosesTheMatchingEntryOrTheFirst) {
    const struct {
        double x;
        int index;
        const char* shown;
    } cases[] = {
        {0.001, 8, "0.001"}, {0.002, 0, "0"}, {1e10, 21, "1e+10"}, {1e-10, 1, "1e-10"}, {0.0, 0, "0"}, {1.0, 11, "1"},
    };
    for (const auto& c : cases) {
        OZO_CalibDlg dialog;
        // Selected before the dialog is initialised; the checks after OnInitDialog show that
        // initialising keeps the choice.
        EXPECT_EQ(dialog.UnitsList()->SelectValue(c.x), c.index) << c.x;
        dialog.OnInitDialog();
        ASSERT_NE(dialog.UnitsList()->currentItem(), nullptr);
        EXPECT_EQ(dialog.UnitsList()->currentItem()->text().toStdString(), c.shown);
        // Choosing in the list moves the index the same way.
        dialog.UnitsList()->setCurrentRow(0);
        // The row was set to 0 first, so for a non-zero index this is a real change of row and the
        // list has to update its index from it.
        dialog.UnitsList()->setCurrentRow(c.index);
        EXPECT_EQ(dialog.UnitsList()->index, c.index);
    }
}

// The count is the larger of the two side lengths plus one, not the geometric length: from (5, 5)
// to (45, 25) the sides are 40 and 20, giving 41, while the distance is about 44.7. Swapping the
// ends changes nothing. Equal ends give 0 instead of 1.
TEST_F(CalibrationTest, TheCountIsTheDigitalLinesPointCount) {
    const struct {
        QPoint from, to;
        int count;
    } cases[] = {
        {{10, 7}, {109, 7}, 100},  // both end pixels counted
        {{5, 5}, {45, 25}, 41},    // a diagonal: the longer side plus one
        {{45, 25}, {5, 5}, 41},
        {{0, 0}, {0, 9}, 10},
        {{3, 3}, {3, 3}, 0},       // no line
    };
    for (const auto& c : cases)
        EXPECT_EQ(calibration_window::LinePointCount(c.from, c.to), c.count) << c.from.x() << "," << c.to.x();
}

// The starting values are themselves valid entries, being the lower limits that OK accepts: length
// 0 and count 1.
TEST_F(CalibrationTest, TheFieldsStartAsTheDialogsDefaults) {
    OZO_CalibDlg dialog;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), "Calibrate image");
    EXPECT_EQ(dialog.Edit(kLength)->text(), "0");
    EXPECT_EQ(CountText(dialog), "1");
    // The unit is kept as the text of the chosen row, here row 0.
    EXPECT_EQ(dialog.unitText, "0");
    EXPECT_EQ(dialog.UnitsList()->currentRow(), 0);
    EXPECT_EQ(Button(dialog, kFromImage)->text(), "Pixel count from image");
    for (const auto& [id, text] : {std::pair{kPixelsLabel, "pixels"}, {kEqualsLabel, "equals"}, {kMetresLabel, "metres"}}) {
        auto* label = dialog.findChild<QLabel*>(QString::number(id));
        ASSERT_NE(label, nullptr) << id;
        EXPECT_EQ(label->text().toStdString(), text);
    }
}

TEST_F(CalibrationTest, LongLengthsAndCountsShowWhole) {
    OZO_CalibDlg dialog;
    // Every digit that reads the length back, and the largest count.
    dialog.length = -2.2250738585072014e-308;
    // INT_MIN is the longest text an int can have, eleven characters with its sign. OK would
    // refuse it, but here only the width of the box matters.
    dialog.pixelCount = INT_MIN;
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.Edit(kLength)->text(), "-2.2250738585072014e-308");
    EXPECT_TRUE(ShowsWholeText(*dialog.Edit(kLength)));
    EXPECT_TRUE(ShowsWholeText(*dialog.Edit(kPixelCount)));
    // A text put in after the dialog is laid out must fit too. It is 24 characters long, the same
    // as the length shown before it.
    dialog.Edit(kLength)->setText(QStringLiteral("0.30000000000000004e+100"));
    QApplication::processEvents();
    EXPECT_TRUE(ShowsWholeText(*dialog.Edit(kLength)));
    ExpectWholeLabelsAndButtons(dialog);
}

// Right-drag on an 8-bit picture: the count follows every move; a press outside the image starts
// no line, a move without a line posts 0, which the dialog ignores; OK takes the typed length and
// the chosen unit and deletes the window.
TEST_F(CalibrationTest, RightDragMeasuresAndOkTakesTheValues) {
    WriteFlatTiff(folder.File("plate.tif"), 160, 90, 8, 10);
    OZO_CalibDlg dialog;
    // A QPointer turns null when its object is destroyed, which is how the end of the test sees
    // that OK deleted the window.
    QPointer<OZO_CalibImg> window = OpenImage(dialog, folder.File("plate.tif"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Draw line of known length");
    // The window opens at the size of the image and without scroll bars, so in this test viewport
    // points are image pixels.
    EXPECT_EQ(window->geometry(), QRect(20, 10, 160, 90));
    EXPECT_FALSE(window->HasHorizontalBar() || window->HasVerticalBar());
    ASSERT_NE(dialog.windowHandle(), nullptr);
    EXPECT_TRUE(dialog.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dialog.isVisible());
    // Beside the picture, on the screen.
    EXPECT_FALSE(dialog.frameGeometry().intersects(window->frameGeometry()));
    EXPECT_TRUE(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
    EXPECT_TRUE(Boxes().empty());
    // The first question asked is the file question, whose text carries the file filters.
    EXPECT_EQ(asked.at(0).text, "Bitmap(*.bmp) |*.bmp | Tif Files(*.tif) | *.tif | Jpeg Files(*.jpg) | *.jpg||");

    // A move before any line: count 0, ignored.
    Mouse(*window, QEvent::MouseMove, {30, 30}, Qt::NoButton, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(CountText(dialog), "1");

    RightDrag(*window, {10, 20}, {109, 20});
    // 109 - 10 = 99 steps, plus one for the first pixel.
    EXPECT_EQ(CountText(dialog), "100");
    EXPECT_EQ(window->LineStart(), QPoint(10, 20));
    EXPECT_EQ(window->LineEnd(), QPoint(109, 20));

    // Leaving the image keeps extending the line.
    RightDrag(*window, {100, 10}, {200, 60});
    // x = 200 lies beyond the 160 pixel width, yet the end is not clamped: 200 - 100 + 1 = 101.
    // Clamped to x = 159 the count would be 60.
    EXPECT_EQ(CountText(dialog), "101");

    // A press outside the image keeps the old line.
    Mouse(*window, QEvent::MouseButtonPress, {170, 5}, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(window->LineStart(), QPoint(100, 10));
    Mouse(*window, QEvent::MouseButtonRelease, {170, 5}, Qt::RightButton, Qt::NoButton);
    QApplication::processEvents();

    // Measures 100 again, because the drag before left 101 in the box and OK reads the box.
    RightDrag(*window, {10, 20}, {109, 20});
    dialog.Edit(kLength)->setText("5");
    dialog.UnitsList()->setCurrentRow(UnitRow(*dialog.UnitsList(), "0.001"));
    Button(dialog, kOk)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The public fields hold the result after OK, converted from the texts in the boxes.
    EXPECT_EQ(dialog.pixelCount, 100);
    EXPECT_EQ(dialog.length, 5.0);
    EXPECT_EQ(dialog.unitText, "0.001");
    // The deletion need not happen inside the click, so events run before the pointer is looked
    // at.
    QApplication::processEvents();
    EXPECT_TRUE(window.isNull());
}

// The line pen contrasts with the picture's mean; its width grows with the pixel count.
TEST_F(CalibrationTest, ThePenFollowsTheMeanAndThePixelCount) {
    // The channels are 255, 128 and 64 less the mean, wrapped at 256. Mean 10 gives 245, 118, 54;
    // mean 200 gives 55, then 128 - 200 = -72 which wraps to 184, and -136 which wraps to 120. The
    // widths show that exactly 10,000 pixels still get 1 and exactly 100,000 still get 2.
    const struct {
        uint32_t w, h;
        uint16_t bits, value;
        QColor colour;
        int width;
    } cases[] = {
        {100, 100, 8, 10, QColor(245, 118, 54), 1},    // 10,000 pixels
        {101, 100, 8, 200, QColor(55, 184, 120), 2},   // 10,100
        {400, 250, 8, 0, QColor(255, 128, 64), 2},     // 100,000
        {400, 300, 16, 300, QColor(211, 84, 20), 3},   // mean 300: its low 8 bits, 44
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The value is part of the name, so that no case reads a file written by another.
        const std::string path = folder.File("pen" + std::to_string(c.value) + ".tif");
        WriteFlatTiff(path, c.w, c.h, c.bits, c.value);
        // Built directly with a null second argument: loading a picture and choosing its pen need
        // no dialog.
        OZO_CalibImg window(QString::fromStdString(path), nullptr);
        ASSERT_EQ(window.LoadImage(), 0);
        EXPECT_EQ(window.LinePen().color(), c.colour);
        EXPECT_EQ(window.LinePen().width(), c.width);
        EXPECT_EQ(window.LinePen().style(), Qt::DashDotDotLine);
        ASSERT_NE(window.Bitmap(), nullptr);
        EXPECT_TRUE(window.Bitmap()->Ready());
    }
}

// The picture is the image through its palette: an 8-bit ramp shows as the grey ramp.
TEST_F(CalibrationTest, ThePictureShowsTheImage) {
    ozotest::TiffLayout layout;
    layout.width = 4;
    layout.height = 2;
    // The second row is the first reversed, so a picture drawn upside down or mirrored fails the
    // checks below.
    WriteTiff(folder.File("ramp.tif"), layout, {0, 50, 100, 255, 255, 100, 50, 0});
    OZO_CalibImg window(QString::fromStdString(folder.File("ramp.tif")), nullptr);
    ASSERT_EQ(window.LoadImage(), 0);
    // Larger than the 4 x 2 picture, so it is shown unscrolled and a grabbed point is the image
    // pixel itself.
    window.resize(200, 200);
    const QImage shot = window.viewport()->grab().toImage();
    EXPECT_EQ(qGray(shot.pixel(1, 0)), 50);
    EXPECT_EQ(qGray(shot.pixel(3, 0)), 255);
    EXPECT_EQ(qGray(shot.pixel(0, 1)), 255);
    EXPECT_EQ(qGray(shot.pixel(3, 1)), 0);
}

TEST_F(CalibrationTest, AnUnreadableImageShowsItsMessageAndNoWindow) {
    {
        // The stream lives in its own block so that the file is flushed and closed before the
        // dialog opens it.
        std::ofstream junk(folder.File("junk.tif"), std::ios::binary);
        junk << "II*\0 not a tiff at all";
    }
    for (const std::string name : {"missing.tif", "junk.tif"}) {
        SCOPED_TRACE(name);
        asked.clear();
        OZO_CalibDlg dialog;
        dialog.show();
        // Differs from the default of 1, so the check below proves that a failed load leaves the
        // typed count alone.
        dialog.Edit(kPixelCount)->setText("7");
        OZO_CalibImg* window = OpenImage(dialog, folder.File(name));
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], "Image for pixel size calibration cannot be open");
        // The failed window object still exists and is merely not shown, so a pointer from
        // CalibrationWindow() does not prove that a picture is in sight.
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(CountText(dialog), "7");
        EXPECT_FALSE(dialog.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    }
}

// One window at a time: a second image replaces the first; closing the window makes the dialog
// forget it; Cancel deletes it.
TEST_F(CalibrationTest, OneWindowAtATime) {
    WriteFlatTiff(folder.File("a.tif"), 30, 20, 8, 1);
    WriteFlatTiff(folder.File("b.tif"), 40, 30, 8, 2);
    OZO_CalibDlg dialog;
    QPointer<OZO_CalibImg> first = OpenImage(dialog, folder.File("a.tif"));
    ASSERT_NE(first, nullptr);
    QPointer<OZO_CalibImg> second = OpenImage(dialog, folder.File("b.tif"));
    // The first window is gone by the time the second one is up, so pointers to it must not be
    // kept across another choice of image.
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ImageWidth(), 40);
    second->close();
    QApplication::processEvents();
    EXPECT_EQ(dialog.CalibrationWindow(), nullptr);

    QPointer<OZO_CalibImg> third = OpenImage(dialog, folder.File("a.tif"));
    ASSERT_NE(third, nullptr);
    // Cancelling the file question keeps no window.
    imagePath.clear();
    // The open window is given up although the question is cancelled; the dialog does not go back
    // to the earlier picture.
    Button(dialog, kFromImage)->click();
    EXPECT_TRUE(third.isNull());
    third = OpenImage(dialog, folder.File("a.tif"));
    Button(dialog, kCancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(third.isNull());
}

TEST_F(CalibrationTest, AWindowLargerThanTheScreenIsCappedToIt) {
    WriteFlatTiff(folder.File("wide.tif"), 3000, 2500, 8, 9);
    OZO_CalibDlg dialog;
    OZO_CalibImg* window = OpenImage(dialog, folder.File("wide.tif"));
    ASSERT_NE(window, nullptr);
    const QRect area = window->screen()->availableGeometry();
    // The frame is compared, not the client area, so the title bar and borders have to fit on the
    // screen as well.
    const QRect outer = window->frameGeometry();
    EXPECT_TRUE(area.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    EXPECT_GT(window->width(), 100);
    // The picture scrolls instead.
    EXPECT_TRUE(window->HasHorizontalBar() || window->HasVerticalBar());
}

// Refused entries name their range and keep the dialog open; the limits themselves pass.
TEST_F(CalibrationTest, BadEntriesAreRefusedWithTheirRange) {
    const char* const lengthRange = "Please enter a number between 0 and 1000000.";
    const char* const countRange = "Please enter an integer between 1 and 2147483647.";
    // No row has more than one bad entry, so a single message is expected. 1e400 exceeds a double
    // and 2147483648 is one more than the largest int. Blanks around a number are accepted, as are
    // the limits 1000000 and 2147483647.
    const struct {
        const char* length;
        const char* count;
        const char* message;  // null: accepted
    } cases[] = {
        {"abc", "1", lengthRange}, {"-1", "1", lengthRange},   {"1000001", "1", lengthRange},
        {"inf", "1", lengthRange}, {"nan", "1", lengthRange},  {"", "1", lengthRange},
        {"1e400", "1", lengthRange}, {"5", "0", countRange},   {"5", "2147483648", countRange},
        {"5", "1.5", countRange},  {"5", "x", countRange},     {"5", "-3", countRange},
        {"5", "", countRange},     {"1000000", "2147483647", nullptr}, {" 0 ", " 12 ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.length) + " / " + c.count);
        asked.clear();
        // A new dialog for each row, as an accepted one is closed and its result would carry over.
        OZO_CalibDlg dialog;
        dialog.show();
        dialog.Edit(kLength)->setText(c.length);
        dialog.Edit(kPixelCount)->setText(c.count);
        Button(dialog, kOk)->click();
        if (c.message) {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0], c.message);
            EXPECT_EQ(asked[0].flags, OZO_Question::kOk | OZO_Question::kExclamation);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_NE(dialog.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(Boxes().empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
}

// Run modally, as the project runs it: showing the picture keeps the dialog's modal run going, and
// the window takes the mouse meanwhile.
TEST_F(CalibrationTest, TheWindowWorksWhileTheDialogRunsModally) {
    WriteFlatTiff(folder.File("plate.tif"), 160, 90, 8, 10);
    imagePath = folder.File("plate.tif");
    QWidget parent;
    parent.show();
    OZO_CalibDlg dialog(&parent);
    bool shown = false, modal = false;
    QString count;
    // exec() below blocks, so the steps are queued first and run inside its event loop: click
    // after 50 ms, draw 100 ms later, read the count after another 50 ms. With the dialog as
    // context object, a timer does not fire once the dialog is gone.
    QTimer::singleShot(50, &dialog, [&] {
        Button(dialog, kFromImage)->click();
        QTimer::singleShot(100, &dialog, [&] {
            OZO_CalibImg* window = dialog.CalibrationWindow();
            shown = window && window->isVisible();
            modal = QApplication::activeModalWidget() == &dialog && dialog.isVisible();
            if (window) {
                QTest::mousePress(window->viewport(), Qt::RightButton, {}, QPoint(20, 25));
                QTest::mouseMove(window->viewport(), QPoint(120, 25));
                QTest::mouseRelease(window->viewport(), Qt::RightButton, {}, QPoint(120, 25));
            }
            // The count reaches the dialog through a posted message, so it is read in a later turn
            // of the loop.
            QTimer::singleShot(50, &dialog, [&] {
                count = CountText(dialog);
                // Ends exec(); without it the test would hang.
                dialog.reject();
            });
        });
    });
    dialog.exec();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(modal);
    // 120 - 20 + 1 pixels, so the mouse reached the picture although another widget was modal.
    EXPECT_EQ(count, "101");
}

}  // namespace
