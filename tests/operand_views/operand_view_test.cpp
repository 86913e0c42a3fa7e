/*
 * Checks what operand menus and viewer requests send to the project view, using a view that
 * records its messages. A menu tracker hook stands in for the user and returns the chosen command,
 * which then reaches the view as a posted message. Because posting is asynchronous, the tests run
 * the event loop before they look at the record. The second test goes through the operand manager,
 * which finds an operand by its number and passes viewer events on to it.
 */
#include <QMenu>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "operand_views/context_menus.h"
#include "operands/image_operand.h"
#include "operands/operand_store.h"
#include "platform/events/window_messages.h"
#include "platform/report.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"

using OZOengine::PixelValue;

namespace {

// A project view that records the messages it is given.
class FakeView : public OZO_View {
public:
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override {
        received.push_back({message, wParam, lParam});
        return 0;
    }
    struct Message {
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
    };
    std::vector<Message> received;
};

// Answers every menu with a command and remembers what it was shown.
struct MenuAnswer {
    int command = 0;
    QString title;
    int shown = 0;
};

const OZO_Rect kFrame{60, 45, 180, 135};

TEST(OperandViewTest, ChosenCommandsArePostedToTheView) {
    TestApplication();
    FakeView view;
    MenuAnswer answer;
    // The hook holds answer by reference, so changing answer.command between calls decides what
    // the next menu returns.
    SetMenuTracker([&](QMenu& menu, QPoint) {
        ++answer.shown;
        answer.title = menu.title();
        return answer.command;
    });
    OZO_ValDoc value(1, PixelValue::Real(2), kFrame);
    answer.command = 32842;
    ShowOperandContextMenu(&view, value, {10, 10}, OZO_EditKind::None);
    OZO_ImgDoc image(kFrame, 4, 2, 6, false);
    answer.command = 33092;
    ShowOperandContextMenu(&view, image, {10, 10}, OZO_EditKind::None);
    EXPECT_EQ(answer.title, "Operations on 32-bit float images");
    answer.command = 0;  // dismissed: nothing goes to the view
    ShowOperandContextMenu(&view, image, {10, 10}, OZO_EditKind::InsertAfter);
    EXPECT_EQ(answer.title, "Insert After 32-bit float image");
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return view.received.size() >= 2; }));
    // One more pass after the second message, so that a message wrongly posted for the dismissed
    // menu would show up in the count below.
    QCoreApplication::processEvents();
    ASSERT_EQ(view.received.size(), 2u);
    EXPECT_EQ(view.received[0].message, ozo::WM_COMMAND);
    EXPECT_EQ(view.received[0].wParam, 32842u);
    EXPECT_EQ(view.received[1].wParam, 33092u);
    EXPECT_EQ(answer.shown, 3);

    // An image of no known type has no menu: the user is told.
    std::vector<std::string> reports;
    // The hook captures the local vector, so it has to be cleared before the test returns.
    ozo::SetReportHook([&](const std::string& text, const std::string&) { reports.push_back(text); });
    OZO_ImgDoc odd(kFrame, 4, 2, 6, false);
    odd.Image()->format.typeCode = 12;
    ShowOperandContextMenu(&view, odd, {1, 1}, OZO_EditKind::None);
    EXPECT_EQ(reports, std::vector<std::string>{"Menu item not set"});
    ozo::SetReportHook(nullptr);
    SetMenuTracker(nullptr);
}

TEST(OperandViewTest, GammaAndUniformLookUpAskTheViewToRepaint) {
    TestApplication();
    FakeView view;
    OZO_OpdMangr m;
    m.ClaimOwnerView(&view);
    m.BeginTransaction();
    auto made = std::make_unique<OZO_ImgDoc>(kFrame, 4, 2, 3, true);
    // The number given here is the one the manager calls below use to find the image, as in
    // OnViewerUniform(1).
    made->AssignId(1);
    made->RebuildPalettizer(*made->DisplayImage());
    // Ownership moves into the manager, so from here on the test works through the returned
    // pointer.
    auto* image = static_cast<OZO_ImgDoc*>(m.RegisterOperand(std::move(made)));
    EXPECT_EQ(image->OwnerView(), &view);
    EXPECT_EQ(image->SetGamma(2.0), 1);  // the record changed
    EXPECT_EQ(m.OnViewerUniform(1), 1);
    EXPECT_EQ(image->Palettizer()->LookUpMethod(), 2);
    EXPECT_EQ(m.OnViewerUniform(5), 0);  // no such operand: nothing
    // SetGamma and OnViewerUniform(1) each account for one repaint request, hence two messages.
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return view.received.size() >= 2; }));
    for (const auto& r : view.received) {
        EXPECT_EQ(r.message, ozo::UM_VIEWER_GAMMA);
        EXPECT_EQ(r.wParam, 0u);
        EXPECT_EQ(r.lParam, 0);
    }
    image->ViewerStarted(44);
    // Closing the viewer of operand 1 clears the process id 44 set just above.
    m.OnViewerClosed(1);
    EXPECT_EQ(image->ViewerProcessId(), 0);
}

}  // namespace
