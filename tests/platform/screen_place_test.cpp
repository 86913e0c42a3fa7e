#include "platform/qt/screen_place.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>

#include "tests/platform/qt_application.h"

namespace {

// A 1280 x 1024 screen with a 30-pixel panel at the top.
const QRect kArea(0, 30, 1280, 994);

TEST(ScreenPlace, FitIntoMovesUpAndLeftThenKeepsTheTitleBarOnTheScreen) {
    struct Case {
        const char* what;
        QRect frame;
        QRect expected;
    };
    const Case cases[] = {
        {"inside: stays", QRect(100, 200, 400, 300), QRect(100, 200, 400, 300)},
        {"off the right", QRect(1000, 200, 400, 300), QRect(880, 200, 400, 300)},
        {"off the bottom", QRect(100, 900, 400, 300), QRect(100, 724, 400, 300)},
        {"off both", QRect(599, 399, 1000, 800), QRect(280, 224, 1000, 800)},
        {"above the panel", QRect(0, 0, 400, 300), QRect(0, 30, 400, 300)},
        {"left of the screen", QRect(-50, 100, 400, 300), QRect(0, 100, 400, 300)},
        {"larger than the screen", QRect(300, 200, 4010, 3040), QRect(0, 30, 1280, 994)},
        {"exactly the area", kArea, kArea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect fitted = ozo::FitInto(c.frame, kArea);
        EXPECT_EQ(fitted, c.expected);
        EXPECT_TRUE(kArea.contains(fitted));
    }
}

TEST(ScreenPlace, BesideThePictureWhereThereIsRoomElseCoveringTheLeast) {
    struct Case {
        const char* what;
        QRect picture;
        QSize frame;
        QPoint expected;
    };
    const Case cases[] = {
        {"right of a small picture", QRect(10, 40, 300, 200), QSize(834, 204), QPoint(310, 40)},
        {"right, slid up onto the screen", QRect(10, 900, 300, 100), QSize(400, 300), QPoint(310, 724)},
        {"left of a picture at the right", QRect(900, 40, 380, 500), QSize(834, 204), QPoint(66, 40)},
        {"below a wide picture", QRect(0, 30, 1280, 500), QSize(834, 204), QPoint(0, 530)},
        {"above a wide picture at the bottom", QRect(0, 700, 1280, 324), QSize(834, 204), QPoint(0, 496)},
        // A picture filling the screen: every place covers all of the frame; the first wins.
        {"no room anywhere", kArea, QSize(834, 204), QPoint(446, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = ozo::PlaceBeside(c.frame, c.picture, kArea);
        EXPECT_EQ(at, c.expected);
        EXPECT_TRUE(kArea.contains(QRect(at, c.frame)));
    }
    // Half the picture's width free on the right: the frame hides the least there.
    const QRect wide(0, 30, 1000, 994);
    const QPoint at = ozo::PlaceBeside(QSize(400, 300), wide, kArea);
    EXPECT_EQ(at, QPoint(880, 30));
}

// Once the window system has framed the shown window (the offscreen one frames it at once), the frame
// is cut to the available area's width and moved onto it; the height, which fits, stays.
TEST(ScreenPlace, AShownWindowIsFittedFrameAndAll) {
    TestApplication();
    QWidget window;
    const QRect area = window.screen()->availableGeometry();
    window.setGeometry(area.x() + area.width() / 2, area.y() + 10, area.width() * 2, area.height() / 2);
    window.show();
    ozo::KeepOnScreenWhenFramed(window, 1000);
    QElapsedTimer clock;
    clock.start();
    while (!area.contains(window.frameGeometry()) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(area.contains(frame));
    EXPECT_EQ(frame.left(), area.left());
    EXPECT_EQ(frame.width(), area.width());
    EXPECT_EQ(window.height(), area.height() / 2);
}

}  // namespace
