/*
 * Worker threads post and send to receivers that live on the GUI thread, and the recorded thread
 * shows where each handler ran. Posting lets the workers finish before the queue is turned,
 * whereas sending needs the GUI thread to process events while the worker waits for its answer.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <thread>

#include "platform/events/message_receiver.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"

namespace {

using ozotest::ProcessEventsUntil;
using ozotest::Received;
using ozotest::Recorder;

class MessageTest : public testing::Test {
protected:
    void SetUp() override { TestApplication(); }
};

TEST_F(MessageTest, PostedFromWorkersArriveInOrderOnTheGuiThread) {
    Recorder view;
    Recorder frame;
    constexpr int kPerWorker = 2000;
    // Two workers, each posting to both receivers; each worker's messages must keep their order.
    auto worker = [&](uint32_t message) {
        for (int i = 0; i < kPerWorker; ++i) {
            // Indices 0, 3, 6 go to the frame and the rest to the view; the second parameter is
            // the negated index, so a mixed-up pair shows.
            ozo::PostMessage(i % 3 == 0 ? static_cast<QObject*>(&frame) : &view, message, uint64_t(i), -int64_t(i));
        }
    };
    std::thread first(worker, ozo::UM_OPERATION_DONE);
    std::thread second(worker, ozo::UM_VIEWER_CLOSED);
    first.join();
    second.join();
    // Nothing arrives before the GUI thread turns to its queue.
    EXPECT_TRUE(view.received.empty());
    ASSERT_TRUE(ProcessEventsUntil([&] { return view.received.size() + frame.received.size() == 2u * kPerWorker; }));

    for (Recorder* r : {&view, &frame}) {
        // One last index per worker, starting below 0 so that index 0 passes. Gaps are expected,
        // since the view sees 1, 2, 4, 5.
        int64_t last[2] = {-1, -1};
        for (const Received& m : r->received) {
            EXPECT_EQ(m.thread, QCoreApplication::instance()->thread());
            ASSERT_TRUE(m.message == ozo::UM_OPERATION_DONE || m.message == ozo::UM_VIEWER_CLOSED);
            const int w = m.message == ozo::UM_OPERATION_DONE ? 0 : 1;
            ASSERT_GT(int64_t(m.wParam), last[w]) << "out of order";
            EXPECT_EQ(m.lParam, -int64_t(m.wParam));
            EXPECT_EQ(m.wParam % 3 == 0, r == &frame);
            last[w] = int64_t(m.wParam);
        }
    }
}

TEST_F(MessageTest, SentFromAWorkerRunsOnTheGuiThread) {
    Recorder frame;
    std::atomic<intptr_t> result{-1};
    std::thread worker([&] { result = ozo::SendMessage(&frame, ozo::UM_BUSY_START, 21); });
    // Events must be turned before the join, or the worker would wait for a thread that is itself
    // waiting. The recorder doubles 21 to 42, so -1 can only mean no answer yet.
    ASSERT_TRUE(ProcessEventsUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 42);
    ASSERT_EQ(frame.received.size(), 1u);
    EXPECT_EQ(frame.received[0].thread, QCoreApplication::instance()->thread());
}

}  // namespace
