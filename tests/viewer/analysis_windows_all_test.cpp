// Every kind of analysis window open on one viewer at once: closing the viewer closes each of them
// before the workbench hears of it, and the workbench hears once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "engine/image.h"
#include "operand_views/neighbourhood_dialog.h"
#include "tests/support/images.h"
#include "tests/viewer/view_window.h"
#include "viewer/histogram_2d_window.h"
#include "viewer/histogram_window.h"
#include "viewer/info_dialogs.h"
#include "viewer/line_profile.h"
#include "viewer/viewer_menu.h"

namespace {

using ozotest::MakeImage;
using ozotest::OpenViewer;
using namespace viewer_ids;

TEST(AnalysisWindowsTogether, ClosingTheViewerClosesThemAllThenReportsOnce) {
    std::vector<uint8_t> rgb(3 * 16 * 12);
    // The products wrap modulo 256, so the bytes vary over the planes: i = 7 gives 259, stored as
    // 3.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37);
    auto v = OpenViewer(MakeImage<uint8_t>(4, 16, 12, rgb), 33);

    v->OnCommand(kHistogram);
    v->OnHistogramHover(false);
    v->OnCommand(kHistogram2D);
    v->OnCommand(kNeighbours);
    v->OnCommand(kInfo);
    // The end points are set directly in place of a mouse drag; both lie inside the 16 x 12 image.
    v->lineStart = QPoint(1, 1);
    v->lineEnd = QPoint(14, 9);
    ASSERT_TRUE(v->OpenLineProfile());

    // A QPointer turns null when its widget is destroyed, so the list can still be read after the
    // viewer has deleted its windows.
    const std::vector<QPointer<QWidget>> windows = {
        v->histogramWindow.data(), v->histogram2dWindow.data(), v->ProfileWindow(),
        v->NeighbourhoodDialog(),  v->InfoDialog()};
    for (const auto& w : windows) {
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
    }
    ASSERT_TRUE(std::none_of(v.posts().begin(), v.posts().end(),
                             [](const ozo::ChannelRecord& p) { return p.message == ozo::UM_VIEWER_CLOSED; }));

    // Each window seen when the report goes out must already be shut.
    std::vector<bool> openAtReport;
    // The hook is copied before it is replaced, because the new one passes every message on to it.
    auto inner = v->postHook;
    v->postHook = [&](uint32_t m, uint64_t w, int64_t l) {
        // One entry per window is added for each report. Five false entries therefore mean one
        // report with all windows shut; a second report would make ten and fail the comparison.
        if (m == ozo::UM_VIEWER_CLOSED)
            for (const auto& x : windows) openAtReport.push_back(x && x->isVisible());
        inner(m, w, l);
    };
    v->close();
    // The second close must not lead to a second report.
    v->close();
    // Objects given to deleteLater() go only when their DeferredDelete event is delivered, and no
    // event loop runs here to do that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    int reports = 0;
    for (const auto& p : v.posts()) reports += p.message == ozo::UM_VIEWER_CLOSED;
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(v.posts().back(), (ozo::ChannelRecord{ozo::UM_VIEWER_CLOSED, 33, 0}));
    EXPECT_EQ(openAtReport, std::vector<bool>(windows.size(), false));
    // Either outcome counts as closed: the widget destroyed or merely hidden.
    for (const auto& w : windows) EXPECT_TRUE(!w || !w->isVisible());
    EXPECT_TRUE(v->analysisWindows.Open().empty());
}

}  // namespace
