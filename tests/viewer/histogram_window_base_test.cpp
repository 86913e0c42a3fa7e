// What the histogram and 2-D histogram windows share: the viewer hears of a window's closing once,
// by that window's own message, whether it is closed (and so deleted) or deleted while open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include "platform/events/window_messages.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"
#include "viewer/histogram_2d_window.h"
#include "viewer/histogram_window.h"

namespace {

TEST(HistogramWindowBase, TheViewerHearsOfTheClosingOnceByTheWindowsOwnMessage) {
    TestApplication();
    struct Case {
        bool twoD;
        bool closeFirst;
    };
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
        SCOPED_TRACE(std::string(c.twoD ? "2-D" : "1-D") + (c.closeFirst ? ", closed" : ", deleted"));
        ozotest::Recorder viewer;
        HistogramWindowBase* window = nullptr;
        if (c.twoD)
            window = new OZO_2DHistoWnd(&viewer, "2DHistogram test");
        else
            window = new OZO_Profl(&viewer, "Histogram test");
        QPointer<HistogramWindowBase> alive(window);
        window->show();
        QCoreApplication::processEvents();
        if (c.closeFirst) {
            EXPECT_TRUE(window->close());
            EXPECT_TRUE(window->destroyed);
            // Deleted on closing, once the queue turns.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(alive);
        }
        delete alive.data();
        const uint32_t own = c.twoD ? ozo::UM_2DHISTOGRAM_CLOSED : ozo::UM_HISTOGRAM_CLOSED;
        const uint32_t other = c.twoD ? ozo::UM_HISTOGRAM_CLOSED : ozo::UM_2DHISTOGRAM_CLOSED;
        int owns = 0, others = 0;
        for (const ozotest::Received& r : viewer.received) {
            owns += r.message == own;
            others += r.message == other;
        }
        EXPECT_EQ(owns, 1);
        EXPECT_EQ(others, 0);
    }
}

}  // namespace
