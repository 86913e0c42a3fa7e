#pragma once
#include <QEvent>
#include <QObject>
#include <cstdint>

#include "platform/events/window_messages.h"

namespace ozo {

// A window message (UM_* with its two parameters) travelling as a Qt event.
class MessageEvent : public QEvent {
public:
    MessageEvent(uint32_t message, uint64_t wParam, int64_t lParam);
    static QEvent::Type EventType();

    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};

// Whatever handles window messages. A receiver is a QObject that also derives from this class; it
// lives on the GUI thread and hands MessageEvents to DeliverMessage() from its customEvent(), which
// MessageTarget below does for it.
class MessageReceiver {
public:
    virtual ~MessageReceiver() = default;
    // Returns the message's result, as a sent message gives it back to the sender.
    virtual intptr_t OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
};

// Calls receiver->OnMessage when event is a MessageEvent and receiver a MessageReceiver; returns
// whether it did.
bool DeliverMessage(QObject* receiver, QEvent* event);
// The event as a posted message, or null; safe to read on the receiver's thread, also one that
// looks at events before they are delivered (an event filter).
const MessageEvent* AsMessageEvent(const QEvent* event);

// Base of a window that takes messages: MessageTarget<QWidget>, MessageTarget<QMainWindow>, ...
template <class Base>
class MessageTarget : public Base, public MessageReceiver {
public:
    using Base::Base;

protected:
    void customEvent(QEvent* event) override {
        if (!DeliverMessage(this, event)) {
            Base::customEvent(event);
        }
    }
};

// Queues the message for the receiver and returns at once; callable from any thread. Messages are
// handled on the receiver's thread, one by one, in the order they were posted (also across
// receivers of the same thread). Messages still queued when the receiver is destroyed are dropped.
// The receiver must exist when PostMessage is called. Returns false for a null receiver.
bool PostMessage(QObject* receiver, uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);

// Handles the message at once and returns its result: a direct call on the receiver's thread; from
// another thread the caller waits until the receiver's thread has handled it. 0 when the receiver
// takes no messages.
intptr_t SendMessage(QObject* receiver, uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);

}  // namespace ozo
