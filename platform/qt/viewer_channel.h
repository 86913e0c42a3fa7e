#pragma once
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace ozo {

// The way back from a viewer program to the workbench that started it. Each workbench listens on one
// local socket in its private folder; each launch registers a random key, hands the viewer the key
// (as -w) and the socket's path (in OZO_VIEWER_SERVER), and the viewer's messages arrive as
// MessageEvents at the launch's view. The workbench can ask a viewer to raise its window.

// One record on the socket: 20 bytes, little-endian {u32 message, u64 wParam, i64 lParam}.
struct ChannelRecord {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    bool operator==(const ChannelRecord&) const = default;
};
constexpr int kChannelRecordBytes = 20;
std::array<char, kChannelRecordBytes> EncodeRecord(const ChannelRecord& record);
ChannelRecord DecodeRecord(const char* bytes);

// The viewer's first record: wParam its key. The workbench's only record to a viewer: raise.
constexpr uint32_t kChannelHello = 0;
constexpr uint32_t kChannelRaise = 1;
// The environment variable naming the server's socket.
constexpr const char* kViewerServerVariable = "OZO_VIEWER_SERVER";

// The workbench's side, on the GUI thread.
class ViewerServer : public QObject {
public:
    // The process's one server, listening on "viewer-<pid>" in the private folder; null (with the
    // reason in *error) when it cannot listen.
    static ViewerServer* Instance(std::string* error = nullptr);

    // A new random key, non-zero and below 2^63, for a viewer reporting about operand ownerId to view.
    uint64_t Register(QObject* view, int ownerId, int64_t processId);
    // The viewer's records are no longer delivered; its connection closes.
    void Forget(uint64_t key);
    // Sends the raise record; false when that viewer is not connected.
    bool Raise(uint64_t key);
    bool IsConnected(uint64_t key) const;
    std::string Path() const { return path_; }

    // A connection that has not sent its greeting within this time is closed.
    int greetingTimeoutMs = 5000;

    // For tests: a server on another path (the instance uses its own).
    explicit ViewerServer(QObject* parent = nullptr);
    bool Listen(const std::string& path, std::string* error);
    ~ViewerServer() override;

private:
    struct Launch {
        QPointer<QObject> view;
        int ownerId = 0;
        int64_t processId = 0;
        QPointer<QLocalSocket> socket;
    };
    void OnConnection();
    void OnReadable(QLocalSocket* socket);
    void Deliver(const Launch& launch, const ChannelRecord& record);

    QLocalServer server_;
    std::string path_;
    std::map<uint64_t, Launch> launches_;
    std::map<QLocalSocket*, uint64_t> keyOf_;  // sockets that named a key
};

// The viewer's side, on its GUI thread. Without a server (no variable, or nobody listening) every
// post is dropped: the viewer works, reporting nothing.
class ViewerNotifier : public QObject {
public:
    // Connects (bounded wait) to the server named by OZO_VIEWER_SERVER and names the key.
    explicit ViewerNotifier(uint64_t key, QObject* parent = nullptr);
    ~ViewerNotifier() override;
    bool IsConnected() const;
    // Queues a record; never blocks.
    void Post(uint32_t message, uint64_t wParam, int64_t lParam);
    // Waits at most timeoutMs for the queued records to leave.
    void Flush(int timeoutMs);
    // Called when the workbench asks for the window to come forward.
    std::function<void()> onRaise;

private:
    void OnReadable();

    QLocalSocket socket_;
    QByteArray pending_;
};

}  // namespace ozo
