// The project view's operation commands with the worker thread: a command's step runs through the
// view's run loop, and a command given while the worker runs changes nothing.
#include <gtest/gtest.h>

#include "tests/workbench/view_commands_fixture.h"

namespace {

using ozotest::Cell;
using ozotest::Workbench;

TEST(OperationCommandThreads, InvertRunsThroughTheViewsRunLoop) {
    Workbench w;
    // Sends the steps to the view instead of the fixture's recorder, which would note them and
    // never run them.
    w.RunInView();
    w.AddImage(1, Cell(0, 0));
    ASSERT_TRUE(w.view->OnCommand(32774));
    EXPECT_FALSE(w.doc.OpManager().Picking().Armed());
    ASSERT_TRUE(w.RunToEnd());
    // The message is evaluated only when the check fails, so the first question is not read from
    // an empty list.
    EXPECT_TRUE(w.questions.empty()) << w.questions[0].text;
    auto* inverted = dynamic_cast<OZO_ImgDoc*>(w.doc.OpdManager().Store().FindById(2));
    ASSERT_NE(inverted, nullptr);
    ASSERT_NE(inverted->Image(), nullptr);
    const uint8_t* pixels = inverted->Image()->store->Pin();
    // The source pixel i holds 3 * i + 1, so the last one, 58, becomes 197.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(pixels[i], 255 - (3 * i + 1)) << i;
    inverted->Image()->store->Unpin();
}

TEST(OperationCommandThreads, WhileTheWorkerRunsChangesNothingAndClearsThePendingFlag) {
    Workbench w;
    w.RunInView();
    ozotest::TestScript script;
    // Holds the operation in its first Execute call until Release(), which keeps the worker busy
    // for the checks below.
    script.blockOnCall = 0;
    w.doc.OpManager().SetOperationFactory([&](int code) -> OZO_Oper* {
        if (code == ozotest::kTestCode) return new ozotest::TestOp(script);
        return CreateOperation(code);
    });
    w.AddImage(1, Cell(0, 0));
    // 32815 arms code 26, the test operation, which waits in Execute.
    ASSERT_EQ(OperationCodeForCommand(32815), ozotest::kTestCode);
    ASSERT_TRUE(w.view->OnCommand(32815));
    // Waits until the worker is inside Execute; without this the next command could come before
    // the run has begun.
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return script.calls >= 1; }));
    const TextLines before = w.Log().Lines();
    OZO_Oper* const running = w.doc.OpManager().Picking().Pending();
    EXPECT_TRUE(w.view->OnCommand(32785));
    EXPECT_FALSE(w.doc.OpManager().Picking().Armed());
    EXPECT_EQ(w.doc.OpManager().Picking().Pending(), running);
    EXPECT_FALSE(w.doc.OpManager().Picking().WaitingForSources());
    EXPECT_EQ(w.Log().Lines(), before);
    // Must come before RunToEnd(), which waits for the worker to finish.
    script.Release();
    ASSERT_TRUE(w.RunToEnd());
    EXPECT_NE(w.doc.OpdManager().Store().FindById(2), nullptr);
}

}  // namespace
