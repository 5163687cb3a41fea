#pragma once
// Sits in front of the HTTP server on the listening socket and watches each request as it arrives:
// a body larger than the service takes is refused at the byte that passes the limit (declared
// length or chunked), before the HTTP server has buffered it; a request that does not arrive whole
// within a bounded time, and a connection left idle, are dropped. Everything else passes untouched.
#include <QTcpServer>

class RequestGuard : public QTcpServer {
public:
    struct Limits {
        qint64 maxBody = 0;       // bytes of one request's body
        int requestTimeoutMs = 0; // from a request's first byte to its last
        int idleTimeoutMs = 0;    // a kept-alive connection with no request under way
    };
    RequestGuard(const Limits& limits, QObject* parent);
    // The HTTP server whose handlers are taken off a connection the guard answers itself.
    void SetHttpServer(QObject* server) { server_ = server; }

    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    class Watch;
    Limits limits_;
    QObject* server_ = nullptr;
};
