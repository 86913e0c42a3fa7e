// A replay in the workbench's own window: however fast its steps come, the project view and the
// status bar repaint a few times a second, the picture left after the run is the whole current
// project, and a repaint asked for outside a run is done at the next turn of the event loop.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <string>

#include "platform/events/message_receiver.h"
#include "platform/events/question_hook.h"
#include "platform/events/window_messages.h"
#include "project/operation_manager.h"
#include "project/run/run_loop.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"
#include "tests/workbench/invert_chain.h"
#include "workbench/main_frame.h"
#include "workbench/ozo_doc.h"
#include "workbench/ozo_view.h"
#include "workbench/project_template.h"
#include "workbench/status_bar.h"

namespace {

class WindowReplayPaints : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(folder.isValid());
        SetQuestionHook([](const OZO_Question&) {
            OZO_Answer no;
            no.button = OZO_Answer::kIdNo;
            return no;
        });
    }
    void TearDown() override { SetQuestionHook(nullptr); }

    // The project view's area as the screen holds it, and the whole project drawn at the view's
    // scroll position without culling.
    static QImage OnScreen(CMainFrame& frame, COzoView& view) {
        const QPoint at = view.viewport()->mapTo(&frame, QPoint(0, 0));
        const QSize size = view.viewport()->size();
        return frame.screen()
            ->grabWindow(frame.winId(), at.x(), at.y(), size.width(), size.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    static QImage DrawnWhole(COzoView& view) {
        QImage image(view.viewport()->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        view.OnEraseBkgnd(painter, image.rect());
        painter.translate(-view.GetScrollPosition());
        view.OnDraw(painter);
        return image;
    }

    QTemporaryDir folder;
};

TEST_F(WindowReplayPaints, ARunRepaintsAFewTimesASecondAndLeavesTheWholeCurrentPicture) {
    constexpr int kSteps = 240;
    const QString project = WriteInvertChain(folder.path(), kSteps, 12);
    ASSERT_FALSE(project.isEmpty());
    CMainFrame frame(QDir(folder.path()).filePath("settings.ini"));
    frame.resize(1024, 768);
    frame.show();
    QCoreApplication::processEvents();

    ReplayPaintCounter paints;
    QElapsedTimer clock;
    clock.start();
    COzoDoc* doc = OpenDocumentFile(frame, project);
    ASSERT_NE(doc, nullptr);
    COzoView* view = frame.ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] {
        return !doc->OpManager().Execution().ReplayingOpened() && !doc->OpManager().IsWorkerRunning() && doc->OpManager().Execution().Current() == nullptr &&
               !view->RunLoop().RunGoing();
    }));
    const double elapsed = double(clock.elapsed());
    const int viewPaints = paints.view;
    const int barPaints = paints.statusBar;
    ASSERT_EQ(doc->OpdManager().Store().Count(), size_t(kSteps + 1));

    // One refresh per 40 ms at most, besides the few that showing the new window and its scroll bars
    // take, whether a step takes a tenth of a millisecond or ten; not one per step.
    const double bound = elapsed / 40.0 + 8.0;
    EXPECT_LE(viewPaints, bound) << elapsed << " ms";
    EXPECT_LE(barPaints, bound) << elapsed << " ms";
    EXPECT_GT(viewPaints, 0);

    // After the run: the progress is gone, the view shows the project's top left with operand 1, and
    // what the screen holds is the whole project as it is now.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(frame.StatusBar()->Progress()->isVisible());
    const OZO_Rect& first = doc->OpdManager().Store().FindById(1)->Frame();
    EXPECT_EQ(view->GetScrollPosition(), QPoint(0, 0));
    const QRect shown(view->GetScrollPosition(), view->viewport()->size());
    EXPECT_TRUE(shown.contains(QRect(first.left, first.top, first.Width(), first.Height())));
    // A busy machine may hold the last refresh back; what is stale stays so.
    for (int wait = 0; wait < 100 && OnScreen(frame, *view) != DrawnWhole(*view); ++wait) {
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(OnScreen(frame, *view), DrawnWhole(*view));

    // Outside a run a repaint waits for no refresh: the next turn of the event loop does it.
    const int before = paints.view;
    view->InvalidateView();
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.view, before + 1);

    frame.CloseAllChildren();
    QCoreApplication::processEvents();
}

// The status bar during a run: a change shows at once, the changes that follow within the pause after
// a repaint are shown together at its end, and hiding the progress is never held back.
TEST_F(WindowReplayPaints, TheProgressShowsAtOnceThenAtMostOnceAPause) {
    CMainFrame frame(QDir(folder.path()).filePath("settings.ini"));
    frame.resize(1024, 768);
    frame.show();
    QCoreApplication::processEvents();
    OZO_PrgStatBar* bar = frame.StatusBar();
    QProgressBar* progress = bar->Progress();
    const auto send = [&](uint32_t message, uint64_t wParam) { ozo::SendMessage(&frame, message, wParam, 0); };

    ReplayPaintCounter paints;
    send(ozo::UM_RUN_STEP, 10);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->value(), 10);
    // The bar has just repainted: the changes within its pause wait for the pause's end.
    for (int p = 11; p <= 60; ++p) send(ozo::UM_RUN_STEP, uint64_t(p));
    EXPECT_EQ(progress->value(), 10);
    EXPECT_EQ(bar->State().progress, 60);
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return progress->value() == 60; }));
    // A pause that passed without a change: the next one shows at once.
    QThread::msleep(100);
    QCoreApplication::processEvents();
    send(ozo::UM_RUN_STEP, 61);
    EXPECT_EQ(progress->value(), 61);
    // Hiding is at once, with no value shown after it.
    send(ozo::UM_RUN_STEP, 62);
    send(ozo::UM_RUN_STEP, 0);
    EXPECT_FALSE(progress->isVisible());
    QThread::msleep(60);
    QCoreApplication::processEvents();
    EXPECT_FALSE(progress->isVisible());
    EXPECT_LE(paints.statusBar, 8);
}

}  // namespace
