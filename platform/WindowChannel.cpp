/*
 * Carries window messages between processes of one user over local sockets in the abstract
 * namespace, with one listening name per handle. Each send opens a new connection, checks that the
 * listener runs as the same user, and writes a fixed 32-byte little-endian header followed by any
 * copy-data bytes. For copy-data it then waits for a one-byte acknowledgement. TWindowEndpoint
 * listens under its own handle and refuses other users. It keeps a byte buffer per connection in
 * pending_ and passes each complete frame to OnMessage or OnCopyData from the event loop.
 */
#include "platform/WindowChannel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <atomic>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/DebugLog.h"

namespace platform {
namespace {

// Frame: magic, kind, msg, wParam, lParam, length, then length bytes (copy-data only).
constexpr uint32_t kMagic = 0x4D575456; // "VTWM"
constexpr uint32_t kKindPost = 1;
constexpr uint32_t kKindCopyData = 2;
// 32 bytes: magic at offset 0, kind at 4, msg at 8, wParam at 12, lParam at 20 and length at 28,
// so a 5-byte copy-data block makes a 37-byte frame.
constexpr int kHeaderSize = 4 + 4 + 4 + 8 + 8 + 4;
constexpr char kAck = 'A';
constexpr int kConnectTimeoutMs = 1000;
constexpr int kAckTimeoutMs = 5000;

QString SocketName(WindowHandle handle) {
    // The user id keeps one user's names apart from another's even when the handle numbers match.
    return QStringLiteral("vorntone-window-%1-%2").arg(getuid()).arg(handle);
}

WindowHandle NextHandle() {
    // Unique per process and per endpoint, never 0; pids fit in 22 bits.
    static std::atomic<uint32_t> counter{0};
    // Only the counter's low 8 bits are used, so a process cycles through 256 handles; with pid
    // 1234 and n = 3 the handle is 1234 << 8 | 3 = 315907.
    const uint32_t n = counter.fetch_add(1) & 0xFF;
    return (static_cast<uint32_t>(getpid()) << 8) | n;
}

QByteArray Frame(uint32_t kind, uint32_t msg, uint64_t wParam, int64_t lParam, const QByteArray& data) {
    QByteArray frame(kHeaderSize, '\0');
    char* p = frame.data();
    qToLittleEndian<uint32_t>(kMagic, p);
    qToLittleEndian<uint32_t>(kind, p + 4);
    qToLittleEndian<uint32_t>(msg, p + 8);
    qToLittleEndian<uint64_t>(wParam, p + 12);
    qToLittleEndian<int64_t>(lParam, p + 20);
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(data.size()), p + 28);
    return frame + data;
}

// Abstract socket names carry no permissions: anyone may listen on or connect to any name. Both
// ends therefore ask the kernel who is at the other end, and talk only to the same user.
bool PeerIsSameUser(qintptr descriptor) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (descriptor < 0 ||
        getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    // A failed query or a negative descriptor counts as another user; the peer is compared with
    // the effective user id.
    return peer.uid == geteuid();
}

bool Connect(QLocalSocket& socket, WindowHandle handle) {
    if (handle == 0) return false;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(SocketName(handle));
    // Waits at most one second for the listener.
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    if (PeerIsSameUser(socket.socketDescriptor())) return true;
    DebugOutput(QStringLiteral("window channel: %1 belongs to another user").arg(SocketName(handle)));
    socket.abort();
    return false;
}

bool Send(WindowHandle handle, const QByteArray& frame, bool waitForAck) {
    QLocalSocket socket;
    if (!Connect(socket, handle)) return false;
    socket.write(frame);
    // Each wait allows five seconds without progress, and one stall fails the whole send.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kAckTimeoutMs)) return false;
    }
    bool ok = true;
    if (waitForAck) {
        // Copy-data succeeds only when the first byte back is the acknowledgement.
        ok = socket.waitForReadyRead(kAckTimeoutMs) && socket.read(1) == QByteArray(1, kAck);
    }
    socket.disconnectFromServer();
    return ok;
}

} // namespace

TWindowEndpoint::TWindowEndpoint(QObject* parent) : QObject(parent) {
    server_ = new QLocalServer(this);
    // Abstract names vanish with the process, so a crashed instance leaves nothing stale behind.
    server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    // Tries up to 256 successive handles, one for each low-byte value, and keeps the first whose
    // name is free; if none is, handle_ stays 0.
    for (int attempt = 0; attempt < 256 && handle_ == 0; ++attempt) {
        const WindowHandle candidate = NextHandle();
        if (server_->listen(SocketName(candidate))) handle_ = candidate;
    }
    if (handle_ == 0)
        DebugOutput(QStringLiteral("window endpoint: cannot listen: %1").arg(server_->errorString()));
    connect(server_, &QLocalServer::newConnection, this, &TWindowEndpoint::Accept);
}

TWindowEndpoint::~TWindowEndpoint() = default;

void TWindowEndpoint::Accept() {
    // Drains every queued connection, since one signal may stand for several.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!PeerIsSameUser(socket->socketDescriptor())) {
            DebugOutput(QStringLiteral("window endpoint: a connection from another user refused"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The buffer entry must exist before the signals fire, because ReadFrom ignores any socket
        // that is not in pending_.
        pending_.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // Bytes that arrived together with the disconnect are parsed before the buffer is
            // dropped.
            ReadFrom(socket);
            pending_.remove(socket);
            socket->deleteLater();
        });
        // Parses anything that arrived before the readyRead connection was made.
        ReadFrom(socket);
    }
}

void TWindowEndpoint::ReadFrom(QLocalSocket* socket) {
    auto it = pending_.find(socket);
    if (it == pending_.end()) return;
    it->append(socket->readAll());
    for (;;) {
        QByteArray& buffer = *it;
        // The header is checked as soon as it is complete, before the body arrives, so a bogus
        // length is refused without buffering toward it.
        if (buffer.size() < kHeaderSize) return;
        const char* p = buffer.constData();
        const uint32_t magic = qFromLittleEndian<uint32_t>(p);
        const uint32_t kind = qFromLittleEndian<uint32_t>(p + 4);
        const uint32_t length = qFromLittleEndian<uint32_t>(p + 28);
        if (magic != kMagic || (kind != kKindPost && kind != kKindCopyData) || length > kMaxCopyDataBytes) {
            // Not one of ours, or a garbage length: drop the connection rather than wait for data.
            DebugOutput(QStringLiteral("window endpoint: malformed frame dropped"));
            pending_.erase(it);
            socket->abort();
            socket->deleteLater();
            return;
        }
        // A frame whose body is incomplete stays in the buffer until more bytes come.
        if (buffer.size() < kHeaderSize + static_cast<qsizetype>(length)) return;
        const uint32_t msg = qFromLittleEndian<uint32_t>(p + 8);
        const uint64_t wParam = qFromLittleEndian<uint64_t>(p + 12);
        const int64_t lParam = qFromLittleEndian<int64_t>(p + 20);
        const QByteArray data = buffer.mid(kHeaderSize, length);
        // Removing the consumed bytes lets the loop go on with the next frame in the same buffer;
        // data carried by a post frame is discarded.
        buffer.remove(0, kHeaderSize + length);
        if (kind == kKindCopyData) {
            if (OnCopyData) OnCopyData(static_cast<uintptr_t>(wParam), data);
            // The acknowledgement is written only after the handler returns, so SendCopyData
            // returns once the block has been handled.
            socket->write(QByteArray(1, kAck));
        } else if (OnMessage) {
            OnMessage(msg, static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam));
        }
        // A handler may have destroyed this endpoint's state for the socket.
        it = pending_.find(socket);
        if (it == pending_.end()) return;
    }
}

bool IsWindow(WindowHandle handle) {
    QLocalSocket socket;
    const bool live = Connect(socket, handle);
    // A listener of another user is aborted inside Connect and reported as no window.
    if (live) socket.disconnectFromServer();
    return live;
}

bool PostMessageTo(WindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    // Without an acknowledgement, true means only that the frame was written, not that the window
    // handled it.
    return Send(handle, Frame(kKindPost, msg, wParam, lParam, {}), false);
}

bool SendCopyData(WindowHandle handle, uintptr_t dwData, const QByteArray& data) {
    // Refused before connecting, matching the endpoint's cap, which would drop such a frame as
    // malformed.
    if (static_cast<uint64_t>(data.size()) > kMaxCopyDataBytes) return false;
    // dwData travels in the wParam slot, and msg and lParam are 0.
    return Send(handle, Frame(kKindCopyData, 0, dwData, 0, data), true);
}

} // namespace platform
