#include "platform/qt/message_receiver.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/qt_application.h"

namespace {

struct Received {
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    QThread* thread;
    bool operator==(const Received&) const = default;
};

class Recorder : public QObject, public ozo::MessageReceiver {
public:
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override {
        received.push_back({message, wParam, lParam, QThread::currentThread()});
        return intptr_t(wParam) * 2;
    }
    std::vector<Received> received;

protected:
    void customEvent(QEvent* event) override { ozo::DeliverMessage(this, event); }
};

// A window class of the programs' kind: Q_OBJECT on top of the MessageTarget template.
class TargetWindow : public ozo::MessageTarget<QObject> {
    Q_OBJECT
public:
    intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t) override {
        messages.push_back(message);
        return intptr_t(wParam) + 1;
    }
    std::vector<uint32_t> messages;
};

template <class Condition>
bool ProcessEventsUntil(Condition condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return condition();
}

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

TEST_F(MessageTest, SentFromAWorkerRunsOnTheGuiThread) {
    Recorder frame;
    std::atomic<intptr_t> result{-1};
    std::thread worker([&] { result = ozo::SendMessage(&frame, ozo::UM_BUSY_START, 21); });
    ASSERT_TRUE(ProcessEventsUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 42);
    ASSERT_EQ(frame.received.size(), 1u);
    EXPECT_EQ(frame.received[0].thread, QCoreApplication::instance()->thread());
}

TEST_F(MessageTest, MessagesForADestroyedReceiverAreDropped) {
    auto* gone = new Recorder;
    Recorder stays;
    ozo::PostMessage(gone, ozo::UM_VIEWER_CLOSED, 1);
    ozo::PostMessage(&stays, ozo::UM_VIEWER_CLOSED, 2);
    delete gone;
    ASSERT_TRUE(ProcessEventsUntil([&] { return stays.received.size() == 1; }));
    EXPECT_FALSE(ozo::PostMessage(nullptr, ozo::UM_RUN_STEP));
}

}  // namespace

#include "message_receiver_test.moc"
