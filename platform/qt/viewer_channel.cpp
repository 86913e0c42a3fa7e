/*
 * Carries fixed-size records between the workbench and the viewers it starts, over a local socket.
 * A launch is registered first and gets a key; the viewer's notifier connects and sends that key
 * as its greeting, which ties the socket to the launch. Later records are checked against the
 * launch's operand and posted to its view, while a raise request travels the other way. The server
 * keeps two maps in step, launches by key and keys by socket, and a socket absent from the second
 * has not greeted yet.
 */
#include "platform/qt/viewer_channel.h"

#include <unistd.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdlib>
#include <cstring>

#include "platform/events/message_receiver.h"
#include "platform/events/window_messages.h"
#include "platform/temp_folder.h"

namespace ozo {
namespace {

// Shifting gives the low byte first whatever the host's byte order: 0x0102 in four bytes becomes
// 02 01 00 00.
void PutLittle(char* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = char(uint8_t(value >> (8 * i)));
}

uint64_t GetLittle(const char* in, int bytes) {
    uint64_t value = 0;
    // Without the uint8_t cast, a byte of 0xFF in a signed char would widen to all ones and
    // overwrite the higher bytes.
    for (int i = 0; i < bytes; ++i) value |= uint64_t(uint8_t(in[i])) << (8 * i);
    return value;
}

// The operand a viewer message speaks of.
bool NamesOperand(const ChannelRecord& r, int ownerId) {
    switch (r.message) {
        case UM_VIEWER_PALETTE:
        case UM_VIEWER_GAMMA:
        case UM_VIEWER_UNIFORM: return r.lParam == ownerId;
        // This message carries the operand in wParam, so the id is sign-extended to 64 bits before
        // comparing; -1 matches a wParam with all bits set.
        case UM_VIEWER_CLOSED: return r.wParam == uint64_t(int64_t(ownerId));
        default: return false;
    }
}

}  // namespace

// Fields go to offsets 0, 4 and 12 one by one, since copying the struct would include any padding
// after the 32-bit message.
std::array<char, kChannelRecordBytes> EncodeRecord(const ChannelRecord& record) {
    std::array<char, kChannelRecordBytes> bytes{};
    PutLittle(bytes.data(), record.message, 4);
    PutLittle(bytes.data() + 4, record.wParam, 8);
    PutLittle(bytes.data() + 12, uint64_t(record.lParam), 8);
    return bytes;
}

// The caller must supply at least kChannelRecordBytes bytes; no length is checked here.
ChannelRecord DecodeRecord(const char* bytes) {
    ChannelRecord r;
    r.message = uint32_t(GetLittle(bytes, 4));
    r.wParam = GetLittle(bytes + 4, 8);
    r.lParam = int64_t(GetLittle(bytes + 12, 8));
    return r;
}

// ---- server

ViewerServer::ViewerServer(QObject* parent) : QObject(parent) {
    // Only processes of the same user may connect to the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &ViewerServer::OnConnection);
}

ViewerServer::~ViewerServer() {
    // The sockets belong to server_, which outlives the maps during destruction; a late
    // disconnected signal would otherwise reach a handler that uses them.
    for (auto& [socket, key] : keyOf_) socket->disconnect(this);
    server_.close();
}

// Only a listening server is remembered, so after a failure the next call tries again.
ViewerServer* ViewerServer::Instance(std::string* error) {
    static ViewerServer* instance = nullptr;
    if (instance) return instance;
    std::string reason;
    const std::string folder = PrepareTempFolder(&reason);
    if (folder.empty()) {
        if (error) *error = reason;
        return nullptr;
    }
    auto* server = new ViewerServer();
    if (!server->Listen(folder + "viewer-" + std::to_string(getpid()), error)) {
        delete server;
        return nullptr;
    }
    instance = server;
    return instance;
}

bool ViewerServer::Listen(const std::string& path, std::string* error) {
    // A socket of the same name is a leftover of a process that had our id.
    QLocalServer::removeServer(QString::fromStdString(path));
    if (!server_.listen(QString::fromStdString(path))) {
        if (error) *error = server_.errorString().toStdString();
        return false;
    }
    path_ = path;
    return true;
}

// Zero is skipped because the notifier takes it as no key. The launch stays registered until
// Forget, even after its viewer hangs up.
uint64_t ViewerServer::Register(QObject* view, int ownerId, int64_t processId) {
    uint64_t key = 0;
    while (key == 0 || launches_.count(key)) key = QRandomGenerator::system()->generate64() >> 1;
    Launch& launch = launches_[key];
    launch.view = view;
    launch.ownerId = ownerId;
    launch.processId = processId;
    return key;
}

void ViewerServer::Forget(uint64_t key) {
    auto it = launches_.find(key);
    if (it == launches_.end()) return;
    // Kept aside because erasing the launch destroys its pointer. The handlers are cut before
    // abort, whose disconnected signal would otherwise run OnReadable on this socket.
    QPointer<QLocalSocket> socket = it->second.socket;
    launches_.erase(it);
    if (socket) {
        keyOf_.erase(socket.data());
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

bool ViewerServer::IsConnected(uint64_t key) const {
    auto it = launches_.find(key);
    return it != launches_.end() && it->second.socket &&
           it->second.socket->state() == QLocalSocket::ConnectedState;
}

// True means the record was queued for a connected viewer, not that its window came forward.
bool ViewerServer::Raise(uint64_t key) {
    if (!IsConnected(key)) return false;
    const auto bytes = EncodeRecord({kChannelRaise, 0, 0});
    launches_[key].socket->write(bytes.data(), kChannelRecordBytes);
    return true;
}

void ViewerServer::OnConnection() {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // A connection that has not named its key in time is not one of our viewers; held open, such
        // connections would pile up.
        QTimer::singleShot(greetingTimeoutMs, socket, [this, socket] {
            // A greeting that arrived while the GUI thread was busy still counts.
            if (!keyOf_.count(socket) && socket->waitForReadyRead(0)) OnReadable(socket);
            if (keyOf_.count(socket)) return;
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // The records already read are delivered; what follows the hang-up is gone with it.
            OnReadable(socket);
            keyOf_.erase(socket);
            socket->disconnect(this);
            socket->deleteLater();
        });
        // Bytes that came in before readyRead was connected may raise no further signal, so they
        // are read now.
        if (socket->bytesAvailable() > 0) OnReadable(socket);
    }
}

// Takes whole records only; a remainder waits in the socket's buffer. Of 45 bytes, two records are
// read and 5 bytes stay for the next signal.
void ViewerServer::OnReadable(QLocalSocket* socket) {
    while (socket->bytesAvailable() >= kChannelRecordBytes) {
        char bytes[kChannelRecordBytes];
        if (socket->read(bytes, kChannelRecordBytes) != kChannelRecordBytes) return;
        const ChannelRecord record = DecodeRecord(bytes);
        auto named = keyOf_.find(socket);
        if (named == keyOf_.end()) {
            // The first record names a registered key that no other connection has named.
            auto it = launches_.find(record.wParam);
            // Closes the connection when the first record is no greeting, its key is unknown, or
            // another socket holds that key. Once that socket object is deleted its pointer is
            // null, and the key can be named again.
            if (record.message != kChannelHello || it == launches_.end() || it->second.socket) {
                socket->disconnect(this);
                socket->abort();
                socket->deleteLater();
                return;
            }
            it->second.socket = socket;
            keyOf_[socket] = record.wParam;
            continue;
        }
        auto it = launches_.find(named->second);
        if (it == launches_.end()) return;
        // A record about another operand, or with a message NamesOperand does not list, is skipped
        // and the connection stays open.
        if (NamesOperand(record, it->second.ownerId)) Deliver(it->second, record);
    }
}

void ViewerServer::Deliver(const Launch& launch, const ChannelRecord& record) {
    // view becomes null when the view is destroyed, and its records are then dropped.
    if (launch.view) PostMessage(launch.view.data(), record.message, record.wParam, record.lParam);
}

// ---- notifier

ViewerNotifier::ViewerNotifier(uint64_t key, QObject* parent) : QObject(parent) {
    // A missing variable, a zero key or a failed connection leaves the notifier unconnected, and
    // Post then does nothing. Connecting can hold up the constructor for up to three seconds.
    const char* path = std::getenv(kViewerServerVariable);
    if (!path || !*path || key == 0) return;
    socket_.connectToServer(QString::fromLocal8Bit(path));
    if (!socket_.waitForConnected(3000)) {
        socket_.abort();
        return;
    }
    connect(&socket_, &QLocalSocket::readyRead, this, &ViewerNotifier::OnReadable);
    Post(kChannelHello, key, 0);
}

// Stops the socket's signals before the members go, so closing it cannot call OnReadable.
ViewerNotifier::~ViewerNotifier() { socket_.disconnect(this); }

bool ViewerNotifier::IsConnected() const { return socket_.state() == QLocalSocket::ConnectedState; }

void ViewerNotifier::Post(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!IsConnected()) return;
    const auto bytes = EncodeRecord({message, wParam, lParam});
    socket_.write(bytes.data(), kChannelRecordBytes);
}

void ViewerNotifier::Flush(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (IsConnected() && socket_.bytesToWrite() > 0 && timer.elapsed() < timeoutMs) {
        // One wait may end after part of the data, hence the loop. The minimum of 1 matters when
        // time runs out between the check and this call: a remainder of -1 would mean waiting
        // without limit.
        socket_.waitForBytesWritten(int(std::max<qint64>(1, timeoutMs - timer.elapsed())));
    }
}

// Incomplete records collect in pending_: 25 bytes give one record and leave 5 for the next
// arrival. Each record is removed before onRaise runs, and messages other than raise are ignored.
void ViewerNotifier::OnReadable() {
    pending_ += socket_.readAll();
    while (pending_.size() >= kChannelRecordBytes) {
        const ChannelRecord record = DecodeRecord(pending_.constData());
        pending_.remove(0, kChannelRecordBytes);
        if (record.message == kChannelRaise && onRaise) onRaise();
    }
}

}  // namespace ozo
