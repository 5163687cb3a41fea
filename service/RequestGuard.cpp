/*
 * Puts a Watch on each accepted socket before the socket is queued for the HTTP server. The Watch
 * peeks at the incoming bytes without consuming them and runs a state machine over request heads,
 * declared-length bodies and chunked bodies. One timer per connection enforces the idle limit
 * between requests, the limit for a whole request, and a short grace period after a refusal. On
 * any breach, Refuse cuts the HTTP server's handlers off the socket, writes its own error reply
 * and closes. SetHttpServer has to be called before connections arrive, because each Watch copies
 * the server pointer when it is built.
 */
#include "service/RequestGuard.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

// One per connection, owned by its socket: follows the request framing byte by byte (without taking
// any byte away from the HTTP server, which reads after it) and keeps the connection's timer.
class RequestGuard::Watch : public QObject {
public:
    // Because the socket is the parent, the Watch dies with it. The idle timer starts at once, so
    // a connection that never sends anything is closed after idleTimeoutMs.
    Watch(QTcpSocket* socket, const Limits& limits, QObject* server)
        : QObject(socket), socket_(socket), limits_(limits), server_(server) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { TimedOut(); });
        // Connected before the HTTP server connects its own handler, so this one sees the bytes first.
        connect(socket, &QTcpSocket::readyRead, this, [this] { Inspect(); });
        timer_.start(limits_.idleTimeoutMs);
    }

private:
    // Head gathers the head up to the blank line. Body counts down a declared length. ChunkSize,
    // ChunkDataEnd and Trailers walk a chunked body. Refused parses nothing more.
    enum class Phase { Idle, Head, Body, ChunkSize, ChunkDataEnd, Trailers, Refused };

    // Relies on the HTTP server's readyRead handler, which runs after this one, to read every byte
    // peeked here. That way the next peek starts at new bytes and nothing is counted twice.
    void Inspect() {
        // After a refusal nobody else reads the socket, so incoming bytes are thrown away here.
        if (phase_ == Phase::Refused) {
            socket_->readAll();
            return;
        }
        const QByteArray bytes = socket_->peek(socket_->bytesAvailable());
        qsizetype pos = 0;
        // Each Step either advances pos, changes phase or returns bytes.size(), so several
        // pipelined requests in one read are walked in turn.
        while (pos < bytes.size() && phase_ != Phase::Refused)
            pos = Step(bytes, pos);
    }

    // Consumes what it can of bytes from pos within the current phase; returns the new position.
    qsizetype Step(const QByteArray& bytes, qsizetype pos) {
        switch (phase_) {
        case Phase::Idle:
            // Blank lines between requests are allowed; anything else starts one and its clock.
            if (bytes[pos] == '\r' || bytes[pos] == '\n') return pos + 1;
            phase_ = Phase::Head;
            line_.clear();
            bodyBytes_ = 0;
            timer_.start(limits_.requestTimeoutMs);
            // pos stays put because this byte is the first byte of the head.
            return pos;
        case Phase::Head: {
            const qsizetype take = TakeLine(bytes, pos, kMaxHeaderBytes, "\r\n\r\n");
            if (phase_ == Phase::Refused) return bytes.size();
            // An unfinished head is already held in line_, so the rest of this read is used up.
            if (take < 0) return bytes.size();
            HeadComplete();
            return take;
        }
        case Phase::Body: {
            // For example, remaining_ 300 with 120 new bytes takes all 120 and leaves 180 for
            // later reads.
            const qint64 n = std::min<qint64>(remaining_, bytes.size() - pos);
            remaining_ -= n;
            if (remaining_ == 0) RequestComplete();
            return pos + qsizetype(n);
        }
        case Phase::ChunkSize: {
            const qsizetype take = TakeLine(bytes, pos, 1024, "\n");
            if (phase_ == Phase::Refused || take < 0) return bytes.size();
            ChunkSizeLine();
            return take;
        }
        case Phase::ChunkDataEnd: {
            if (remaining_ > 0) {
                const qint64 n = std::min<qint64>(remaining_, bytes.size() - pos);
                remaining_ -= n;
                return pos + qsizetype(n);
            }
            const qsizetype take = TakeLine(bytes, pos, 16, "\n"); // the CR LF after the chunk's data
            if (phase_ == Phase::Refused || take < 0) return bytes.size();
            // Anything other than whitespace here means the chunk ran longer than its declared
            // size.
            if (!line_.trimmed().isEmpty()) {
                Refuse(400, "The chunked body is malformed.");
                return bytes.size();
            }
            line_.clear();
            phase_ = Phase::ChunkSize;
            return take;
        }
        case Phase::Trailers: {
            const qsizetype take = TakeLine(bytes, pos, kMaxHeaderBytes, "\n");
            if (phase_ == Phase::Refused || take < 0) return bytes.size();
            const bool empty = line_.trimmed().isEmpty();
            line_.clear();
            if (empty) RequestComplete();
            return take;
        }
        case Phase::Refused:
            break;
        }
        return bytes.size();
    }

    // Appends to line_ up to and including the terminator; the position after it, or -1 when the
    // bytes ran out first. A line longer than max is refused.
    qsizetype TakeLine(const QByteArray& bytes, qsizetype pos, qint64 max, const char* terminator) {
        const QByteArray end(terminator);
        // The terminator may straddle two reads: look from a little before the new bytes.
        const qsizetype before = line_.size();
        // For example, with "\r\n\r\n" and 100 bytes already held, the search starts at 97, which
        // catches a terminator split as "\r\n\r" then "\n".
        const qsizetype scanFrom = std::max<qsizetype>(0, before - (end.size() - 1));
        const qsizetype available = bytes.size() - pos;
        const qsizetype room = qsizetype(std::max<qint64>(0, max - before));
        // Appending at most one byte past max is enough to tell that the limit was crossed without
        // buffering an unbounded line.
        line_.append(bytes.constData() + pos, std::min(available, room + 1));
        const qsizetype found = line_.indexOf(end, scanFrom);
        if (found < 0) {
            if (line_.size() > max) Refuse(431, "The request's header is too large.");
            return -1;
        }
        // The bytes of this read that belong to the line. With 10 held, a two-byte terminator
        // found at 12 gives 4. The truncate drops anything appended after the terminator.
        const qsizetype used = found + end.size() - before;
        line_.truncate(found + end.size());
        return pos + used;
    }

    void HeadComplete() {
        // Each pattern needs a "\r\n" before the header name, so it matches only at the start of a
        // header line and never inside the request line or a header value.
        const QString head = QString::fromLatin1(line_);
        line_.clear();
        static const QRegularExpression lengthPattern(QStringLiteral("\r\ncontent-length:[ \t]*([^\r]*)"),
                                                      QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression chunkedPattern(QStringLiteral("\r\ntransfer-encoding:[^\r]*chunked"),
                                                       QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression expectPattern(QStringLiteral("\r\nexpect:[ \t]*100-continue"),
                                                      QRegularExpression::CaseInsensitiveOption);
        // Chunked encoding wins over Content-Length. With neither header, the body length is 0.
        if (chunkedPattern.match(head).hasMatch()) {
            phase_ = Phase::ChunkSize;
        } else {
            qint64 length = 0;
            const auto match = lengthPattern.match(head);
            if (match.hasMatch()) {
                bool ok = false;
                // "12abc" fails to parse and "-5" is negative, and both are refused with 400.
                length = match.captured(1).trimmed().toLongLong(&ok);
                if (!ok || length < 0) return Refuse(400, "The request's length is not a number.");
                if (length > limits_.maxBody)
                    return Refuse(413, "The request is larger than this service accepts.");
            }
            remaining_ = length;
            phase_ = Phase::Body;
        }
        // The HTTP server never answers "Expect: 100-continue", which costs every larger upload the
        // client's one-second wait.
        if (expectPattern.match(head).hasMatch()) socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
        // A request without a body is complete as soon as its head is.
        if (phase_ == Phase::Body && remaining_ == 0) RequestComplete();
    }

    void ChunkSizeLine() {
        QByteArray text = line_.trimmed();
        line_.clear();
        const qsizetype extension = text.indexOf(';');
        if (extension >= 0) text.truncate(extension);
        text = text.trimmed();
        bool ok = false;
        // Capping the size at 15 hex digits keeps it below 2^60, so the parse cannot overflow. For
        // example, "1a;name=x" gives 26.
        const qint64 size = text.size() <= 15 ? text.toLongLong(&ok, 16) : -1;
        if (!ok || size < 0) return Refuse(400, "The chunked body is malformed.");
        if (size == 0) {
            phase_ = Phase::Trailers;
            return;
        }
        bodyBytes_ += size;
        // Chunk sizes add up per request. With maxBody 1000, chunks of 600 and then 500 are
        // refused at the second size line.
        if (bodyBytes_ > limits_.maxBody)
            return Refuse(413, "The request is larger than this service accepts.");
        remaining_ = size;
        phase_ = Phase::ChunkDataEnd;
    }

    void RequestComplete() {
        phase_ = Phase::Idle;
        line_.clear();
        timer_.start(limits_.idleTimeoutMs);
    }

    // Once refused, the grace period ran out and the socket is aborted. Between requests it is
    // closed politely. Partway through a request it gets a 408.
    void TimedOut() {
        if (phase_ == Phase::Refused) {
            socket_->abort();
            return;
        }
        if (phase_ == Phase::Idle) {
            socket_->disconnectFromHost();
            return;
        }
        Refuse(408, "The request did not arrive in time.");
    }

    // Takes the connection away from the HTTP server, answers, and drops whatever else arrives.
    void Refuse(int status, const char* text) {
        const char* reason = status == 413   ? "Payload Too Large"
                             : status == 408 ? "Request Timeout"
                             : status == 431 ? "Request Header Fields Too Large"
                                             : "Bad Request";
        std::fprintf(stderr, "vorntone-ringservice: %s: %d %s\n",
                     qPrintable(socket_->peerAddress().toString()), status, text);
        // Removes every connection from this socket to the server, so the HTTP server never sees
        // the rest of this connection.
        if (server_) QObject::disconnect(socket_, nullptr, server_, nullptr);
        phase_ = Phase::Refused;
        socket_->readAll();
        const QByteArray body = QByteArray(text) + '\n';
        socket_->write(
            "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
            "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // The connection is closed only after the whole reply has been flushed, and the socket
        // deletes itself once disconnected.
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
            if (socket_->bytesToWrite() == 0) socket_->disconnectFromHost();
        });
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        // A client that neither reads the answer nor closes is not waited for long.
        timer_.start(5000);
    }

    QTcpSocket* socket_;
    Limits limits_;
    QObject* server_;
    QTimer timer_;
    Phase phase_ = Phase::Idle;
    QByteArray line_;
    // The bytes still owed by the current declared-length body or the current chunk.
    qint64 remaining_ = 0;
    // The total of this request's chunk sizes, reset when a new request starts.
    qint64 bodyBytes_ = 0;
};

RequestGuard::RequestGuard(const Limits& limits, QObject* parent) : QTcpServer(parent), limits_(limits) {}

void RequestGuard::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The Watch is built before the socket is handed over, so its readyRead connection is in place
    // before the HTTP server takes the socket and connects its own.
    new Watch(socket, limits_, server_);
    addPendingConnection(socket);
}
