#pragma once
// The ring service as a child process on an ephemeral port, a throwaway PostgreSQL cluster, nginx as a
// load balancer, and a small HTTP client on libcurl (the same library the program posts with). Every
// process started here ends with its owner object, and with the test process should that die first.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>

typedef void CURL;

namespace vt_test {

struct HttpReply {
    long status = 0;
    QByteArray body;
    QByteArray headers; // raw header block(s)
    QString error;      // curl's error text, empty when the exchange completed
    long newConnections = 0;
    QByteArray Header(const QByteArray& name) const;
};

// extraHeaders are whole lines ("Accept-Language: en").
HttpReply HttpGet(const QString& url, const QByteArray& range = {},
                  const QList<QByteArray>& extraHeaders = {});

struct FormField {
    QByteArray name;
    QByteArray value;
};
// Text fields in order, then the file part "img" when fileName is not empty.
HttpReply PostUpload(const QString& url, const QList<FormField>& fields, const QByteArray& fileBytes,
                     const QByteArray& fileName, const QList<QByteArray>& extraHeaders = {});
// A raw request body with a declared Content-Length (possibly larger than what is sent).
HttpReply PostRaw(const QString& url, const QByteArray& contentType, const QByteArray& body);

// One curl handle for several requests: the connection is kept alive between them.
class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    HttpReply Get(const QString& url);
    HttpReply PostUpload(const QString& url, const QList<FormField>& fields, const QByteArray& fileBytes,
                         const QByteArray& fileName);

private:
    CURL* curl_;
};

// A plain TCP connection to 127.0.0.1 for requests curl will not send (trickled, malformed).
class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    bool IsOpen() const { return fd_ >= 0; }
    // False once the peer has closed the connection.
    bool Send(const QByteArray& bytes);
    // Reads what arrives within timeoutMs; *closed tells whether the peer closed the connection.
    QByteArray Receive(int timeoutMs, bool* closed);

private:
    int fd_ = -1;
};

// A port nothing listens on just now.
int FreePort();

// A PostgreSQL cluster in a temporary folder reached through a Unix socket, run as the postgres user
// when the tests run as root (PostgreSQL refuses root).
class PgCluster {
public:
    // Empty when the cluster did not start; then the reason is in *why, and *missing says whether
    // PostgreSQL cannot run here at all (not installed; root without a postgres user), where a test
    // skips rather than fails.
    static std::unique_ptr<PgCluster> Start(QString* why, bool* missing = nullptr);
    ~PgCluster();
    // A database setting for the service naming a new, empty database.
    QString NewDatabase(const QString& name);
    // Stops the server as an administrator would (fast shutdown: sessions are ended), and starts it.
    bool Stop();
    bool Restart(QString* why);
    // Runs one SQL command with psql in database and gives its unaligned output.
    QString Psql(const QString& database, const QString& sql, bool* ok = nullptr);

private:
    PgCluster() = default;
    bool Run(const QStringList& command, QString* output);
    bool Launch(QString* why);
    QString bin_;
    QString root_;
    QString socketDir_;
    int port_ = 5432;
    bool asPostgresUser_ = false;
    std::unique_ptr<QProcess> server_;
};

class ServiceProcess {
public:
    // Starts vorntone-ringservice with the data folder and extra arguments; waits until it listens.
    bool Start(const QString& dataFolder, const QStringList& extra, QString* error);
    ~ServiceProcess();
    void Stop();
    // Ends it at once (SIGKILL), as a crash or an out-of-memory kill would.
    void Kill();
    QString Url(const QString& path) const;
    int Port() const { return port_; }
    qint64 Pid() const { return process_ ? process_->processId() : 0; }
    QByteArray Output();
    // Peak resident memory so far (VmHWM), in KiB; 0 when unknown.
    qint64 PeakMemoryKiB() const;

private:
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

// nginx in front of the given ports, round robin, listening on a free local port.
class Nginx {
public:
    // Empty when nginx did not start; then the reason is in *why, and *missing says whether it is
    // not installed at all.
    static std::unique_ptr<Nginx> Start(const QList<int>& upstreamPorts, QString* why,
                                        bool* missing = nullptr);
    ~Nginx();
    QString Url(const QString& path) const;
    int Port() const { return port_; }

private:
    Nginx() = default;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

// An MP3 (lame via ffmpeg) or WAVE file of a sine tone, made by ffmpeg; empty when ffmpeg fails.
QByteArray MakeAudio(const QString& folder, const QString& name, double seconds,
                     const QStringList& codecArgs);
QByteArray Md5Hex(const QByteArray& bytes);

} // namespace vt_test
