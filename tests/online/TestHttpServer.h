/*
 * TestHttpServer's constructor starts a thread that listens on a free localhost port and passes
 * that port back through a promise, so Port and Url are usable once construction returns. The
 * thread serves connections one after another. For each, it reads a single request, records it
 * under the mutex, calls the current handler outside the lock, writes the scripted reply and
 * closes. Every wait loop polls stop_, which the destructor sets before joining. ParseMultipart
 * lets tests take recorded upload bodies apart.
 */
#pragma once
// A small HTTP/1.1 server on its own thread for the client tests: it records every request as the
// bytes it received and answers as the test scripts it, including the ways a service misbehaves
// (slow, endless, error statuses, redirect loops, dropped connections).
#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace vt_test {

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QByteArray headers; // the header lines as received
    QByteArray body;

    // The name matches without regard to case, and the first matching line wins; trimming drops
    // the '\r' left after splitting at '\n'. A missing header gives an empty array.
    QByteArray Header(const QByteArray& name) const {
        for (const QByteArray& line : headers.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// Only the status number is configurable; the reason phrase written is always "X".
struct HttpReply {
    HttpReply(int status = 200, QByteArray body = {}, QByteArray headers = {})
        : status(status), body(std::move(body)), headers(std::move(headers)) {}
    int status = 200;
    QByteArray body;
    QByteArray headers;          // extra header lines, each ending in "\r\n"
    int delayMs = 0;             // before the status line
    bool endless = false;        // a body without length that never ends
    bool noLength = false;       // the body without Content-Length (ends when the connection closes)
    bool dropConnection = false; // close without answering
};

class TestHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    // ready.get() blocks until the thread is listening. Run touches the local promise only before
    // that point, so the reference to it is not used after the constructor returns.
    explicit TestHttpServer(Handler handler = {}) : handler_(std::move(handler)) {
        std::promise<quint16> port;
        auto ready = port.get_future();
        thread_ = std::thread([this, &port] { Run(port); });
        port_ = ready.get();
    }
    // The thread's loops poll in steps of 20 to 200 ms, so joining ends promptly even during a
    // delayed or endless reply.
    ~TestHttpServer() {
        stop_ = true;
        thread_.join();
    }

    quint16 Port() const { return port_; }
    QByteArray Url(const QByteArray& path) const {
        return "http://127.0.0.1:" + QByteArray::number(port_) + path;
    }
    void SetHandler(Handler h) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(h);
    }
    // Returns a copy taken under the lock, so the test thread can read it while requests keep
    // arriving.
    QList<HttpRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int RequestCount() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(requests_.size());
    }
    // Bytes written by endless replies, to show a client stopped reading.
    int64_t BytesSent() const { return sent_; }

private:
    // Listening on port 0 lets the system choose a free port, and the 20 ms wait keeps stop_
    // checked often.
    void Run(std::promise<quint16>& port) {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        while (!stop_) {
            if (!server.waitForNewConnection(20)) continue;
            while (QTcpSocket* s = server.nextPendingConnection()) {
                Serve(*s);
                // Waiting briefly for the disconnect lets the reply reach the client before the
                // socket is deleted.
                s->disconnectFromHost();
                if (s->state() != QAbstractSocket::UnconnectedState) s->waitForDisconnected(200);
                delete s;
            }
        }
    }

    bool Connected(QTcpSocket& s) { return s.state() == QAbstractSocket::ConnectedState; }

    void Serve(QTcpSocket& s) {
        QByteArray data;
        int headerEnd = -1;
        while (!stop_ && (headerEnd = data.indexOf("\r\n\r\n")) < 0) {
            if (!s.waitForReadyRead(50) && !Connected(s)) return;
            data += s.readAll();
        }
        // Only a stop request leaves the header loop without a blank line; a client that leaves
        // early returns inside it.
        if (headerEnd < 0) return;
        HttpRequest r;
        const QByteArray head = data.left(headerEnd);
        const int firstLineEnd = head.indexOf("\r\n");
        // The request line gives the method and the path; the protocol version is ignored.
        const QList<QByteArray> first = head.left(firstLineEnd < 0 ? head.size() : firstLineEnd).split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        r.headers = firstLineEnd < 0 ? QByteArray() : head.mid(firstLineEnd + 2);
        // Without Content-Length the length is 0, so the body is whatever arrived with the header;
        // chunked bodies are not reassembled.
        const qsizetype length = r.Header("Content-Length").toLongLong();
        r.body = data.mid(headerEnd + 4);
        while (!stop_ && r.body.size() < length) {
            if (!s.waitForReadyRead(50) && !Connected(s)) break;
            r.body += s.readAll();
        }
        // The request is recorded before the handler runs, so RequestCount already counts a
        // request whose reply is still being delayed. The handler is copied under the lock so
        // SetHandler can replace it meanwhile.
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            requests_.append(r);
            handler = handler_;
        }
        const HttpReply reply = handler ? handler(r) : HttpReply{};
        // The delay is spent in 20 ms waits and ends early when the client disconnects or the
        // server stops.
        for (auto start = std::chrono::steady_clock::now();
             !stop_ && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(reply.delayMs);) {
            s.waitForReadyRead(20);
            if (!Connected(s)) return;
        }
        if (reply.dropConnection || stop_) {
            s.abort();
            return;
        }
        // Connection: close is always sent, and the extra headers go in raw.
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nConnection: close\r\n" + reply.headers;
        if (!reply.endless && !reply.noLength)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += "\r\n" + reply.body;
        s.write(out);
        s.waitForBytesWritten(2000);
        if (!reply.endless) {
            s.flush();
            return;
        }
        // Endless replies keep writing 64 KiB chunks until the client disconnects or the server
        // stops, counting each chunk in sent_.
        const QByteArray chunk(64 * 1024, 'x');
        while (!stop_ && Connected(s)) {
            if (s.write(chunk) < 0) break;
            sent_ += chunk.size();
            if (!s.waitForBytesWritten(200) && s.bytesToWrite() > 4 * chunk.size()) {
                if (!Connected(s)) break;
            }
        }
    }

    Handler handler_;
    mutable std::mutex mutex_;
    QList<HttpRequest> requests_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> sent_{0};
    quint16 port_ = 0;
    std::thread thread_;
};

// One part of a multipart/form-data body.
struct FormPart {
    QByteArray name;
    QByteArray fileName; // empty when the part carries no filename parameter
    bool hasFileName = false;
    QByteArray contentType;
    QByteArray data;
};

// Splits a multipart/form-data body by the boundary named in contentType.
inline QList<FormPart> ParseMultipart(const QByteArray& contentType, const QByteArray& body) {
    QList<FormPart> parts;
    const int b = contentType.indexOf("boundary=");
    if (b < 0) return parts;
    QByteArray boundary = contentType.mid(b + 9).trimmed();
    // Strips surrounding quotes by dropping the first and last characters.
    if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") break;
        pos += 2; // CRLF
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd);
        if (headEnd < 0 || next < 0) break;
        FormPart p;
        for (const QByteArray& line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-type:")) p.contentType = l.mid(13).trimmed();
            if (!l.toLower().startsWith("content-disposition:")) continue;
            const int n = l.indexOf("name=\"");
            if (n >= 0) p.name = l.mid(n + 6, l.indexOf('"', n + 6) - n - 6);
            const int f = l.indexOf("filename=\"");
            if (f >= 0) {
                p.hasFileName = true;
                // The filename runs up to the last quote on the line.
                p.fileName = l.mid(f + 10, l.lastIndexOf('"') - f - 10);
            }
        }
        p.data = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(p);
        // Skipping the CRLF lands pos on the next delimiter for the following pass.
        pos = next + 2;
    }
    return parts;
}

} // namespace vt_test
