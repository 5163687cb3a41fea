#include "tests/service/ServiceTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <curl/curl.h>
#include <unistd.h>

namespace vt_test {
namespace {

size_t Append(char* data, size_t size, size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

HttpReply Perform(CURL* curl, const QString& url) {
    HttpReply reply;
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) reply.error = QString::fromUtf8(*error ? error : curl_easy_strerror(code));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_cleanup(curl);
    return reply;
}

bool RunProcess(const QString& program, const QStringList& args, QString* output, int timeoutMs = 60000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok =
        p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

} // namespace

QByteArray HttpReply::Header(const QByteArray& name) const {
    QByteArray value;
    for (const QByteArray& line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            value = line.mid(colon + 1).trimmed();
    }
    return value;
}

HttpReply HttpGet(const QString& url, const QByteArray& range) {
    CURL* curl = curl_easy_init();
    if (!range.isEmpty()) curl_easy_setopt(curl, CURLOPT_RANGE, range.constData());
    return Perform(curl, url);
}

HttpReply PostUpload(const QString& url, const QList<FormField>& fields, const QByteArray& fileBytes,
                     const QByteArray& fileName) {
    CURL* curl = curl_easy_init();
    curl_mime* mime = curl_mime_init(curl);
    for (const FormField& field : fields) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, field.name.constData());
        curl_mime_data(part, field.value.constData(), size_t(field.value.size()));
    }
    if (!fileName.isEmpty()) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, "img");
        curl_mime_filename(part, fileName.constData());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_data(part, fileBytes.constData(), size_t(fileBytes.size()));
    }
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    HttpReply reply = Perform(curl, url);
    curl_mime_free(mime);
    return reply;
}

HttpReply PostRaw(const QString& url, const QByteArray& contentType, const QByteArray& body) {
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    HttpReply reply = Perform(curl, url);
    curl_slist_free_all(headers);
    return reply;
}

std::unique_ptr<PgCluster> PgCluster::Start(QString* why) {
    const QString bin = QStringLiteral("/usr/lib/postgresql/15/bin");
    QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"), {bin});
    if (initdb.isEmpty()) {
        // Any installed major version will do.
        const QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& v : versions)
            if (initdb.isEmpty())
                initdb = QStandardPaths::findExecutable(
                    QStringLiteral("initdb"), {QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v)});
    }
    if (initdb.isEmpty()) {
        *why = QStringLiteral("PostgreSQL is not installed (no initdb); the PostgreSQL cases are skipped");
        return nullptr;
    }
    std::unique_ptr<PgCluster> cluster(new PgCluster);
    cluster->bin_ = QFileInfo(initdb).absolutePath();
    cluster->asPostgresUser_ = geteuid() == 0; // initdb refuses to run as root
    char pattern[] = "/tmp/vt-pg-XXXXXX";
    if (!mkdtemp(pattern)) {
        *why = QStringLiteral("cannot make a temporary folder");
        return nullptr;
    }
    cluster->root_ = QString::fromLocal8Bit(pattern);
    cluster->socketDir_ = cluster->root_ + QStringLiteral("/sock");
    QDir().mkpath(cluster->socketDir_);
    QString out;
    if (cluster->asPostgresUser_ &&
        !RunProcess(QStringLiteral("chown"),
                    {QStringLiteral("-R"), QStringLiteral("postgres:postgres"), cluster->root_}, &out)) {
        *why = QStringLiteral("cannot hand the cluster folder to the postgres user: ") + out;
        return nullptr;
    }
    cluster->port_ = 54000 + int(getpid() % 1000);
    const QString data = cluster->root_ + QStringLiteral("/data");
    if (!cluster->Run({cluster->bin_ + QStringLiteral("/initdb"), QStringLiteral("-D"), data,
                       QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("--auth=trust"),
                       QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")},
                      &out)) {
        *why = QStringLiteral("initdb failed: ") + out;
        return nullptr;
    }
    const QString options = QStringLiteral("-k %1 -c listen_addresses= -p %2 -c fsync=off")
                                .arg(cluster->socketDir_)
                                .arg(cluster->port_);
    if (!cluster->Run({cluster->bin_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), data,
                       QStringLiteral("-o"), options, QStringLiteral("-l"),
                       cluster->root_ + QStringLiteral("/log"), QStringLiteral("-w"),
                       QStringLiteral("start")},
                      &out)) {
        QFile log(cluster->root_ + QStringLiteral("/log"));
        log.open(QIODevice::ReadOnly);
        *why = QStringLiteral("pg_ctl start failed: ") + out + QString::fromLocal8Bit(log.readAll());
        return nullptr;
    }
    return cluster;
}

bool PgCluster::Run(const QStringList& command, QString* output) {
    if (asPostgresUser_)
        return RunProcess(
            QStringLiteral("runuser"),
            QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + command,
            output);
    return RunProcess(command.first(), command.mid(1), output);
}

PgCluster::~PgCluster() {
    Run({bin_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), root_ + QStringLiteral("/data"),
         QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
        nullptr);
    QDir(root_).removeRecursively();
}

QString PgCluster::NewDatabase(const QString& name) {
    QString out;
    if (!Run({bin_ + QStringLiteral("/createdb"), QStringLiteral("-h"), socketDir_, QStringLiteral("-p"),
              QString::number(port_), QStringLiteral("-U"), QStringLiteral("postgres"), name},
             &out))
        return {};
    return QStringLiteral("postgresql://postgres@localhost:%1/%2?host=%3").arg(port_).arg(name, socketDir_);
}

bool ServiceProcess::Start(const QString& dataFolder, const QStringList& extra, QString* error) {
    const QString portFile = dataFolder + QStringLiteral(".port");
    QFile::remove(portFile);
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start(QStringLiteral(VT_PROGRAM_DIR "/vorntone-ringservice"),
                    QStringList{QStringLiteral("--data"), dataFolder, QStringLiteral("--port"),
                                QStringLiteral("0"), QStringLiteral("--port-file"), portFile} +
                        extra);
    if (!process_->waitForStarted(10000)) {
        *error = QStringLiteral("the service did not start: ") + process_->errorString();
        return false;
    }
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            port_ = file.readAll().trimmed().toInt();
            if (port_ > 0) return true;
        }
        if (process_->waitForFinished(50)) {
            *error = QStringLiteral("the service ended: ") + QString::fromLocal8Bit(process_->readAll());
            return false;
        }
    }
    *error = QStringLiteral("the service did not report its port");
    return false;
}

void ServiceProcess::Stop() {
    if (!process_ || process_->state() == QProcess::NotRunning) return;
    process_->terminate();
    if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

ServiceProcess::~ServiceProcess() {
    Stop();
}

QString ServiceProcess::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

QByteArray ServiceProcess::Output() {
    return process_ ? process_->readAll() : QByteArray();
}

QByteArray MakeAudio(const QString& folder, const QString& name, double seconds,
                     const QStringList& codecArgs) {
    const QString path = folder + u'/' + name;
    QString out;
    if (!RunProcess(QStringLiteral("ffmpeg"),
                    QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)} +
                        codecArgs + QStringList{path},
                    &out))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Md5Hex(const QByteArray& bytes) {
    // md5sum, not our own digest code, is the reference.
    QProcess p;
    p.start(QStringLiteral("md5sum"));
    p.waitForStarted();
    p.write(bytes);
    p.closeWriteChannel();
    p.waitForFinished();
    return p.readAll().left(32);
}

} // namespace vt_test
