/*
 * Supplies what the service tests drive: the service under test as a child process, a throwaway
 * PostgreSQL cluster, nginx in front of service ports, and blocking HTTP clients over libcurl or a
 * raw socket. The service, PostgreSQL and nginx, and every tool run through RunProcess, are
 * started with EndWithParent, so a dying test process takes them along; each owner object also
 * stops its process in its destructor. Tools such as initdb, pg_isready, createdb, psql, chown,
 * runuser and ffmpeg run to completion through RunProcess with merged output and a timeout. All
 * HTTP helpers end in Perform, which fills an HttpReply with body, raw headers, status, error text
 * and the number of new connections.
 */
#include "tests/service/ServiceTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <curl/curl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vt_test {
namespace {

// The comma expression makes curl_global_init part of a function-local static's initializer, which
// C++ runs exactly once even when several threads reach it together; each curl entry point below
// calls this first.
void InitCurl() {
    // Once, before any thread makes its first request.
    static const bool done = (curl_global_init(CURL_GLOBAL_ALL), true);
    (void)done;
}

// The child gets `signal` when the test process ends, however it ends: nothing outlives a test.
void EndWithParent(QProcess& process, int signal, uid_t uid = 0, gid_t gid = 0) {
    // The modifier runs in the child between fork and exec. Groups and gid are set before uid
    // because once the user is no longer root, setgid and setgroups would be refused; a failure
    // exits with 127 rather than run as the wrong user.
    process.setChildProcessModifier([signal, uid, gid] {
        if (uid != 0) {
            // initgroups is not safe after fork; the server needs its own group only.
            if (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(127);
        }
        // Set after the user changes, which would clear it.
        prctl(PR_SET_PDEATHSIG, signal);
        // The check follows prctl so that a parent that dies before or after the call is still
        // caught, by this test or by the signal.
        if (getppid() == 1) _exit(127); // the parent is already gone
    });
}

// Used for both body and headers: appends size * count bytes to the QByteArray given as user data
// and returns that count, since any other return makes curl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// Sets URL, callbacks and limits on a handle the caller prepared (method, form, headers, range),
// runs the request synchronously and collects the result.
HttpReply Perform(CURL* curl, const QString& url, bool cleanup = true) {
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
    // NOSIGNAL keeps curl from using signals for its timeouts, as it must when requests run on
    // several threads; the 30-second timeout bounds every request.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(curl);
    // The error buffer is preferred when curl filled it, otherwise the generic text for the code;
    // status stays 0 when no response arrived.
    if (code != CURLE_OK) reply.error = QString::fromUtf8(*error ? error : curl_easy_strerror(code));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // NUM_CONNECTS is 0 when the request reused a kept-alive connection, which lets session tests
    // tell reuse from a reconnect.
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &reply.newConnections);
    // HttpSession passes false so its handle, and the connection it keeps, survive for the next
    // request.
    if (cleanup) curl_easy_cleanup(curl);
    return reply;
}

// Text fields become parts in the given order; the file part named "img" is added only when
// fileName is not empty, even if fileBytes is empty.
curl_mime* MakeForm(CURL* curl, const QList<FormField>& fields, const QByteArray& fileBytes,
                    const QByteArray& fileName) {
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
    return mime;
}

// Success needs all three: finished within timeoutMs, a normal exit and exit code 0; a crash, a
// timeout or a non-zero code gives false.
bool RunProcess(const QString& program, const QStringList& args, QString* output, int timeoutMs = 60000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    EndWithParent(p, SIGKILL);
    p.start(program, args);
    const bool ok =
        p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // Still running means the wait timed out: the process is killed and reaped so it does not
    // linger, and whatever it printed is still returned.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

} // namespace

// Every header line is scanned and the last match wins, so when headers holds several blocks the
// final response's value is returned. Names compare case-insensitively, trimming drops the '\r',
// and the result is empty when the header is absent.
QByteArray HttpReply::Header(const QByteArray& name) const {
    QByteArray value;
    for (const QByteArray& line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            value = line.mid(colon + 1).trimmed();
    }
    return value;
}

// A fresh handle per request. range is curl's form without "bytes=", e.g. "0-99". The header list
// is freed only after Perform has cleaned up the handle, because the handle uses it until then.
HttpReply HttpGet(const QString& url, const QByteArray& range, const QList<QByteArray>& extraHeaders) {
    InitCurl();
    CURL* curl = curl_easy_init();
    if (!range.isEmpty()) curl_easy_setopt(curl, CURLOPT_RANGE, range.constData());
    curl_slist* headers = nullptr;
    for (const QByteArray& header : extraHeaders)
        headers = curl_slist_append(headers, header.constData());
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    HttpReply reply = Perform(curl, url);
    curl_slist_free_all(headers);
    return reply;
}

// As HttpGet, but posting the multipart form; the form and header list are freed after Perform
// cleaned up the handle that referred to them.
HttpReply PostUpload(const QString& url, const QList<FormField>& fields, const QByteArray& fileBytes,
                     const QByteArray& fileName, const QList<QByteArray>& extraHeaders) {
    InitCurl();
    CURL* curl = curl_easy_init();
    curl_mime* mime = MakeForm(curl, fields, fileBytes, fileName);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    curl_slist* headers = nullptr;
    for (const QByteArray& header : extraHeaders)
        headers = curl_slist_append(headers, header.constData());
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    HttpReply reply = Perform(curl, url);
    curl_slist_free_all(headers);
    curl_mime_free(mime);
    return reply;
}

// The size is set explicitly, so the body is sent whole even if it holds zero bytes; curl reads
// body during Perform, which it outlives as a parameter.
HttpReply PostRaw(const QString& url, const QByteArray& contentType, const QByteArray& body) {
    InitCurl();
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    HttpReply reply = Perform(curl, url);
    curl_slist_free_all(headers);
    return reply;
}

// One handle for the session's lifetime; curl keeps its connection cache on the handle, so
// consecutive requests can reuse a connection.
HttpSession::HttpSession() {
    InitCurl();
    curl_ = curl_easy_init();
}

HttpSession::~HttpSession() {
    curl_easy_cleanup(curl_);
}

HttpReply HttpSession::Get(const QString& url) {
    // Switches the handle back to GET, since a previous PostUpload left it set up for a form post.
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    return Perform(curl_, url, false);
}

HttpReply HttpSession::PostUpload(const QString& url, const QList<FormField>& fields,
                                  const QByteArray& fileBytes, const QByteArray& fileName) {
    curl_mime* mime = MakeForm(curl_, fields, fileBytes, fileName);
    curl_easy_setopt(curl_, CURLOPT_MIMEPOST, mime);
    HttpReply reply = Perform(curl_, url, false);
    // The form is detached before it is freed so the handle never points at freed memory when the
    // next request runs.
    curl_easy_setopt(curl_, CURLOPT_MIMEPOST, nullptr);
    curl_mime_free(mime);
    return reply;
}

RawConnection::RawConnection(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) close(fd_);
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes writing to a closed peer
// an error instead of a SIGPIPE that would end the test; false also when there is no connection.
bool RawConnection::Send(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += n;
    }
    return fd_ >= 0;
}

// Gathers data until the deadline, until the peer closes (recv 0 or error sets *closed), or until
// a wait for more data times out. E.g. timeoutMs 2000 with 100 bytes then a close at 500 ms
// returns those 100 bytes with *closed true after about 500 ms.
QByteArray RawConnection::Receive(int timeoutMs, bool* closed) {
    QByteArray data;
    *closed = false;
    const QDeadlineTimer deadline(timeoutMs);
    while (fd_ >= 0 && !deadline.hasExpired()) {
        pollfd p{fd_, POLLIN, 0};
        // The wait is clamped to at least 1 ms so poll gets neither 0 nor -1, which would mean
        // wait forever.
        if (poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0) break;
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            *closed = true;
            break;
        }
        data.append(buffer, n);
    }
    return data;
}

// Binds an ephemeral localhost port and reports it; the probe closes on return, so another process
// can take the port before the caller binds it, which is why Nginx::Start retries. 0 when listen
// fails.
int FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Looks for initdb in the highest numbered version folder first, then in PATH. The numeric sort
// puts "16" before "12", where a string sort would compare character by character. Failures after
// the temporary folder exists return nullptr, and the cluster's destructor removes that folder.
std::unique_ptr<PgCluster> PgCluster::Start(QString* why, bool* missing) {
    if (missing) *missing = false;
    QString initdb;
    // Any installed major version will do; the newest first.
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions)
        if (initdb.isEmpty())
            initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"),
                                                    {QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v)});
    if (initdb.isEmpty()) initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (initdb.isEmpty()) {
        *why = QStringLiteral("PostgreSQL is not installed (no initdb); the PostgreSQL cases are skipped");
        if (missing) *missing = true;
        return nullptr;
    }
    std::unique_ptr<PgCluster> cluster(new PgCluster);
    // bin_ is the folder of initdb's resolved path, so postgres, pg_isready, createdb and psql all
    // come from the same installation.
    cluster->bin_ = QFileInfo(QFileInfo(initdb).canonicalFilePath()).absolutePath();
    cluster->asPostgresUser_ = geteuid() == 0; // PostgreSQL refuses to run as root
    if (cluster->asPostgresUser_ && !getpwnam("postgres")) {
        *why = QStringLiteral("running as root and there is no postgres user to run PostgreSQL as");
        if (missing) *missing = true;
        return nullptr;
    }
    // mkdtemp replaces the X's in place, so pattern then names the created folder.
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
    const QString data = cluster->root_ + QStringLiteral("/data");
    // --auth=trust admits every local connection as postgres without a password, which NewDatabase
    // and Psql rely on; --no-sync skips flushing to disk.
    if (!cluster->Run({cluster->bin_ + QStringLiteral("/initdb"), QStringLiteral("-D"), data,
                       QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("--auth=trust"),
                       QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")},
                      &out)) {
        *why = QStringLiteral("initdb failed: ") + out;
        return nullptr;
    }
    if (!cluster->Launch(why)) return nullptr;
    return cluster;
}

// Starts postgres on the existing data folder; shared by Start and Restart. The log is opened for
// append, so a restart keeps the earlier output.
bool PgCluster::Launch(QString* why) {
    server_ = std::make_unique<QProcess>();
    server_->setProcessChannelMode(QProcess::MergedChannels);
    server_->setStandardOutputFile(root_ + QStringLiteral("/log"), QIODevice::Append);
    uid_t uid = 0;
    gid_t gid = 0;
    if (asPostgresUser_) {
        const passwd* user = getpwnam("postgres");
        // Start already checked that the postgres user exists when asPostgresUser_ is set.
        uid = user->pw_uid;
        gid = user->pw_gid;
    }
    // Immediate shutdown should the test process die: nothing is kept of a throwaway cluster.
    EndWithParent(*server_, SIGQUIT, uid, gid);
    // Only the private socket folder: no TCP port to collide with anything else on the machine.
    server_->start(bin_ + QStringLiteral("/postgres"),
                   {QStringLiteral("-D"), root_ + QStringLiteral("/data"), QStringLiteral("-k"), socketDir_,
                    QStringLiteral("-p"), QString::number(port_), QStringLiteral("-c"),
                    QStringLiteral("listen_addresses="), QStringLiteral("-c"), QStringLiteral("fsync=off"),
                    QStringLiteral("-c"), QStringLiteral("max_connections=60")});
    if (!server_->waitForStarted(10000)) {
        *why = QStringLiteral("postgres did not start: ") + server_->errorString();
        return false;
    }
    // pg_isready is polled for up to a minute, each probe limited to 10 s. If postgres exits
    // meanwhile, waitForFinished(100) returns true and the loop ends early with the log as the
    // reason.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (RunProcess(bin_ + QStringLiteral("/pg_isready"),
                       {QStringLiteral("-q"), QStringLiteral("-h"), socketDir_, QStringLiteral("-p"),
                        QString::number(port_)},
                       nullptr, 10000))
            return true;
        if (server_->waitForFinished(100)) break;
    }
    QFile log(root_ + QStringLiteral("/log"));
    log.open(QIODevice::ReadOnly);
    *why = QStringLiteral("postgres did not become ready: ") + QString::fromLocal8Bit(log.readAll());
    return false;
}

// Used for initdb, which must run as the owner of the data folder: through runuser as postgres
// when running as root, otherwise directly.
bool PgCluster::Run(const QStringList& command, QString* output) {
    if (asPostgresUser_)
        return RunProcess(
            QStringLiteral("runuser"),
            QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + command,
            output);
    return RunProcess(command.first(), command.mid(1), output);
}

// SIGINT is PostgreSQL's fast shutdown; true also when no server runs.
bool PgCluster::Stop() {
    if (!server_ || server_->state() == QProcess::NotRunning) return true;
    ::kill(pid_t(server_->processId()), SIGINT); // fast shutdown: sessions end, nothing waits for them
    return server_->waitForFinished(30000);
}

// Stop's result is not checked; Launch starts a new server on the same data folder, socket folder
// and port.
bool PgCluster::Restart(QString* why) {
    Stop();
    return Launch(why);
}

// SIGQUIT is PostgreSQL's immediate shutdown, with SIGKILL after 10 s; the folder is removed only
// once the process is gone.
PgCluster::~PgCluster() {
    if (server_ && server_->state() != QProcess::NotRunning) {
        ::kill(pid_t(server_->processId()), SIGQUIT);
        if (!server_->waitForFinished(10000)) {
            server_->kill();
            server_->waitForFinished(5000);
        }
    }
    server_.reset();
    if (!root_.isEmpty()) QDir(root_).removeRecursively();
}

QString PgCluster::NewDatabase(const QString& name) {
    QString out;
    if (!RunProcess(bin_ + QStringLiteral("/createdb"),
                    {QStringLiteral("-h"), socketDir_, QStringLiteral("-p"), QString::number(port_),
                     QStringLiteral("-U"), QStringLiteral("postgres"), name},
                    &out))
        return {};
    return QStringLiteral("postgresql://postgres@localhost:%1/%2?host=%3").arg(port_).arg(name, socketDir_);
}

QString PgCluster::Psql(const QString& database, const QString& sql, bool* ok) {
    QString out;
    // -X ignores any psqlrc, -A and -t give bare unaligned rows, and ON_ERROR_STOP makes an SQL
    // error exit non-zero, so *ok turns false; the merged output then holds the error text.
    const bool done =
        RunProcess(bin_ + QStringLiteral("/psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                    QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), socketDir_,
                    QStringLiteral("-p"), QString::number(port_), QStringLiteral("-U"),
                    QStringLiteral("postgres"), QStringLiteral("-d"), database, QStringLiteral("-c"), sql},
                   &out);
    if (ok) *ok = done;
    return out.trimmed();
}

// Any earlier instance is stopped and a stale port file removed, so an old port is never read. The
// service gets --port 0 and writes its chosen port next to the data folder, e.g. "/tmp/x" gives
// "/tmp/x.port".
bool ServiceProcess::Start(const QString& dataFolder, const QStringList& extra, QString* error) {
    Stop();
    const QString portFile = dataFolder + QStringLiteral(".port");
    QFile::remove(portFile);
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    EndWithParent(*process_, SIGKILL);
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
            // A file read while still empty or partly written gives 0, so the loop keeps waiting.
            port_ = file.readAll().trimmed().toInt();
            if (port_ > 0) return true;
        }
        // The 50 ms wait paces the loop and also notices a service that ended early, whose output
        // becomes the error.
        if (process_->waitForFinished(50)) {
            *error = QStringLiteral("the service ended: ") + QString::fromLocal8Bit(process_->readAll());
            return false;
        }
    }
    *error = QStringLiteral("the service did not report its port");
    return false;
}

// SIGTERM first so the service can shut down on its own; SIGKILL after 10 s.
void ServiceProcess::Stop() {
    if (!process_ || process_->state() == QProcess::NotRunning) return;
    process_->terminate();
    if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

void ServiceProcess::Kill() {
    if (!process_ || process_->state() == QProcess::NotRunning) return;
    process_->kill();
    process_->waitForFinished(5000);
}

ServiceProcess::~ServiceProcess() {
    Stop();
}

QString ServiceProcess::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

// readAll consumes the buffer, so a later call returns only output produced since.
QByteArray ServiceProcess::Output() {
    return process_ ? process_->readAll() : QByteArray();
}

// The VmHWM line reads like "VmHWM:   12345 kB", giving 12345. With no process, Pid() is 0 and
// /proc/0/status does not exist, so 0 is returned.
qint64 ServiceProcess::PeakMemoryKiB() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(Pid()));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// *missing is set from the binary lookup alone. Each attempt writes a configuration with a fresh
// free port, starts nginx and probes the port with a raw connection; after five failed attempts
// the reason from the last one is returned.
std::unique_ptr<Nginx> Nginx::Start(const QList<int>& upstreamPorts, QString* why, bool* missing) {
    const QString binary =
        QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    if (missing) *missing = binary.isEmpty();
    if (binary.isEmpty()) {
        *why = QStringLiteral("nginx is not installed; the load-balancer cases are skipped");
        return nullptr;
    }
    std::unique_ptr<Nginx> nginx(new Nginx);
    if (!nginx->dir_.isValid()) {
        *why = QStringLiteral("cannot make a temporary folder");
        return nullptr;
    }
    const QString dir = nginx->dir_.path();
    // Its workers drop root for "nobody": they must reach the folder and write their buffers there.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    for (const char* sub : {"body", "proxy"}) {
        QDir(dir).mkdir(QLatin1String(sub));
        // 0x7777 grants read, write and execute to owner, user, group and others in Qt's
        // permission flags, so a worker that has dropped root can write its temporary files here.
        QFile::setPermissions(dir + u'/' + QLatin1String(sub), QFile::Permissions(0x7777));
    }
    QString servers;
    // max_fails=1 fail_timeout=2s sets a backend aside for 2 s after one failure; together with
    // proxy_next_upstream, a request to a stopped instance is retried on another.
    for (int port : upstreamPorts)
        servers += QStringLiteral("    server 127.0.0.1:%1 max_fails=1 fail_timeout=2s;\n").arg(port);
    // A port taken between the probe and nginx's own bind is tried again with another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        nginx->port_ = FreePort();
        // keepalive in the upstream needs HTTP/1.1 and an empty Connection header to reuse backend
        // connections; multi-argument arg fills %1, %2 and %3 in one pass, so text in the folder
        // or server lines is not substituted again.
        const QString config =
            QStringLiteral(
                "daemon off;\nworker_processes 1;\npid %1/nginx.pid;\nerror_log %1/error.log warn;\n"
                "events { worker_connections 512; }\n"
                "http {\n  access_log off;\n  client_body_temp_path %1/body;\n  proxy_temp_path %1/proxy;\n"
                "  fastcgi_temp_path %1/proxy;\n  uwsgi_temp_path %1/proxy;\n  scgi_temp_path %1/proxy;\n"
                "  client_max_body_size 5m;\n"
                "  upstream ringservice {\n%2    keepalive 16;\n    keepalive_timeout 30s;\n  }\n"
                "  server {\n    listen 127.0.0.1:%3;\n    location / {\n"
                "      proxy_pass http://ringservice;\n      proxy_http_version 1.1;\n"
                "      proxy_set_header Connection \"\";\n      proxy_set_header Host $http_host;\n"
                "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
                "      proxy_next_upstream error timeout http_502 http_503;\n"
                "    }\n  }\n}\n")
                .arg(dir, servers, QString::number(nginx->port_));
        QFile file(dir + QStringLiteral("/nginx.conf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
            *why = QStringLiteral("cannot write the nginx configuration");
            return nullptr;
        }
        file.close();
        nginx->process_ = std::make_unique<QProcess>();
        nginx->process_->setProcessChannelMode(QProcess::MergedChannels);
        EndWithParent(*nginx->process_, SIGTERM);
        nginx->process_->start(binary, {QStringLiteral("-p"), dir, QStringLiteral("-c"),
                                        dir + QStringLiteral("/nginx.conf"), QStringLiteral("-e"),
                                        dir + QStringLiteral("/error.log")});
        if (!nginx->process_->waitForStarted(10000)) {
            *why = QStringLiteral("nginx did not start: ") + nginx->process_->errorString();
            return nullptr;
        }
        const QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            RawConnection probe(nginx->port_);
            if (probe.IsOpen()) return nginx;
            // nginx exiting here, e.g. when the port was taken, ends the wait at once and leads to
            // the next attempt.
            if (nginx->process_->waitForFinished(50)) break;
        }
        QFile log(dir + QStringLiteral("/error.log"));
        log.open(QIODevice::ReadOnly);
        *why = QStringLiteral("nginx did not listen: ") + QString::fromLocal8Bit(nginx->process_->readAll()) +
               QString::fromLocal8Bit(log.readAll());
        // The failed instance is ended before the next attempt replaces process_.
        nginx->process_->kill();
        nginx->process_->waitForFinished(5000);
    }
    return nullptr;
}

// dir_ is declared before process_, so after this body process_ is destroyed first and then the
// temporary folder is removed.
Nginx::~Nginx() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->terminate(); // fast shutdown of the master and its worker
        if (!process_->waitForFinished(10000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
}

QString Nginx::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

// ffmpeg's lavfi sine source makes a 440 Hz tone, e.g. seconds 2.5 gives
// "sine=frequency=440:duration=2.5"; codecArgs and the file name's extension decide the format,
// and -y overwrites an existing file.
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

// md5sum reads the bytes from stdin and prints the hex digest followed by a file marker; left(32)
// keeps just the 32 hex characters. The waits use QProcess's default 30 s limits.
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
