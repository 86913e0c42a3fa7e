/*
 * Checks the two ways to hand a message to a receiver on one thread: posting leaves it in the
 * queue until events are processed, sending runs the handler and returns its result. Tests that
 * post therefore turn the queue with ProcessEventsUntil before they look at what was recorded.
 */
#include "platform/events/message_receiver.h"

#include <gtest/gtest.h>

#include <QThread>
#include <vector>

#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"

namespace {

using ozotest::ProcessEventsUntil;
using ozotest::Received;
using ozotest::Recorder;

// A window class of the programs' kind: Q_OBJECT on top of the MessageTarget template.
class TargetWindow : public ozo::MessageTarget<QObject> {
    Q_OBJECT
public:
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t) override {
        messages.push_back(message);
        // One more than the parameter, so a send of 41 gives 42, distinct from the 0 that an
        // object without a handler yields.
        return intptr_t(wParam) + 1;
    }
    std::vector<uint32_t> messages;
};

class MessageTest : public testing::Test {
protected:
    void SetUp() override { TestApplication(); }
};

TEST_F(MessageTest, ParametersKeepAllTheirBits) {
    Recorder view;
    const Received cases[] = {
        {ozo::UM_VIEWER_GAMMA, 0x400CCCCDu, 7, nullptr},  // float bits of 2.2, operand 7
        {ozo::UM_VIEWER_PALETTE, 10, 3, nullptr},
        {ozo::UM_RUN_STEP, 100, 0, nullptr},
        {ozo::UM_VIEWER_CLOSED, 0xFFFFFFFFFFFFFFFFull, INT64_MIN, nullptr},
        {ozo::UM_LINE_START, 0x123456789ABCDEF0ull, INT64_MAX, nullptr},
    };
    for (const Received& c : cases) {
        ozo::PostMessage(&view, c.message, c.wParam, c.lParam);
    }
    ASSERT_TRUE(ProcessEventsUntil([&] { return view.received.size() == std::size(cases); }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        Received expected = cases[i];
        // The table leaves the thread null; it is filled in here because the comparison covers
        // that field too.
        expected.thread = QThread::currentThread();
        EXPECT_EQ(view.received[i], expected) << i;
    }
}

TEST_F(MessageTest, SentMessagesAreHandledAtOnce) {
    TargetWindow window;
    ozo::PostMessage(&window, ozo::UM_RUN_STEP);
    // A sent message does not wait behind posted ones.
    EXPECT_EQ(ozo::SendMessage(&window, ozo::UM_RUN_END, 41), 42);
    ASSERT_EQ(window.messages, std::vector<uint32_t>{ozo::UM_RUN_END});
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.messages.size() == 2; }));
    EXPECT_EQ(window.messages[1], ozo::UM_RUN_STEP);

    QObject plain;
    EXPECT_EQ(ozo::SendMessage(&plain, ozo::UM_RUN_END, 41), 0);
}

TEST_F(MessageTest, MessagesForADestroyedReceiverAreDropped) {
    auto* gone = new Recorder;
    Recorder stays;
    ozo::PostMessage(gone, ozo::UM_VIEWER_CLOSED, 1);
    ozo::PostMessage(&stays, ozo::UM_VIEWER_CLOSED, 2);
    // The message for this object is still queued. The one for the surviving receiver was posted
    // after it, so once that arrives the queue has already passed the dropped one.
    delete gone;
    ASSERT_TRUE(ProcessEventsUntil([&] { return stays.received.size() == 1; }));
    EXPECT_FALSE(ozo::PostMessage(nullptr, ozo::UM_RUN_STEP));
}

}  // namespace

#include "message_receiver_test.moc"
