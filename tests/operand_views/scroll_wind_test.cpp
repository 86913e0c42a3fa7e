/*
 * Tests the scrolling window in two layers: the pure arithmetic in scroll_steps first, then a real
 * window that uses it. Content size and page size yield page and line steps; content, client and
 * bar sizes decide which bars appear and how far each can go. An action or wheel turn becomes a
 * wanted position, which is held to that range before the content moves. The window tests start
 * from a client of 200 x 100 and read the bar thickness at run time, because it depends on the
 * widget style.
 */
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "operand_views/scroll_wind.h"
#include "tests/platform/qt_application.h"

using namespace scroll_steps;

namespace {

TEST(ScrollStepsTest, PageAndLineSteps) {
    struct Case {
        QSize total, page;
        QSize wantTotal, wantPage, wantLine;
    };
    const Case cases[] = {
        // A total under 10 pixels steps by 0.
        {{5, 5}, {0, 0}, {5, 5}, {0, 0}, {0, 0}},
        {{1000, 200}, {0, 0}, {1000, 200}, {100, 20}, {10, 2}},
        // The line is a tenth of the page given, not of the total.
        {{1000, 99}, {50, 0}, {1000, 99}, {50, 9}, {5, 0}},
        // Heights are made non-negative before the derivation.
        {{300, -500}, {0, -40}, {300, 500}, {30, 40}, {3, 4}},
        {{19, 10}, {0, 0}, {19, 10}, {1, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        const Steps s = DeriveSteps(c.total, c.page);
        EXPECT_EQ(s.total, c.wantTotal) << c.total.width() << "x" << c.total.height();
        EXPECT_EQ(s.page, c.wantPage) << c.total.width() << "x" << c.total.height();
        EXPECT_EQ(s.line, c.wantLine) << c.total.width() << "x" << c.total.height();
    }
}

TEST(ScrollStepsTest, WhichBarsAClientNeeds) {
    const QSize bar(15, 12);
    struct Case {
        const char* what;
        QSize total, client;
        QPoint position;
        bool room, horizontal, vertical;
        QSize range, client2;
        QPoint move;
    };
    // The range is the content minus the client left after the bars, and is negative where the
    // content is smaller: 150 - 185 = -35. The position is held to the range, so 150 becomes 100,
    // and it is 0 in a direction without a bar. A client no larger than the bar's thickness has no
    // room, as 15 against 15 shows.
    const Case cases[] = {
        {"smaller both ways", {100, 50}, {200, 100}, {0, 0}, true, false, false, {-100, -50}, {200, 100}, {0, 0}},
        // The horizontal bar takes 12 rows, so the 100 rows no longer fit either.
        {"wider, exactly as high", {300, 100}, {200, 100}, {0, 0}, true, true, true, {115, 12}, {185, 88}, {0, 0}},
        // The vertical bar takes 15 columns, so the 200 columns no longer fit either.
        {"taller, exactly as wide", {200, 300}, {200, 100}, {0, 0}, true, true, true, {15, 212}, {185, 88}, {0, 0}},
        {"taller with room", {150, 300}, {200, 100}, {0, 9}, true, false, true, {-35, 200}, {185, 100}, {0, 9}},
        {"position beyond the range", {300, 50}, {200, 100}, {150, 7}, true, true, false, {100, -38}, {200, 88}, {100, 0}},
        {"position kept", {300, 50}, {200, 100}, {40, 0}, true, true, false, {100, -38}, {200, 88}, {40, 0}},
        {"no room across", {300, 300}, {15, 100}, {3, 3}, false, false, false, {0, 0}, {15, 100}, {0, 0}},
        {"no room down", {300, 300}, {100, 12}, {3, 3}, false, false, false, {0, 0}, {100, 12}, {0, 0}},
    };
    for (const Case& c : cases) {
        const BarFit fit = FitBars(c.total, c.client, bar, c.position);
        EXPECT_EQ(fit.room, c.room) << c.what;
        EXPECT_EQ(fit.horizontal, c.horizontal) << c.what;
        EXPECT_EQ(fit.vertical, c.vertical) << c.what;
        // Without room the other results are not compared.
        if (!c.room) continue;
        EXPECT_EQ(fit.range, c.range) << c.what;
        EXPECT_EQ(fit.client, c.client2) << c.what;
        EXPECT_EQ(fit.move, c.move) << c.what;
    }
}

TEST(ScrollStepsTest, ActionsClampingAndLimits) {
    EXPECT_EQ(ScrollLimit(300, 185), 115);
    EXPECT_EQ(ScrollLimit(100, 185), 0);
    struct Case {
        int code, position, thumb, line, page, want;
    };
    // The result is the wanted position before any limit: a page up from 20 gives 20 - 40 = -20,
    // and the bottom is INT_MAX. The sum saturates instead of overflowing. Tracking takes the
    // thumb's value, while the final thumb position leaves the position at 20.
    const Case actions[] = {
        {kLineUp, 20, 0, 4, 40, 16},   {kLineDown, 20, 0, 4, 40, 24},   {kPageUp, 20, 0, 4, 40, -20},
        {kPageDown, 20, 0, 4, 40, 60}, {kThumbTrack, 20, 77, 4, 40, 77}, {kThumbPosition, 20, 77, 4, 40, 20},
        {kTop, 20, 0, 4, 40, 0},       {kBottom, 20, 0, 4, 40, INT_MAX}, {kNoAction, 20, 77, 4, 40, 20},
        {kPageDown, INT_MAX - 1, 0, 4, 40, INT_MAX},
    };
    for (const Case& c : actions)
        EXPECT_EQ(ActionPosition(c.code, c.position, c.thumb, c.line, c.page), c.want) << "code " << c.code;
    EXPECT_EQ(ClampScroll(20, -40, 115), 0);
    // The displacement is 64 bits wide, so the jump to INT_MAX can be expressed without overflow
    // and still ends at the limit of 115.
    EXPECT_EQ(ClampScroll(20, int64_t(INT_MAX) - 20, 115), 115);
    EXPECT_EQ(ClampScroll(20, 50, 115), 70);
    // A negative limit counts as 0, so content smaller than the client cannot be scrolled.
    EXPECT_EQ(ClampScroll(0, 5, -3), 0);
}

TEST(ScrollStepsTest, WheelSteps) {
    EXPECT_EQ(MulDivRound(-120, 3, 120), -3);
    EXPECT_EQ(MulDivRound(20, 3, 120), 1);    // half rounds away from zero
    EXPECT_EQ(MulDivRound(-20, 3, 120), -1);
    // 10 * 3 / 120 is 0.25 and rounds to 0, whereas 20 * 3 / 120 is exactly one half and gives 1.
    EXPECT_EQ(MulDivRound(10, 3, 120), 0);
    // A divisor of 0 gives -1 instead of a division fault.
    EXPECT_EQ(MulDivRound(7, 3, 0), -1);
    struct Case {
        int delta, lines, line, page, want;
    };
    // The turn is converted to whole lines first and then multiplied by the line step. For -120
    // that is 3 lines of 4, or 12; for -10 it is a quarter of a line, which rounds to no movement.
    const Case cases[] = {
        {-120, 3, 4, 40, 12},    // one notch towards the user: three lines of 4
        {120, 3, 4, 40, -12},
        {-1200, 3, 4, 40, 40},   // never more than a page forwards
        {1200, 3, 4, 40, -120},  // backwards the step is not held to a page
        {-120, kWheelPageScroll, 4, 40, 40},
        {120, kWheelPageScroll, 4, 40, -40},
        {40, 3, 4, 40, -4},      // a third of a notch back is one line, not a page
        {-40, 3, 4, 40, 4},
        {-10, 3, 4, 40, 0},
        {-120, 3, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WheelDisplacement(c.delta, c.lines, c.line, c.page), c.want) << c.delta << " " << c.lines;
}

// A window that records how its content was scrolled and painted.
class RecordingScroll : public CScrollWind {
public:
    // Notes the displacement and then lets the base class do the real scrolling, so the window
    // behaves as usual under test.
    void ScrollContent(int dx, int dy, const QRect* scrollRect, const QRect* clipRect) override {
        scrolls.push_back(QPoint(dx, dy));
        CScrollWind::ScrollContent(dx, dy, scrollRect, clipRect);
    }
    void OnDraw(QPainter&) override { ++draws; }
    QPoint Position() const { return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()); }
    // The sum of the displacements is the opposite of the position reached from 0, since content
    // moves left when the position grows.
    QPoint Scrolled() const {
        QPoint sum;
        for (const QPoint& p : scrolls) sum += p;
        return sum;
    }
    std::vector<QPoint> scrolls;
    int draws = 0;
};

class ScrollWindTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        // A widget needs a running application, so the window is created here, after
        // TestApplication(), and not as a plain member.
        window = std::make_unique<RecordingScroll>();
        window->resize(200, 100);
        window->show();
        QApplication::processEvents();
        bar = window->BarSize();
        ASSERT_GT(bar.width(), 0);
        ASSERT_GT(bar.height(), 0);
        // Guards the base of the numbers below: the limits and positions assume exactly this
        // client before bars are taken off.
        ASSERT_EQ(window->TrueClientSize(), QSize(200, 100));
    }
    // Made once the application exists.
    std::unique_ptr<RecordingScroll> window;
    QSize bar;
};

TEST_F(ScrollWindTest, SmallContentShowsNoBars) {
    EXPECT_EQ(window->MappingMode(), kNoMapping);
    window->SetScrollSizes(QSize(120, 60), QSize(0, 0));
    EXPECT_EQ(window->MappingMode(), kTextMapping);
    EXPECT_FALSE(window->HasHorizontalBar());
    EXPECT_FALSE(window->HasVerticalBar());
    EXPECT_EQ(window->GetDeviceScrollPosition(), QPoint(0, 0));
    EXPECT_EQ(window->ClientSize(), QSize(200, 100));
    // The code packs one action for each direction, one in the low byte and one in the byte above
    // it. False means that nothing moved, here because neither direction has a bar.
    EXPECT_FALSE(window->OnScroll(kBottom | (kBottom << 8), 0, true));
    EXPECT_FALSE(window->DoMouseWheel(Qt::NoModifier, -120, QPoint()));
}

TEST_F(ScrollWindTest, WiderThanTheClientAndExactlyAsHighNeedsBothBars) {
    window->SetScrollSizes(QSize(300, 100), QSize(0, 0));
    QApplication::processEvents();
    EXPECT_TRUE(window->HasHorizontalBar());
    EXPECT_TRUE(window->HasVerticalBar());
    EXPECT_TRUE(window->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(window->verticalScrollBar()->isVisible());
    // Each bar takes its thickness from the opposite direction: the vertical one from the width,
    // the horizontal one from the height.
    const QSize client(200 - bar.width(), 100 - bar.height());
    EXPECT_EQ(window->ClientSize(), client);
    EXPECT_EQ(window->viewport()->size(), client);
    // The last position shows the last column and the last row.
    EXPECT_EQ(window->horizontalScrollBar()->maximum(), 300 - client.width());
    EXPECT_EQ(window->verticalScrollBar()->maximum(), 100 - client.height());
    EXPECT_TRUE(window->OnScroll(kBottom | (kBottom << 8), 0, true));
    // The far right is 300 minus the reduced width. Down, the only hidden rows are those covered
    // by the horizontal bar, so the limit equals its height.
    EXPECT_EQ(window->GetDeviceScrollPosition(), QPoint(300 - client.width(), bar.height()));
    EXPECT_EQ(window->Scrolled(), -window->GetDeviceScrollPosition());
}

TEST_F(ScrollWindTest, StepsOfZeroDoNotMove) {
    window->SetScrollSizes(QSize(5, 5), QSize(0, 0));
    EXPECT_EQ(window->PageDevice(), QSize(0, 0));
    EXPECT_EQ(window->LineDevice(), QSize(0, 0));
    for (int code : {kLineDown, kPageDown, kLineUp, kPageUp})
        EXPECT_FALSE(window->OnScroll(code | (code << 8), 0, true)) << code;

    // A wide content with a page of 5 and so a line of 0: the bar's own steps are not taken.
    window->SetScrollSizes(QSize(2000, 50), QSize(5, 0));
    ASSERT_TRUE(window->HasHorizontalBar());
    QScrollBar* h = window->horizontalScrollBar();
    h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(h->value(), 0);
    h->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(h->value(), 5);
    h->triggerAction(QAbstractSlider::SliderToMaximum);
    // 2000 columns in a client of 200 leave 1800 positions, as no vertical bar narrows the client.
    EXPECT_EQ(h->value(), 1800);
    h->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(h->value(), 1795);
    // The steps were 5 forward, on to 1800 and 5 back. Their displacements add up to -1795, so no
    // movement was lost or made twice.
    EXPECT_EQ(window->Scrolled(), QPoint(-1795, 0));
}

TEST_F(ScrollWindTest, ShrinkingWhileScrolledRightDropsToTheNewLimit) {
    window->SetScrollSizes(QSize(400, 50), QSize(0, 0));
    ASSERT_TRUE(window->HasHorizontalBar());
    ASSERT_FALSE(window->HasVerticalBar());
    window->OnHScroll(kBottom, 0);
    EXPECT_EQ(window->Position(), QPoint(200, 0));
    // Forgets the scroll to 200, so that the sum below shows the correction alone.
    window->scrolls.clear();
    window->SetScrollSizes(QSize(300, 50), QSize(0, 0));
    EXPECT_EQ(window->Position(), QPoint(100, 0));
    // The limit drops from 400 - 200 = 200 to 300 - 200 = 100, and the content moves right by the
    // 100 that were given up.
    EXPECT_EQ(window->Scrolled(), QPoint(100, 0));
    // Shrunk below the client: the bar goes and the position returns to 0.
    window->SetScrollSizes(QSize(150, 50), QSize(0, 0));
    EXPECT_FALSE(window->HasHorizontalBar());
    EXPECT_EQ(window->Position(), QPoint(0, 0));
}

TEST_F(ScrollWindTest, WheelScrollsLinesAtMostAPageForwards) {
    // The number of lines per notch is an application-wide setting, so it is fixed here to make
    // the steps predictable.
    QApplication::setWheelScrollLines(3);
    window->SetScrollSizes(QSize(100, 1000), QSize(0, 40));
    ASSERT_EQ(window->LineDevice().height(), 4);
    ASSERT_TRUE(window->HasVerticalBar());
    QWheelEvent notch(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->viewport(), &notch);
    // One notch is 3 lines of 4 pixels. The turn of ten notches below would be 120, but is held to
    // the page of 40 and ends at 52. One notch back gives 40.
    EXPECT_EQ(window->Position(), QPoint(0, 12));
    EXPECT_TRUE(window->OnMouseWheel(Qt::NoModifier, -1200, QPoint()));
    EXPECT_EQ(window->Position(), QPoint(0, 52));
    EXPECT_TRUE(window->OnMouseWheel(Qt::NoModifier, 120, QPoint()));
    EXPECT_EQ(window->Position(), QPoint(0, 40));
    for (Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        // With Shift or Ctrl held the wheel is left alone, both when the handler is called
        // directly and when a real event is sent.
        EXPECT_FALSE(window->OnMouseWheel(held, -120, QPoint()));
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, held,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(window->viewport(), &event);
        EXPECT_EQ(window->Position(), QPoint(0, 40));
    }
    // Only a horizontal bar: the wheel scrolls across.
    window->SetScrollSizes(QSize(1000, 50), QSize(40, 0));
    ASSERT_FALSE(window->HasVerticalBar());
    EXPECT_TRUE(window->OnMouseWheel(Qt::NoModifier, -120, QPoint()));
    EXPECT_EQ(window->Position(), QPoint(12, 0));
}

TEST_F(ScrollWindTest, ScaleToFitHidesTheBarsAndResetsThePositions) {
    window->SetScrollSizes(QSize(500, 400), QSize(0, 0));
    window->OnScroll(kPageDown | (kPageDown << 8), 0, true);
    // With no page given, a page is a tenth of 500 x 400, so one page each way leads to (50, 40).
    ASSERT_EQ(window->Position(), QPoint(50, 40));
    window->SetScaleToFitSize(QSize(50, 25));
    EXPECT_EQ(window->MappingMode(), kScaleToFit);
    EXPECT_FALSE(window->HasHorizontalBar());
    EXPECT_FALSE(window->HasVerticalBar());
    EXPECT_EQ(window->Position(), QPoint(0, 0));
    // When fitting, the device size follows the client and the logical size keeps the content's 50
    // x 25. The scale here is therefore 4 in both directions.
    EXPECT_EQ(window->TotalDevice(), QSize(200, 100));
    EXPECT_EQ(window->TotalLogical(), QSize(50, 25));
    // Content drawn at logical (50, 25) lands on the client's far corner.
    QImage target(200, 100, QImage::Format_RGB32);
    QPainter painter(&target);
    window->OnPrepareDC(painter);
    EXPECT_EQ(painter.transform().map(QPointF(50, 25)), QPointF(200, 100));
    // A painter has to be finished before its image goes away, and it is no longer needed for the
    // resize below.
    painter.end();
    // A new window size is fitted again.
    window->resize(300, 150);
    QApplication::processEvents();
    EXPECT_EQ(window->TotalDevice(), QSize(300, 150));
    // Back to text mapping with the bars.
    window->SetScrollSizes(QSize(500, 400), QSize(0, 0));
    EXPECT_TRUE(window->HasHorizontalBar());
    EXPECT_TRUE(window->HasVerticalBar());
}

TEST_F(ScrollWindTest, PreparedPainterFollowsThePosition) {
    window->SetScrollSizes(QSize(500, 400), QSize(30, 12));
    window->OnScroll(kPageDown | (kPageDown << 8), 0, true);
    ASSERT_EQ(window->GetDeviceScrollPosition(), QPoint(30, 12));
    QImage target(10, 10, QImage::Format_RGB32);
    {
        QPainter painter(&target);
        window->OnPrepareDC(painter);
        // The painter is shifted by the negative scroll position, so the content point at that
        // position lands in the corner of the viewport.
        EXPECT_EQ(painter.transform().map(QPoint(30, 12)), QPoint(0, 0));
    }
    struct Case {
        bool printing;
        int maxPage, currentPage;
        bool goesOn;
    };
    for (const Case& c : {Case{true, 0xFFFF, 1, true}, Case{true, 0xFFFF, 2, false}, Case{true, 4, 3, true}}) {
        QPainter painter(&target);
        // The last field starts as the opposite of the expected answer, so the check passes only
        // if OnPrepareDC really sets it.
        ScrollPrintInfo info{c.printing, c.maxPage, c.currentPage, !c.goesOn};
        window->OnPrepareDC(painter, &info);
        // With print information given, the painter stays unshifted although the window is
        // scrolled to (30, 12).
        EXPECT_TRUE(painter.transform().isIdentity());
        EXPECT_EQ(info.continuePrinting, c.goesOn) << c.maxPage << " " << c.currentPage;
    }
}

TEST_F(ScrollWindTest, FillsOnlyRightOfAndBelowTheContent) {
    QImage target(200, 100, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        window->FillOutsideRect(painter, QBrush(Qt::black), QRect(0, 0, 120, 60));
    }
    struct Case {
        int x, y;
        bool filled;
    };
    // The content covers columns 0 to 119 and rows 0 to 59, so (119, 59) is its last pixel and
    // (120, 0) the first one filled on the right.
    for (const Case& c : {Case{119, 59, false}, Case{0, 0, false}, Case{120, 0, true}, Case{199, 99, true},
                          Case{0, 60, true}, Case{119, 99, true}, Case{150, 30, true}})
        EXPECT_EQ(target.pixelColor(c.x, c.y) == QColor(Qt::black), c.filled) << c.x << "," << c.y;
}

TEST_F(ScrollWindTest, WindowRectangleMakesRoomForTheBarsTheContentNeeds) {
    window->SetScrollSizes(QSize(300, 50), QSize(0, 0));
    QRect rect(0, 0, 200, 100);
    // The rectangle is changed in place and is therefore set again before each call. 300 x 50 in
    // 200 x 100 needs a horizontal bar, which adds to the height alone.
    window->CalcWindowRect(rect, 1);
    EXPECT_EQ(rect, QRect(0, 0, 200, 100 + bar.height()));
    window->SetScrollSizes(QSize(300, 300), QSize(0, 0));
    rect = QRect(0, 0, 200, 100);
    window->CalcWindowRect(rect, 1);
    EXPECT_EQ(rect, QRect(0, 0, 200 + bar.width(), 100 + bar.height()));
    rect = QRect(0, 0, 200, 100);
    // With 0 as second argument no room is added, although this content needs both bars.
    window->CalcWindowRect(rect, 0);
    EXPECT_EQ(rect, QRect(0, 0, 200, 100));
    // Content scaled to fit needs no bars, so the same size now leaves the rectangle unchanged.
    window->SetScaleToFitSize(QSize(300, 300));
    rect = QRect(0, 0, 200, 100);
    window->CalcWindowRect(rect, 1);
    EXPECT_EQ(rect, QRect(0, 0, 200, 100));
}

TEST_F(ScrollWindTest, ThumbTrackAndScrollByClamp) {
    window->SetScrollSizes(QSize(300, 600), QSize(0, 0));
    // Taken from the bar itself, since the limit depends on how many rows the horizontal bar
    // covers.
    const int limitY = window->verticalScrollBar()->maximum();
    window->OnVScroll(kThumbTrack, 33);
    EXPECT_EQ(window->Position(), QPoint(0, 33));
    // Without doScroll the change is only reported.
    EXPECT_TRUE(window->OnScrollBy(QSize(0, 10), false));
    EXPECT_EQ(window->Position(), QPoint(0, 33));
    // Both directions are clamped separately: -1000 stops at 0 and 100000 at the limit. The next
    // step down then returns false because nothing is left to scroll.
    EXPECT_TRUE(window->OnScrollBy(QSize(-1000, 100000), true));
    EXPECT_EQ(window->Position(), QPoint(0, limitY));
    EXPECT_FALSE(window->OnScrollBy(QSize(0, 1), true));
    // A bar's thumb dragged by the user goes the same way.
    window->verticalScrollBar()->setSliderPosition(7);
    EXPECT_EQ(window->Position(), QPoint(0, 7));
}

}  // namespace
