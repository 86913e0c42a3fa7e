/*
 * Exercises the local socket over which viewers report to the main program. The server registers a
 * receiver with an operand and hands out a key; a notifier made with that key finds the server
 * through an environment variable, greets it with the key and then posts fixed-size records. The
 * server passes on only viewer messages that carry the registered operand, and can send a raise
 * request back. Both ends run in the test's thread, so events must be processed before either side
 * sees what the other did.
 */
#include "platform/qt/viewer_channel.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/events/window_messages.h"
#include "tests/platform/message_recorder.h"
#include "tests/platform/qt_application.h"
#include "tests/support/process.h"

namespace {

using ozotest::Received;

TEST(ViewerChannelRecord, IsTwentyLittleEndianBytes) {
    // The message takes 4 bytes and the two operands 8 each, low byte first: 0x4A9 becomes A9 04
    // 00 00, and -2 becomes FE followed by seven FF, which shows that the sign survives.
    const auto bytes = ozo::EncodeRecord({0x4A9, 0x3F800000, -2});
    const unsigned char expected[20] = {0xA9, 0x04, 0,    0,    0,    0,    0x80, 0x3F, 0,    0,
                                        0,    0,    0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(uint8_t(bytes[size_t(i)]), expected[i]) << "byte " << i;
    EXPECT_EQ(ozo::DecodeRecord(bytes.data()), (ozo::ChannelRecord{0x4A9, 0x3F800000, -2}));
}

class ViewerChannel : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        std::string error;
        ASSERT_TRUE(server_.Listen(scratch_ / "viewer-test", &error)) << error;
        // Set after Listen and before any notifier is made, because a notifier receives only the
        // key and takes the server's path from here.
        setenv(ozo::kViewerServerVariable, server_.Path().c_str(), 1);
    }
    void TearDown() override { unsetenv(ozo::kViewerServerVariable); }

    // Lets the server read what has been written so far.
    void Turn(int rounds = 20) {
        // Called after the awaited messages have arrived, to give a surplus one the chance to show
        // up before the tests check that there is none.
        for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Declared first and so destroyed last: the folder holding the socket outlives the server that
    // listens in it.
    ozotest::ScratchFolder scratch_;
    ozo::ViewerServer server_;
    ozotest::Recorder view_;
};

TEST_F(ViewerChannel, DeliversTheFourMessagesInOrder) {
    const uint64_t key = server_.Register(&view_, 7, 1234);
    EXPECT_NE(key, 0u);
    // Below 2^63, the key also fits a signed 64-bit integer.
    EXPECT_LT(key, uint64_t(1) << 63);
    ozo::ViewerNotifier notifier(key);
    ASSERT_TRUE(notifier.IsConnected());
    notifier.Post(ozo::UM_VIEWER_PALETTE, 2, 7);
    notifier.Post(ozo::UM_VIEWER_GAMMA, 0x3F800000, 7);
    notifier.Post(ozo::UM_VIEWER_UNIFORM, 0, 7);
    // The closing message carries the operand 7 in its first field, the other three in their
    // second.
    notifier.Post(ozo::UM_VIEWER_CLOSED, 7, 0);
    notifier.Flush(2000);
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return view_.received.size() >= 4; }));
    Turn();
    QThread* gui = QThread::currentThread();
    // Written as numbers, so that a changed message constant fails here. The thread is compared
    // too: delivery must happen in the GUI thread.
    const std::vector<Received> expected = {{0x4A5, 2, 7, gui}, {0x4A9, 0x3F800000, 7, gui},
                                            {0x4B6, 0, 7, gui}, {0x4A7, 7, 0, gui}};
    EXPECT_EQ(view_.received, expected);
    EXPECT_TRUE(server_.IsConnected(key));
}

TEST_F(ViewerChannel, DropsOtherMessagesAndOtherOperands) {
    const uint64_t key = server_.Register(&view_, 7, 1);
    ozo::ViewerNotifier notifier(key);
    ASSERT_TRUE(notifier.IsConnected());
    notifier.Post(ozo::UM_VIEWER_PALETTE, 2, 8);     // another operand
    notifier.Post(ozo::UM_VIEWER_CLOSED, 3, 0);      // another operand
    notifier.Post(ozo::UM_RUN_STEP, 0, 7);           // not a viewer message
    notifier.Post(ozo::kChannelHello, key, 0);       // a second hello
    notifier.Post(ozo::UM_VIEWER_UNIFORM, 0, 7);     // the one that counts
    notifier.Flush(2000);
    // Messages arrive in order, so once this last one is in, the four before it have already been
    // judged; a single entry in the list means that they were dropped.
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return !view_.received.empty(); }));
    Turn();
    ASSERT_EQ(view_.received.size(), 1u);
    EXPECT_EQ(view_.received[0].message, ozo::UM_VIEWER_UNIFORM);
}

TEST_F(ViewerChannel, AForgedOrForgottenKeyDeliversNothing) {
    const uint64_t key = server_.Register(&view_, 7, 1);
    ozo::ViewerNotifier forged(key ^ 0x5555);
    // Connecting succeeds even with a wrong key, since the server can judge the key only when it
    // reads the greeting.
    ASSERT_TRUE(forged.IsConnected());
    forged.Post(ozo::UM_VIEWER_CLOSED, 7, 0);
    forged.Flush(2000);
    // The server closes the forger's connection.
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] {
        QCoreApplication::processEvents();
        return !forged.IsConnected();
    }));
    EXPECT_FALSE(server_.IsConnected(key));

    // A second connection may not take over a key another one holds.
    ozo::ViewerNotifier first(key);
    ozo::ViewerNotifier second(key);
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] {
        QCoreApplication::processEvents();
        // Which of the two wins is left open; the wait ends when exactly one is still connected.
        return first.IsConnected() != second.IsConnected();
    }));
    EXPECT_TRUE(server_.IsConnected(key));
    // Once the key is forgotten its holder is cut off too.
    server_.Forget(key);
    // Both post, as the test does not know which of them held the key.
    for (ozo::ViewerNotifier* n : {&first, &second}) {
        n->Post(ozo::UM_VIEWER_CLOSED, 7, 0);
        n->Flush(1000);
    }
    Turn();
    EXPECT_TRUE(view_.received.empty());
}

TEST_F(ViewerChannel, RaiseReachesTheViewer) {
    const uint64_t key = server_.Register(&view_, 3, 1);
    EXPECT_FALSE(server_.Raise(key));  // not connected yet
    ozo::ViewerNotifier notifier(key);
    int raised = 0;
    notifier.onRaise = [&] { ++raised; };
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return server_.IsConnected(key); }));
    EXPECT_TRUE(server_.Raise(key));
    EXPECT_TRUE(ozotest::ProcessEventsUntil([&] { return raised == 1; }));
}

// Connections that say nothing, or only part of their greeting, are closed once the greeting is
// overdue; a viewer that greeted in time stays.
TEST_F(ViewerChannel, ConnectionsWithoutAGreetingAreClosedInTime) {
    // Shortens the wait and must be set before the connections below are made.
    server_.greetingTimeoutMs = 300;
    const uint64_t key = server_.Register(&view_, 7, 1);
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < 20; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(QString::fromStdString(server_.Path()));
        ASSERT_TRUE(silent.back()->waitForConnected(2000));
    }
    // Half a greeting is no greeting.
    const auto hello = ozo::EncodeRecord({ozo::kChannelHello, key, 0});
    // 10 of the 20 bytes of a record, sent on the last of the silent connections.
    silent.back()->write(hello.data(), 10);
    silent.back()->flush();
    ozo::ViewerNotifier viewer(key);
    ASSERT_TRUE(viewer.IsConnected());
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return server_.IsConnected(key); }));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] {
        for (auto& socket : silent) {
            // With a timeout of 0 this does not block; it lets the socket notice that the other
            // end has closed.
            socket->waitForReadyRead(0);
            if (socket->state() != QLocalSocket::UnconnectedState) return false;
        }
        return true;
    }));
    // Guards against connections being closed at once. The limit is below the 300 ms timeout
    // because the timer starts only after the sockets have connected, when part of that time is
    // already used up.
    EXPECT_GE(timer.elapsed(), 200);
    Turn();
    EXPECT_TRUE(server_.IsConnected(key));
    // Being listed as connected is not enough: a message must still get through after the others
    // were cut off.
    viewer.Post(ozo::UM_VIEWER_UNIFORM, 0, 7);
    viewer.Flush(2000);
    ASSERT_TRUE(ozotest::ProcessEventsUntil([&] { return !view_.received.empty(); }));
}

TEST(ViewerChannelNoServer, TheViewerWorksReportingNothing) {
    TestApplication();
    // No server listens under either name. The notifier must then stay unconnected, and posting
    // and flushing must return without harm, so that a viewer can run on its own.
    const char* names[] = {"", "/nonexistent/ozo/viewer-1"};
    for (const char* name : names) {
        setenv(ozo::kViewerServerVariable, name, 1);
        ozo::ViewerNotifier notifier(99);
        EXPECT_FALSE(notifier.IsConnected());
        notifier.Post(ozo::UM_VIEWER_CLOSED, 1, 0);
        notifier.Flush(100);
    }
    unsetenv(ozo::kViewerServerVariable);
}

}  // namespace
