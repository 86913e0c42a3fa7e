// Every row and column of the viewer's picture can be scrolled into view: the window's first size
// leaves room for the bars the picture needs, and the scroll sizes count the status bar above the
// picture at every zoom. (The same on a real screen: screen_fit_test.cpp.)
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "platform/qt/screen_place.h"
#include "tests/support/images.h"
#include "tests/viewer/view_window.h"

namespace {

using namespace viewer_ids;
using ozotest::MakeImage;
using ozotest::OpenViewer;

TEST(ViewerFirstSize, RoomForTheBarsThePictureWillNeed) {
    const QSize bars(15, 14);
    struct Case {
        const char* what;
        QSize picture, client, most, expected;
    };
    const Case cases[] = {
        {"fits: the picture's own size", {300, 220}, {320, 220}, {1000, 800}, {320, 220}},
        {"5000 x 2: a horizontal bar below the rows", {5000, 22}, {5000, 22}, {1270, 900}, {5000, 36}},
        {"2000 x 300", {2000, 320}, {2000, 320}, {1270, 900}, {2000, 334}},
        {"2 x 5000 in a window as wide as its menus", {2, 5020}, {350, 5020}, {1270, 900}, {365, 5020}},
        {"both ways too large", {5000, 5020}, {5000, 5020}, {1270, 900}, {5015, 5034}},
        // The vertical bar takes the width the picture had just enough of.
        {"one bar calls for the other", {1000, 900}, {1000, 900}, {1005, 800}, {1015, 914}},
        {"no screen: no bound", {5000, 22}, {5000, 22}, QSize(), {5000, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowClientWithBars(c.picture, c.client, c.most, bars), c.expected);
    }
}

// The last row and column lie in the viewport once the window is scrolled as far as it goes.
void ExpectFarCornerReachable(OZO_ImgView& v, const std::function<void()>& scroll, const char* how) {
    SCOPED_TRACE(how);
    v.ScrollToDevicePosition(QPoint(0, 0));
    scroll();
    const QPoint at = v.GetDeviceScrollPosition();
    // The picture's top-left corner is the viewport's origin less the scroll position.
    const QPoint lastPixel(v.DisplayedWidth() - 1 - at.x(), v.DisplayedHeight() - 1 - at.y());
    EXPECT_TRUE(v.viewport()->rect().contains(lastPixel))
        << "last pixel at " << lastPixel.x() << "," << lastPixel.y() << " of a viewport of "
        << v.viewport()->width() << " x " << v.viewport()->height();
}

TEST(ViewerScrolling, TheLastRowAndColumnAreReachableAtEveryZoom) {
    TestApplication();
    struct Case {
        const char* what;
        int width, height;
        QSize client;  // below the status bar: as the window manager may leave it, the picture's own
                       // height, without room for a bar
        std::vector<int> zooms;
    };
    const Case cases[] = {
        {"2000 x 300 in a client of its height", 2000, 300, {400, 300}, {}},
        // Its first size gives it the bar's room too: without, no row would show at all.
        {"5000 x 2 with room for the bar", 5000, 2, {400, 2 + QScrollBar().sizeHint().height()}, {}},
        {"3 x 3 at x2 Smooth in its first window", 3, 3, {300, 3}, {kZoomSmooth}},
        {"3 x 3 at x2 Smooth twice", 3, 3, {300, 3}, {kZoomSmooth, kZoomSmooth}},
        {"x2 then x1/2 and x2 again", 300, 200, {250, 180}, {kZoomIn, kZoomOut, kZoomIn}},
        {"Original after x2 Smooth", 300, 200, {250, 180}, {kZoomSmooth, kZoomOriginal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37);
        auto v = OpenViewer(MakeImage<uint8_t>(2, c.width, c.height, pixels));
        v->resize(c.client + QSize(0, v->MenuBar()->height() + v->StatusBarHeight()));
        QCoreApplication::processEvents();
        for (int id : c.zooms) v->OnCommand(id);
        QCoreApplication::processEvents();
        ExpectFarCornerReachable(*v, [&] { QTest::keyClick(v->viewport(), Qt::Key_End, Qt::ControlModifier); }, "Ctrl+End");
        ExpectFarCornerReachable(
            *v,
            [&] {
                v->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
                v->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
            },
            "the bars' ends");
    }
}

// Home and End go along the bar the picture has, down when it has both; Ctrl with them to a corner.
TEST(ViewerScrolling, HomeAndEndFollowThePicturesLongWay) {
    std::vector<uint8_t> pixels(5000 * 2, 9);
    auto wide = OpenViewer(MakeImage<uint8_t>(2, 5000, 2, pixels));
    QTest::keyClick(wide->viewport(), Qt::Key_End);
    EXPECT_EQ(wide->horizontalScrollBar()->value(), wide->horizontalScrollBar()->maximum());
    EXPECT_GT(wide->horizontalScrollBar()->value(), 0);
    QTest::keyClick(wide->viewport(), Qt::Key_Home);
    EXPECT_EQ(wide->horizontalScrollBar()->value(), 0);

    std::vector<uint8_t> big(1000 * 1000, 9);
    auto both = OpenViewer(MakeImage<uint8_t>(2, 1000, 1000, big));
    QTest::keyClick(both->viewport(), Qt::Key_End);
    EXPECT_EQ(both->GetDeviceScrollPosition(), QPoint(0, both->verticalScrollBar()->maximum()));
    QTest::keyClick(both->viewport(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(both->GetDeviceScrollPosition(),
              QPoint(both->horizontalScrollBar()->maximum(), both->verticalScrollBar()->maximum()));
    QTest::keyClick(both->viewport(), Qt::Key_PageUp);
    EXPECT_EQ(both->GetDeviceScrollPosition(),
              QPoint(both->horizontalScrollBar()->maximum(), both->verticalScrollBar()->maximum() - both->PageDevice().height()));
    QTest::keyClick(both->viewport(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(both->GetDeviceScrollPosition(), QPoint(0, 0));
}

// A zoom that makes the picture larger grows the window from its first size to show it (within the
// screen), so that a tiny picture is seen whole and a thin one keeps its rows in view, with only the
// bar along its long way, which the keys then follow.
TEST(ViewerZoom, AZoomGrowsTheWindowToShowThePicture) {
    TestApplication();
    struct Case {
        const char* what;
        int width, height;
        std::vector<int> zooms;
        bool whole;  // the whole picture in view, no bar
    };
    const Case cases[] = {
        {"3 x 3 at x2", 3, 3, {kZoomIn}, true},
        {"3 x 3 at x4", 3, 3, {kZoomIn, kZoomIn}, true},
        {"3 x 3 at x2 Smooth twice", 3, 3, {kZoomSmooth, kZoomSmooth}, true},
        {"1 x 1 at x2", 1, 1, {kZoomIn}, true},
        {"1 x 1 at x4", 1, 1, {kZoomIn, kZoomIn}, true},
        {"x1/2 then Original", 60, 50, {kZoomOut, kZoomOriginal}, true},
        {"5000 x 2 at x2", 5000, 2, {kZoomIn}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37);
        auto v = OpenViewer(MakeImage<uint8_t>(2, c.width, c.height, pixels));
        // The first size, as the start-up gives it.
        v->resize(v->SizeToShow(QSize(c.width, c.height), ozo::AvailableArea(*v)));
        ozo::KeepOnScreen(*v);
        QCoreApplication::processEvents();
        const QSize first = v->size();
        for (int id : c.zooms) v->OnCommand(id);
        QCoreApplication::processEvents();
        EXPECT_GE(v->width(), first.width());
        EXPECT_GE(v->height(), first.height());
        const QRect picture(-v->GetDeviceScrollPosition(), QSize(v->DisplayedWidth(), v->DisplayedHeight()));
        EXPECT_FALSE(v->verticalScrollBar()->isVisible());
        if (c.whole) {
            EXPECT_TRUE(v->viewport()->rect().contains(picture))
                << picture.width() << " x " << picture.height() << " in " << v->viewport()->width() << " x "
                << v->viewport()->height();
            EXPECT_FALSE(v->horizontalScrollBar()->isVisible());
            continue;
        }
        // Every row in view; End, Page Down and the wheel go across.
        EXPECT_LE(picture.bottom(), v->viewport()->rect().bottom());
        for (int key : {int(Qt::Key_End), int(Qt::Key_PageDown)}) {
            v->ScrollToDevicePosition(QPoint(0, 0));
            QTest::keyClick(v->viewport(), Qt::Key(key));
            EXPECT_GT(v->horizontalScrollBar()->value(), 0) << key;
            EXPECT_EQ(v->verticalScrollBar()->value(), 0) << key;
        }
        QTest::keyClick(v->viewport(), Qt::Key_End);
        EXPECT_EQ(v->horizontalScrollBar()->value(), v->horizontalScrollBar()->maximum());
    }
}

}  // namespace
