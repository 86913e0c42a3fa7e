/*
 * Checks the gamma rules as plain functions, then the dialog built on them, driven by keys, clicks
 * and slider signals. The dialog reports a gamma by posting a message to its owner, here a
 * recorder, and the fixture turns the recorded messages back into floats. Tests first drain and
 * clear whatever opening the dialog posted, so that only the step under test is counted. After a
 * step the posted value, the slider, the text box and the curve have to agree on one gamma.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "operand_views/gamma_dialog.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"

using namespace gamma_rules;

namespace {

// The values fit gamma = 10^(1 - position / 50). For gamma 2 that gives 50 x (1 - 0.30103) =
// 34.95, rounded to 35. Gammas outside 0.1 to 10 stop at the ends of the slider.
TEST(GammaRulesTest, SliderMapping) {
    EXPECT_DOUBLE_EQ(GammaFromSlider(0), 10.0);
    EXPECT_DOUBLE_EQ(GammaFromSlider(50), 1.0);
    EXPECT_DOUBLE_EQ(GammaFromSlider(100), 0.1);
    struct Case {
        double gamma;
        int position;
    };
    const Case cases[] = {{0.05, 100}, {20, 0}, {20000, 0}, {1, 50}, {10, 0}, {0.1, 100}, {2, 35}, {0, 100}};
    for (const Case& c : cases) EXPECT_EQ(SliderFromGamma(c.gamma), c.position) << c.gamma;
    // The clamp allows 0.0001 to 10000, far more than the slider can show, so a typed gamma may
    // rest at a slider end without being changed to that end's value.
    EXPECT_EQ(ClampGamma(0), 0.0001);
    EXPECT_EQ(ClampGamma(20000), 10000);
}

TEST(GammaRulesTest, CurvesForOneAndZero) {
    const std::vector<QPoint> straight = CurvePoints(4, 1.0);
    EXPECT_EQ(straight, (std::vector<QPoint>{{0, 4}, {1, 3}, {2, 2}, {3, 1}}));
    // The exponent is 1 / gamma = 10000, and even (199/200)^10000 is about e^-50, which truncates
    // to a height of 0.
    for (const QPoint& p : CurvePoints(200, 1.0e-4)) EXPECT_EQ(p.y(), 200) << p.x();  // flat along the bottom
    const std::vector<QPoint> two = CurvePoints(4, 2.0);  // sqrt: 4 - trunc(4 x sqrt(k/4))
    // For k = 2: 4 x sqrt(0.5) = 2.83, truncated to 2, so y = 2; for k = 3: 3.46 gives 3, so y =
    // 1.
    EXPECT_EQ(two, (std::vector<QPoint>{{0, 4}, {1, 2}, {2, 2}, {3, 1}}));
}

TEST(GammaRulesTest, EditBoxTexts) {
    struct Case {
        const char* text;
        int kind;
        bool valid;
    };
    // Kind 1 takes decimal numbers, kind 0 whole ones. The empty text and "1." have to pass, since
    // a user goes through them while typing; a lone "-" does not pass.
    const Case cases[] = {
        {"1.5x", 1, false}, {"-", 1, false}, {"1.", 1, true}, {"", 1, true}, {"inf", 1, false},
        {"nan", 1, false}, {"-2", 1, true}, {"1e400", 1, false}, {"  1.000", 1, true}, {"+3", 1, true},
        {"12", 0, true}, {"1.5", 0, false}, {"99999999999999999999", 0, false}, {"-7", 0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsNumberText(c.text, c.kind), c.valid) << c.text;
    EXPECT_EQ(LeadingNumber("2.5abc"), 2.5);
    EXPECT_EQ(LeadingNumber("abc"), 0.0);
    EXPECT_EQ(LeadingNumber(""), 0.0);
}

class GammaDialogTest : public ::testing::Test {
protected:
    // Members are built in order, so the application exists before the owner does.
    QApplication* app = TestApplication();
    ozotest::Recorder owner;

    // Messages posted so far, and those their handling posts.
    std::vector<float> Posted() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        std::vector<float> out;
        for (const auto& r : owner.received) {
            EXPECT_EQ(r.message, ozo::UM_GAMMA_CHANGED);
            // The low 32 bits of wParam are the bit pattern of the float, so they are
            // reinterpreted and not converted.
            out.push_back(std::bit_cast<float>(uint32_t(r.wParam)));
        }
        return out;
    }
};

TEST_F(GammaDialogTest, OkPostsTheStartOnceAndCancelTwice) {
    for (bool ok : {true, false}) {
        owner.received.clear();
        OZO_GammaDlg dialog(&owner);
        dialog.gamma = 2.0;
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "Set Gamma");
        EXPECT_EQ(dialog.Slider()->value(), 35);
        EXPECT_EQ(dialog.Edit()->text(), "  2.000");
        dialog.findChild<QPushButton*>(QString::number(ok ? gamma_ids::kOk : gamma_ids::kCancel))->click();
        // Cancel leads to the starting gamma being posted twice in all, OK to a single post.
        EXPECT_EQ(Posted(), (ok ? std::vector<float>{2.0f} : std::vector<float>{2.0f, 2.0f}));
        EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST_F(GammaDialogTest, TypedGammaTakesEffectWithEnter) {
    struct Case {
        const char* typed;
        const char* shown;
        float posted;
        int slider;
        double curve;  // the gamma the curve shows
    };
    const Case cases[] = {
        {"0", "  0.000", 0.0001f, 100, 0.0001},
        {"20", " 20.000", 20.0f, 0, 20.0},
        {"20000", "10000.000", 10000.0f, 0, 10000.0},
        {"-2", "  2.000", 2.0f, 35, 2.0},  // "-" alone is refused as it is typed
        // Beyond a float: the largest gamma, for the curve as for the display.
        {"10000000000000000000000000000000000000000000", "10000.000", 10000.0f, 0, 10000.0},
    };
    for (const Case& c : cases) {
        OZO_GammaDlg dialog(&owner);
        dialog.show();
        Posted();
        owner.received.clear();
        dialog.Edit()->clear();
        QTest::keyClicks(dialog.Edit(), c.typed);
        EXPECT_TRUE(Posted().empty()) << c.typed;  // nothing before Enter
        QTest::keyClick(dialog.Edit(), Qt::Key_Return);
        EXPECT_EQ(Posted(), std::vector<float>{c.posted}) << c.typed;
        EXPECT_EQ(dialog.Edit()->text(), c.shown) << c.typed;
        EXPECT_EQ(dialog.Slider()->value(), c.slider) << c.typed;
        EXPECT_TRUE(dialog.isVisible()) << c.typed;  // Enter in the box does not end the dialog
        const int n = int(dialog.Curve()->Points().size());
        ASSERT_GT(n, 0);
        EXPECT_EQ(dialog.Curve()->Points(), CurvePoints(n, c.curve)) << c.typed;
    }
}

TEST_F(GammaDialogTest, APastedNegativeGammaIsClampedForTheCurveToo) {
    OZO_GammaDlg dialog(&owner);
    dialog.show();
    Posted();
    owner.received.clear();
    // setText skips the check made on typed keys, so here the minus sign survives and -2 is
    // clamped to 0.0001.
    dialog.Edit()->setText("-2");
    QTest::keyClick(dialog.Edit(), Qt::Key_Return);
    EXPECT_EQ(Posted(), std::vector<float>{0.0001f});
    EXPECT_EQ(dialog.Slider()->value(), 100);
    const int n = int(dialog.Curve()->Points().size());
    for (const QPoint& p : dialog.Curve()->Points()) EXPECT_EQ(p.y(), n) << p.x();
}

TEST_F(GammaDialogTest, TheSliderPostsOnRelease) {
    OZO_GammaDlg dialog(&owner);
    dialog.show();
    Posted();
    owner.received.clear();
    dialog.Slider()->setValue(0);  // keyboard or code: no gamma yet
    EXPECT_TRUE(Posted().empty());
    // Sent by hand, as setValue does not release the slider. Position 0 stands for gamma 10.
    emit dialog.Slider()->sliderReleased();
    EXPECT_EQ(Posted(), std::vector<float>{10.0f});
    EXPECT_EQ(dialog.Curve()->gamma, 10.0);
    EXPECT_EQ(dialog.Edit()->text(), " 10.000");
}

TEST_F(GammaDialogTest, TheEditBoxRestoresItsLastValidText) {
    OZO_EditBox box;
    box.show();
    QTest::keyClicks(&box, "1.5");
    QTest::keyClick(&box, Qt::Key_X);
    EXPECT_EQ(box.text(), "1.5");
    // The cursor is put back after the last good character too, so typing can go on.
    EXPECT_EQ(box.cursorPosition(), 3);
    box.clear();
    QTest::keyClick(&box, Qt::Key_Minus);
    EXPECT_EQ(box.text(), "");
    QTest::keyClicks(&box, "inf");
    EXPECT_EQ(box.text(), "");
    QTest::keyClicks(&box, "1.");
    EXPECT_EQ(box.text(), "1.");
}

TEST_F(GammaDialogTest, TheCurveDrawsWhiteOnBlue) {
    OZO_GammaDlg dialog(&owner);
    dialog.show();
    QApplication::processEvents();
    const QImage picture = dialog.Curve()->grab().toImage();
    const QRect c = dialog.Curve()->contentsRect();
    EXPECT_EQ(QColor(picture.pixel(c.left() + 5, c.top() + 2)), QColor(31, 63, 127));
    // Gamma 1: the diagonal from the lower left.
    const int n = std::min(c.width(), c.height());
    // The drawn line may fall one pixel above or below the computed point, so three rows are tried
    // and one white pixel is enough.
    int white = 0;
    for (int dy = -1; dy <= 1; ++dy)
        white += QColor(picture.pixel(c.left() + n / 2, c.top() + n - n / 2 + dy)) == QColor(Qt::white);
    EXPECT_GE(white, 1);
}

}  // namespace
