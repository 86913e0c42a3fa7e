// The progress status bar: its parts, texts, progress and busy mark as state, and the main frame's
// four run messages driving it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>

#include "platform/events/message_receiver.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"
#include "workbench/main_frame.h"
#include "workbench/status_bar.h"

namespace {

const QString kIdle = QString::fromLatin1(kIdlePrompt);
const QString kBusy = QString::fromLatin1(kBusyText);

TEST(StatusBarState, PartsFollowTheBusyStateAndTheWidth) {
    struct Case {
        int width;
        bool busy;
        std::vector<int> edges;
        int textPart;
    };
    const Case cases[] = {
        {1000, false, {400, -1}, 1},
        {1000, true, {400, 420, -1}, 2},
        {1600, false, {1000, -1}, 1},
        {1600, true, {1000, 1020, -1}, 2},
        // Narrower than the progress part: the edges go negative, as the common control takes them.
        {500, true, {-100, -80, -1}, 2},
    };
    for (const Case& c : cases) {
        OZO_StatusBarState state;
        state.Resize(c.width);
        state.busy = c.busy;
        state.SetStatusText("text");
        EXPECT_EQ(state.rightEdges, c.edges) << c.width << " busy " << c.busy;
        EXPECT_EQ(state.statusPart, c.textPart);
        EXPECT_EQ(state.texts[size_t(c.textPart)], "text");
        EXPECT_EQ(state.texts[0], "");
        EXPECT_EQ(state.ownerDrawn, c.busy);
    }
}

TEST(StatusBarState, PartsAreLaidOnlyWhenTheirNumberChanges) {
    OZO_StatusBarState state;
    state.Resize(1000);
    state.SetStatusText("a");
    ASSERT_EQ(state.rightEdges, (std::vector<int>{400, -1}));
    // A new width alone keeps the edges until the class library's sizing re-lays the bar.
    state.width = 1200;
    state.SetStatusText("b");
    EXPECT_EQ(state.rightEdges, (std::vector<int>{400, -1}));
    state.Resize(1200);
    EXPECT_EQ(state.PartCount(), 1);
    state.SetStatusText("c");
    EXPECT_EQ(state.rightEdges, (std::vector<int>{600, -1}));
    const auto [left, right] = state.PartSpan(1);
    EXPECT_EQ(left, 600);
    EXPECT_EQ(right, 1200);
}

TEST(StatusBarState, ProgressZeroHidesAndAsksForReady) {
    OZO_StatusBarState state;
    state.Resize(1000);
    state.SetStatusText("x");
    state.texts[0] = "prompt";
    EXPECT_FALSE(state.SetProgress(37));
    EXPECT_TRUE(state.progressVisible);
    EXPECT_EQ(state.progress, 37);
    EXPECT_EQ(state.texts[0], "");  // cleared when the control appears
    state.texts[0] = "menu help";
    EXPECT_FALSE(state.SetProgress(60));
    EXPECT_EQ(state.texts[0], "menu help");  // no change of visibility, no clearing
    EXPECT_TRUE(state.SetProgress(0));
    EXPECT_FALSE(state.progressVisible);
    EXPECT_EQ(state.texts[0], "");
}

TEST(StatusBarState, BusyMarkCyclesOnlyWhileBusyAndOnlyInPartOne) {
    OZO_StatusBarState state;
    state.Resize(1000);
    state.busy = true;
    state.SetStatusText(kBusy);
    const char* expected[] = {"|    ", " |   ", "  |  ", "   | ", "    |", "|    ", " |   "};
    EXPECT_EQ(state.DrawItem(0), "");
    EXPECT_EQ(state.DrawItem(2), "");
    for (const char* mark : expected) EXPECT_EQ(state.DrawItem(1), mark);
    // The operation is done: the mark stays where it was.
    state.busy = false;
    EXPECT_EQ(state.DrawItem(1), "");
    EXPECT_EQ(state.DrawItem(1), "");
    EXPECT_EQ(state.lastMark, " |   ");
    EXPECT_EQ(state.counter, 2);
}

// The frame's messages on a frame of its own (offscreen).
class FrameMessages : public testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(dir_.isValid());
        frame_ = std::make_unique<CMainFrame>(dir_.filePath("settings.ini"));
        frame_->resize(1200, 600);
        frame_->show();
        QCoreApplication::sendPostedEvents();
        bar_ = frame_->StatusBar();
    }

    intptr_t Send(uint32_t message, uint64_t wParam = 0) {
        return ozo::SendMessage(frame_.get(), message, wParam, 0);
    }
    const OZO_StatusBarState& State() const { return bar_->State(); }
    int Width() const { return bar_->width(); }

    QTemporaryDir dir_;
    std::unique_ptr<CMainFrame> frame_;
    OZO_PrgStatBar* bar_ = nullptr;
};

TEST_F(FrameMessages, StartsIdleWithTheIdlePromptAndReady) {
    EXPECT_EQ(frame_->StatusText(), kIdle);
    EXPECT_EQ(State().rightEdges, (std::vector<int>{Width() - 600, -1}));
    EXPECT_EQ(State().texts[1], kIdle);
    EXPECT_EQ(State().texts[0], "Ready");
    EXPECT_FALSE(bar_->Progress()->isVisible());
}

TEST_F(FrameMessages, RunStepShowsProgressAndZeroBringsBackReady) {
    EXPECT_EQ(Send(ozo::UM_RUN_STEP, 37), 0);
    EXPECT_TRUE(bar_->Progress()->isVisible());
    EXPECT_EQ(bar_->Progress()->value(), 37);
    EXPECT_EQ(bar_->Progress()->maximum(), 100);
    EXPECT_EQ(State().texts[1], kBusy);
    EXPECT_EQ(frame_->StatusText(), kBusy);
    // The progress control lies over part 0.
    EXPECT_EQ(bar_->Progress()->geometry().left(), 0);
    EXPECT_LE(bar_->Progress()->geometry().right(), Width() - 600);

    EXPECT_EQ(Send(ozo::UM_RUN_STEP, 0), 0);
    EXPECT_FALSE(bar_->Progress()->isVisible());
    EXPECT_NE(State().texts[0], "Ready");  // asked for by a posted message
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(State().texts[0], "Ready");
}

TEST_F(FrameMessages, BusyStartRunsOneTimerAndTheMarkMovesUntilTheOperationIsDone) {
    EXPECT_EQ(Send(ozo::UM_BUSY_START), 0);
    ASSERT_TRUE(bar_->TimerRunning());
    EXPECT_TRUE(State().busy);
    EXPECT_EQ(State().rightEdges, (std::vector<int>{Width() - 600, Width() - 580, -1}));
    EXPECT_EQ(State().texts[2], kBusy);
    // A second start during the same operation: still the one timer, the mark keeps its place.
    const int counter = State().counter;
    EXPECT_EQ(Send(ozo::UM_BUSY_START), 0);
    EXPECT_TRUE(bar_->TimerRunning());
    EXPECT_EQ(State().counter, counter);

    // The 50 ms timer repaints, and every repaint moves the mark one place.
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return State().counter != counter; }));

    EXPECT_EQ(Send(ozo::UM_OPERATION_DONE), 0);
    EXPECT_FALSE(bar_->TimerRunning());
    EXPECT_FALSE(State().busy);
    EXPECT_EQ(State().PartCount(), 3);  // not re-laid until the run ends
    const int frozen = State().counter;
    bar_->repaint();
    QThread::msleep(120);
    QCoreApplication::processEvents();
    EXPECT_EQ(State().counter, frozen);
}

TEST_F(FrameMessages, RunEndGoesBackToTwoPartsTheIdlePromptAndNoProgress) {
    Send(ozo::UM_BUSY_START);
    Send(ozo::UM_RUN_STEP, 55);
    ASSERT_EQ(State().PartCount(), 3);
    EXPECT_EQ(Send(ozo::UM_RUN_END), 0);
    EXPECT_FALSE(bar_->TimerRunning());
    EXPECT_FALSE(State().busy);
    EXPECT_EQ(State().rightEdges, (std::vector<int>{Width() - 600, -1}));
    EXPECT_EQ(State().texts[1], kIdle);
    EXPECT_EQ(frame_->StatusText(), kIdle);
    EXPECT_FALSE(bar_->Progress()->isVisible());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(State().texts[0], "Ready");
    // A second end without a timer does nothing more.
    EXPECT_EQ(Send(ozo::UM_RUN_END), 0);
    EXPECT_EQ(State().PartCount(), 2);
}

TEST_F(FrameMessages, ResizingLaysThePartsOutFromTheNewWidth) {
    Send(ozo::UM_BUSY_START);
    frame_->resize(1500, 600);
    QCoreApplication::sendPostedEvents();
    ASSERT_GT(Width(), 600);
    EXPECT_EQ(State().rightEdges, (std::vector<int>{Width() - 600, Width() - 580, -1}));
    Send(ozo::UM_RUN_END);
}

}  // namespace
