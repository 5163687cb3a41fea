#pragma once
// The ring service as a child process on an ephemeral port, a throwaway PostgreSQL cluster, and a
// small HTTP client on libcurl (the same library the program posts with).
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace vt_test {

struct HttpReply {
    long status = 0;
    QByteArray body;
    QByteArray headers; // raw header block(s)
    QString error;      // curl's error text, empty when the exchange completed
    QByteArray Header(const QByteArray& name) const;
};

HttpReply HttpGet(const QString& url, const QByteArray& range = {});

struct FormField {
    QByteArray name;
    QByteArray value;
};
// Text fields in order, then the file part "img" when fileName is not empty.
HttpReply PostUpload(const QString& url, const QList<FormField>& fields, const QByteArray& fileBytes,
                     const QByteArray& fileName);
// A raw request body with a declared Content-Length (possibly larger than what is sent).
HttpReply PostRaw(const QString& url, const QByteArray& contentType, const QByteArray& body);

// A PostgreSQL cluster in a temporary folder (initdb, pg_ctl), reached through a Unix socket.
class PgCluster {
public:
    // Empty when PostgreSQL is not installed; then the reason is in *why.
    static std::unique_ptr<PgCluster> Start(QString* why);
    ~PgCluster();
    // A database setting for the service naming a new, empty database.
    QString NewDatabase(const QString& name);

private:
    PgCluster() = default;
    bool Run(const QStringList& command, QString* output);
    QString bin_;
    QString root_;
    QString socketDir_;
    int port_ = 0;
    bool asPostgresUser_ = false;
};

class ServiceProcess {
public:
    // Starts vorntone-ringservice with the data folder and extra arguments; waits until it listens.
    bool Start(const QString& dataFolder, const QStringList& extra, QString* error);
    ~ServiceProcess();
    void Stop();
    QString Url(const QString& path) const;
    int Port() const { return port_; }
    QByteArray Output();

private:
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

// An MP3 (lame via ffmpeg) or WAVE file of a sine tone, made by ffmpeg; empty when ffmpeg fails.
QByteArray MakeAudio(const QString& folder, const QString& name, double seconds,
                     const QStringList& codecArgs);
QByteArray Md5Hex(const QByteArray& bytes);

} // namespace vt_test
