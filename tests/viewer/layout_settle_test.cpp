// The viewer window at rest: after a zoom, and for pictures larger than the screen, its layout
// settles once and the process then sleeps.
#include <gtest/gtest.h>
#include <time.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QScrollBar>
#include <QStatusBar>
#include <chrono>
#include <functional>

#include "tests/support/images.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/image_view.h"
#include "viewer/image_view_app.h"
#include "viewer/viewer_menu.h"

namespace {

using namespace std::chrono_literals;
using namespace viewer_ids;

// Counts what a layout that changes its own trigger would repeat: the window's and viewport's
// resizes and layout requests, and the scroll bars' range changes.
class LayoutWatch : public QObject {
public:
    explicit LayoutWatch(OZO_ImgView& window) {
        window.installEventFilter(this);
        window.viewport()->installEventFilter(this);
        for (QScrollBar* bar : {window.horizontalScrollBar(), window.verticalScrollBar()})
            connect(bar, &QScrollBar::rangeChanged, this, [this] { ++events; });
    }
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t == QEvent::Resize || t == QEvent::LayoutRequest || t == QEvent::ContentsRectChange) ++events;
        return false;
    }
    int events = 0;
};

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Handles events for the span, sleeping between turns. (Not a timer in an event loop: a window that
// keeps posting itself work would starve the timer and hang the test instead of failing it.)
void Idle(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Waits until a quarter second passes without a counted event; false when that never happens.
bool Settles(LayoutWatch& watch) {
    for (int turn = 0; turn < 40; ++turn) {
        const int before = watch.events;
        Idle(250ms);
        if (watch.events == before) return true;
    }
    return false;
}

class ViewerLayoutSettles : public ozotest::ViewerFolderFixture {
protected:
    OZO_ImgView* Open(OZO_ImageViewApp& app, int width, int height) {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 % 251);
        return Open(app, *ozotest::MakeImage(2, width, height, pixels));
    }
    OZO_ImgView* Open(OZO_ImageViewApp& app, const OZOengine::OZO_Image& image) {
        std::string file = WriteTiff(image, InFolder("opd1.TMP"));
        std::string name = "ozoImage", w = "-w", key = "77";
        char* argv[] = {name.data(), file.data(), w.data(), key.data(), nullptr};
        if (!app.InitInstance(4, argv)) return nullptr;
        return app.MainWindow();
    }

    // After the step, the layout settles and then nothing moves, and the process sleeps.
    void ExpectRestAfter(OZO_ImgView& window, const std::function<void()>& step) {
        LayoutWatch watch(window);
        step();
        ASSERT_TRUE(Settles(watch)) << watch.events << " layout events and still going";
        watch.events = 0;
        const double before = ProcessSeconds();
        Idle(1000ms);
        const double busy = ProcessSeconds() - before;
        EXPECT_EQ(watch.events, 0);
        EXPECT_LT(busy, 0.2) << "CPU seconds over a second of idle";
    }
};

TEST_F(ViewerLayoutSettles, AfterEveryZoom) {
    OZO_ImageViewApp app;
    OZO_ImgView* window = Open(app, 300, 200);
    ASSERT_NE(window, nullptr);
    ExpectRestAfter(*window, [] {});
    struct Step {
        const char* what;
        int command;
        int width;  // the displayed picture's afterwards
    };
    for (const Step s : {Step{"x2", kZoomIn, 600}, Step{"x2 again", kZoomIn, 1200},
                         Step{"original", kZoomOriginal, 300}, Step{"x2 Smooth", kZoomSmooth, 600},
                         Step{"x2 Smooth again", kZoomSmooth, 1200}, Step{"original", kZoomOriginal, 300},
                         Step{"x1/2", kZoomOut, 150}}) {
        SCOPED_TRACE(s.what);
        ExpectRestAfter(*window, [&] { window->OnCommand(s.command); });
        EXPECT_EQ(window->DisplayedWidth(), s.width);
    }
}

TEST_F(ViewerLayoutSettles, PicturesLargerThanTheScreen) {
    struct Case {
        const char* what;
        int width;
        int height;
    };
    for (const Case c : {Case{"tall", 50, 3000}, Case{"wide", 3000, 50}, Case{"both", 3000, 3000}}) {
        SCOPED_TRACE(c.what);
        OZO_ImageViewApp app;
        OZO_ImgView* window = Open(app, c.width, c.height);
        ASSERT_NE(window, nullptr);
        ExpectRestAfter(*window, [] {});
        // The bars the picture needs, and only those.
        EXPECT_EQ(window->HasVerticalBar(), c.height > window->height());
        EXPECT_EQ(window->HasHorizontalBar(), c.width > window->width());
        ExpectRestAfter(*window, [&] { window->OnCommand(kZoomIn); });
    }
}

// On a picture narrower than its read-out, the status bar still holds the longest read-out of the
// image's type, and the window holds the bar.
TEST_F(ViewerLayoutSettles, ReadOutsOfTinyPicturesAreWhole) {
    std::vector<std::unique_ptr<OZOengine::OZO_Image>> images;
    images.push_back(ozotest::MakeImage(1, 5, 5, std::vector<uint8_t>(25, 1)));  // one object
    images.push_back(ozotest::MakeImage(2, 5, 5, std::vector<uint8_t>(25, 200)));
    images.push_back(ozotest::MakeImage(3, 5, 5, std::vector<uint16_t>(25, 65535)));
    images.push_back(ozotest::MakeImage(4, 5, 5, std::vector<uint8_t>(75, 255)));
    images.push_back(ozotest::MakeImage(6, 5, 5, std::vector<float>(25, -1.23456789e-30f)));
    images.push_back(ozotest::MakeImage(7, 5, 5, std::vector<double>(25, -9.87654321e+300)));
    images.push_back(ozotest::MakeImage(8, 5, 5, std::vector<double>(50, -1.23456789e-300)));
    for (const auto& image : images) {
        SCOPED_TRACE("type " + std::to_string(image->TypeCode()));
        OZO_ImageViewApp app;
        OZO_ImgView* window = Open(app, *image);
        ASSERT_NE(window, nullptr);
        Idle(100ms);
        QStatusBar* bar = window->StatusBar();
        window->OnMouseMove(QPoint(4, 4 + window->StatusBarHeight()));
        const QString text = window->StatusText();
        ASSERT_FALSE(text.isEmpty());
        EXPECT_LT(bar->fontMetrics().horizontalAdvance(text), bar->width()) << text.toStdString();
        EXPECT_LE(bar->geometry().right(), window->contentsRect().right()) << text.toStdString();
    }
}

}  // namespace
