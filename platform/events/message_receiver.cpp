#include "platform/events/message_receiver.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>

#include "platform/work_counters.h"

namespace ozo {
namespace {

// Qt's posted-event queue hands the event over under futexes ThreadSanitizer does not see: a poster
// releases through this counter after building the event, the receiver acquires before reading it.
std::atomic<uint64_t> postedMessages{0};

}  // namespace

MessageEvent::MessageEvent(uint32_t message_, uint64_t wParam_, int64_t lParam_)
    : QEvent(EventType()), message(message_), wParam(wParam_), lParam(lParam_) {}

QEvent::Type MessageEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

const MessageEvent* AsMessageEvent(const QEvent* event) {
    postedMessages.load(std::memory_order_acquire);
    if (!event || event->type() != MessageEvent::EventType()) return nullptr;
    return static_cast<const MessageEvent*>(event);
}

bool DeliverMessage(QObject* receiver, QEvent* event) {
    if (!receiver || !AsMessageEvent(event)) {
        return false;
    }
    auto* target = dynamic_cast<MessageReceiver*>(receiver);
    if (!target) {
        return false;
    }
    const auto* message = static_cast<MessageEvent*>(event);
    target->OnMessage(message->message, message->wParam, message->lParam);
    return true;
}

bool PostMessage(QObject* receiver, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!receiver) {
        return false;
    }
    auto* event = new MessageEvent(message, wParam, lParam);
    postedMessages.fetch_add(1, std::memory_order_release);
    CountWork(Work().messagesPosted);
    QCoreApplication::postEvent(receiver, event);
    return true;
}

intptr_t SendMessage(QObject* receiver, uint32_t message, uint64_t wParam, int64_t lParam) {
    auto* target = dynamic_cast<MessageReceiver*>(receiver);
    if (!target) {
        return 0;
    }
    if (receiver->thread() == QThread::currentThread()) {
        return target->OnMessage(message, wParam, lParam);
    }
    // Qt hands the answer back through its own semaphore, which ThreadSanitizer cannot see; the
    // atomic makes the hand-over visible to it.
    std::atomic<intptr_t> result{0};
    QMetaObject::invokeMethod(
        receiver, [&] { result.store(target->OnMessage(message, wParam, lParam), std::memory_order_release); },
        Qt::BlockingQueuedConnection);
    return result.load(std::memory_order_acquire);
}

}  // namespace ozo
