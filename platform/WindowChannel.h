#pragma once
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <cstdint>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace platform {

// A window handle that other processes can address: a 32-bit number published in a shared block.
using WindowHandle = uint32_t;

// The receiving end of a window: other processes of the same user post messages and copy-data to
// it by handle (others are refused, and a window of another user is none to us). Lives on the main
// thread; messages arrive there in the order each sender sent them.
class TWindowEndpoint : public QObject {
    Q_OBJECT
public:
    explicit TWindowEndpoint(QObject* parent = nullptr);
    ~TWindowEndpoint() override;

    // 0 when the endpoint could not listen.
    WindowHandle Handle() const { return handle_; }

    std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)> OnMessage;
    std::function<void(uintptr_t dwData, const QByteArray& data)> OnCopyData;

private:
    void Accept();
    void ReadFrom(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    QHash<QLocalSocket*, QByteArray> pending_;
    WindowHandle handle_ = 0;
};

// "Is a live window": something listens on that handle.
bool IsWindow(WindowHandle handle);
// Queues a message for the window; false when the window is not there.
bool PostMessageTo(WindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// Delivers a block of bytes with a tag (the counterpart of WM_COPYDATA); returns once the window has
// taken it, false when it is not there. Do not call it for a window of the calling thread.
bool SendCopyData(WindowHandle handle, uintptr_t dwData, const QByteArray& data);

// Sent over the channel to ask a window to come to the foreground (not restored when minimised).
inline constexpr uint32_t kMsgBringToFront = 0xBF00;

// Upper bound for one copy-data block; longer claims are refused as garbage.
inline constexpr uint32_t kMaxCopyDataBytes = 16u * 1024u * 1024u;

} // namespace platform
