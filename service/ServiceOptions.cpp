/*
 * Turns the command line, and optionally a "key = value" configuration file, into ServiceOptions.
 * ParseServiceOptions parses the arguments first and then reads the file named by --config into a
 * hash. Each option is then taken from the command line first, the file second and a default last.
 * Every value is range-checked, and the first bad one stops parsing with a message. ReadConfig
 * accepts only the keys ConfigKeys lists, so --config, --port-file and --no-seed can come only
 * from the command line.
 */
#include "service/ServiceOptions.h"

#include <QCommandLineParser>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

namespace {

// The keys a configuration file may set: the long options of the same names.
const QStringList& ConfigKeys() {
    // Each name must equal a long option name, because lookups use option.names().first() as the
    // hash key.
    static const QStringList keys = {QStringLiteral("data"),
                                     QStringLiteral("listen"),
                                     QStringLiteral("port"),
                                     QStringLiteral("database"),
                                     QStringLiteral("max-ring-bytes"),
                                     QStringLiteral("upload-rate"),
                                     QStringLiteral("request-timeout"),
                                     QStringLiteral("trusted-proxy"),
                                     QStringLiteral("public-url"),
                                     QStringLiteral("new-days")};
    return keys;
}

// "key = value" lines; blank lines and lines starting with # or ; are comments, and so is what follows
// a blank and # or ; after a value.
bool ReadConfig(const QString& path, QHash<QString, QString>* values, QString* message) {
    // Stops at an unreadable file or the first bad line. Entries already inserted stay in the
    // hash, but the caller gives up on false.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *message = QStringLiteral("cannot read the configuration file %1: %2").arg(path, file.errorString());
        return false;
    }
    // Counts every physical line, skipped comments included, so messages point at the right line.
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';')) continue;
        const qsizetype eq = line.indexOf(u'=');
        // A line without '=' or with an unknown key is an error, not skipped: "port 8080" and
        // "prot = 8080" both fail.
        const QString key = eq < 0 ? line : line.left(eq).trimmed();
        if (eq < 0 || !ConfigKeys().contains(key)) {
            *message = QStringLiteral("%1:%2: expected one of \"%3 = value\"")
                           .arg(path)
                           .arg(number)
                           .arg(ConfigKeys().join(QStringLiteral(" | ")));
            return false;
        }
        // A comment may also follow a value, after a blank: "upload-rate = 30  # per minute".
        QString value = line.mid(eq + 1);
        // The blank before # or ; is required, so "a#b" keeps its hash while "30  # per minute"
        // becomes "30".
        static const QRegularExpression trailingComment(QStringLiteral("\\s[#;].*$"));
        value.remove(trailingComment);
        // A key given twice keeps its last value.
        values->insert(key, value.trimmed());
    }
    return true;
}

// Both bounds are inclusive, and empty or non-numeric text fails. *value is written even when the
// check fails.
bool PositiveNumber(const QString& text, qint64 min, qint64 max, qint64* value) {
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && *value >= min && *value <= max;
}

} // namespace

// --help also returns false, with the help text as the message. main tells it apart from an error
// by looking at the arguments.
bool ParseServiceOptions(const QStringList& arguments, ServiceOptions* options, QString* message) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "VornTone ring service: uploads, the recommended list, ring pages.\n"
        "Every option but --config, --port-file and --no-seed may also be set in the configuration file\n"
        "as \"name = value\" (for instance \"upload-rate = 30\"); the command line wins. Logs go to\n"
        "standard error."));
    parser.addHelpOption();
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("Read settings from this file (for instance "
                                                   "/etc/vorntone-ringservice/ringservice.conf)."),
                                    QStringLiteral("file"));
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Folder for the SQLite database and its ring files."),
                                  QStringLiteral("folder"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address to listen on (127.0.0.1)."),
                                    QStringLiteral("address"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port; 0 (default) picks a free one."),
                                  QStringLiteral("port"));
    const QCommandLineOption portFile(QStringLiteral("port-file"),
                                      QStringLiteral("Write the port to this file once listening."),
                                      QStringLiteral("file"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("\"sqlite\" (default) or postgresql://user@host:port/name, where ring files are kept "
                       "in the database (also VT_RINGSERVICE_DATABASE; password also "
                       "VT_RINGSERVICE_DB_PASSWORD)."),
        QStringLiteral("setting"));
    const QCommandLineOption maxBytes(QStringLiteral("max-ring-bytes"),
                                      QStringLiteral("Largest ring accepted (4194304)."),
                                      QStringLiteral("bytes"));
    const QCommandLineOption uploadRate(
        QStringLiteral("upload-rate"),
        QStringLiteral("Uploads one client may make per minute, 0 for no limit (30); more are answered 429."),
        QStringLiteral("count"));
    const QCommandLineOption requestTimeout(
        QStringLiteral("request-timeout"),
        QStringLiteral("Seconds a request may take to arrive, and an idle connection may stay (60)."),
        QStringLiteral("seconds"));
    const QCommandLineOption trustedProxy(
        QStringLiteral("trusted-proxy"),
        QStringLiteral("Address of a load balancer whose X-Forwarded-For names the client; comma-separated."),
        QStringLiteral("addresses"));
    const QCommandLineOption newDays(
        QStringLiteral("new-days"), QStringLiteral("Days a ring counts as new (7)."), QStringLiteral("days"));
    const QCommandLineOption noSeed(QStringLiteral("no-seed"),
                                    QStringLiteral("Start without the sample rings."));
    const QCommandLineOption publicUrl(QStringLiteral("public-url"),
                                       QStringLiteral("Address the download links and QR codes use."),
                                       QStringLiteral("url"));
    parser.addOptions({config, data, listen, port, portFile, database, maxBytes, uploadRate, requestTimeout,
                       trustedProxy, newDays, noSeed, publicUrl});
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        *message = parser.helpText();
        return false;
    }
    QHash<QString, QString> file;
    // An unreadable or malformed configuration file stops parsing with ReadConfig's message.
    if (parser.isSet(config) && !ReadConfig(parser.value(config), &file, message)) return false;
    // The command line, else the file, else the default.
    const auto value = [&](const QCommandLineOption& option, const QString& fallback = {}) {
        // The first name is the long name, which is also the configuration key.
        const QString name = option.names().first();
        if (parser.isSet(option)) return parser.value(option);
        // A key present in the file with an empty value still wins over the fallback: "listen ="
        // yields "", which setAddress then rejects.
        return file.value(name, fallback);
    };
    const auto given = [&](const QCommandLineOption& option) {
        return parser.isSet(option) || file.contains(option.names().first());
    };

    // Must be given in one of the two sources and must be non-empty.
    if (!given(data) || value(data).isEmpty()) {
        *message = QStringLiteral("--data is required");
        return false;
    }
    options->dataFolder = value(data);
    // Defaults to the loopback address, so without --listen the service answers only on this host.
    if (!options->listen.setAddress(value(listen, QStringLiteral("127.0.0.1")))) {
        *message = QStringLiteral("--listen is not an address");
        return false;
    }
    qint64 number = 0;
    // 0 is accepted and leaves the choice of port to the system. Port() reports the real one after
    // Start.
    if (!PositiveNumber(value(port, QStringLiteral("0")), 0, 65535, &number)) {
        *message = QStringLiteral("--port must be 0 to 65535");
        return false;
    }
    options->port = quint16(number);
    // Taken from the command line only, since the file cannot set port-file.
    options->portFile = parser.value(portFile);
    // The environment variable is read only when neither source names a database. main reports an
    // empty result as SQLite.
    options->database = given(database) ? value(database) : qEnvironmentVariable("VT_RINGSERVICE_DATABASE");
    // The current field value (4 MiB by default) is the fallback, so the struct default holds when
    // nothing is given. The upper bound 1 << 30 is 1073741824.
    if (!PositiveNumber(value(maxBytes, QString::number(options->maxRingBytes)), 1, qint64(1) << 30,
                        &options->maxRingBytes)) {
        *message = QStringLiteral("--max-ring-bytes must be a number from 1 to 1073741824");
        return false;
    }
    // 0 is allowed and, per the field's comment, means no limit.
    if (!PositiveNumber(value(uploadRate, QString::number(options->uploadsPerMinute)), 0, 1000000, &number)) {
        *message = QStringLiteral("--upload-rate must be 0 or more");
        return false;
    }
    options->uploadsPerMinute = int(number);
    // Ranges from 1 to 3600 seconds, so a timeout can never be switched off.
    if (!PositiveNumber(value(requestTimeout, QString::number(options->requestTimeoutSeconds)), 1, 3600,
                        &number)) {
        *message = QStringLiteral("--request-timeout must be 1 to 3600 seconds");
        return false;
    }
    options->requestTimeoutSeconds = int(number);
    // Cleared first, so entries from an earlier parse into the same struct do not pile up.
    options->trustedProxies.clear();
    for (const QString& text : value(trustedProxy).split(u',', Qt::SkipEmptyParts)) {
        QHostAddress address;
        if (!address.setAddress(text.trimmed())) {
            *message = QStringLiteral("--trusted-proxy: %1 is not an address").arg(text.trimmed());
            return false;
        }
        options->trustedProxies.append(address);
    }
    // Days become seconds: 7 gives 604800, and 0 gives 0.
    if (!PositiveNumber(value(newDays, QStringLiteral("7")), 0, 100000, &number)) {
        *message = QStringLiteral("--new-days must be 0 or more");
        return false;
    }
    options->newSeconds = number * 24 * 3600;
    // Seeding can be turned off only from the command line.
    options->seed = !parser.isSet(noSeed);
    options->publicUrl = value(publicUrl);
    if (!options->publicUrl.isEmpty()) {
        // Only http and https schemes pass.
        const QUrl url(options->publicUrl);
        if (!url.isValid() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
            *message = QStringLiteral("--public-url must be an http(s) address");
            return false;
        }
        while (options->publicUrl.endsWith(u'/'))
            options->publicUrl.chop(1);
    }
    return true;
}
