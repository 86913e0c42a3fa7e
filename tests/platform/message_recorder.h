#pragma once
// A receiver that records every message it is given, and a wait that turns the GUI thread's queue.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <vector>

#include "platform/events/message_receiver.h"

namespace ozotest {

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
        if (seen) seen(message);
        return intptr_t(wParam) * 2;
    }
    std::vector<Received> received;
    // Called with each message as it comes, for what the test reads at that moment.
    std::function<void(uint32_t)> seen;

protected:
    void customEvent(QEvent* event) override { ozo::DeliverMessage(this, event); }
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

}  // namespace ozotest
