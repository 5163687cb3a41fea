#include "service/ServiceOptions.h"

#include <QCommandLineParser>
#include <QUrl>

bool ParseServiceOptions(const QStringList& arguments, ServiceOptions* options, QString* message) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("VornTone ring service: uploads, the recommended list, ring pages."));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Folder for the database and ring files."),
                                  QStringLiteral("folder"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address to listen on (127.0.0.1)."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port; 0 picks a free one."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption portFile(QStringLiteral("port-file"),
                                      QStringLiteral("Write the port to this file once listening."),
                                      QStringLiteral("file"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("\"sqlite\" or postgresql://user@host:port/name (also VT_RINGSERVICE_DATABASE)."),
        QStringLiteral("setting"));
    const QCommandLineOption maxBytes(QStringLiteral("max-ring-bytes"),
                                      QStringLiteral("Largest ring accepted."), QStringLiteral("bytes"),
                                      QString::number(options->maxRingBytes));
    const QCommandLineOption newDays(QStringLiteral("new-days"), QStringLiteral("Days a ring counts as new."),
                                     QStringLiteral("days"), QStringLiteral("7"));
    const QCommandLineOption noSeed(QStringLiteral("no-seed"),
                                    QStringLiteral("Start without the sample rings."));
    const QCommandLineOption publicUrl(QStringLiteral("public-url"),
                                       QStringLiteral("Address the download links and QR codes use."),
                                       QStringLiteral("url"));
    parser.addOptions({data, listen, port, portFile, database, maxBytes, newDays, noSeed, publicUrl});
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        *message = parser.helpText();
        return false;
    }
    if (!parser.isSet(data)) {
        *message = QStringLiteral("--data is required");
        return false;
    }
    options->dataFolder = parser.value(data);
    if (!options->listen.setAddress(parser.value(listen))) {
        *message = QStringLiteral("--listen is not an address");
        return false;
    }
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue > 65535) {
        *message = QStringLiteral("--port must be 0 to 65535");
        return false;
    }
    options->port = quint16(portValue);
    options->portFile = parser.value(portFile);
    options->database =
        parser.isSet(database) ? parser.value(database) : qEnvironmentVariable("VT_RINGSERVICE_DATABASE");
    options->maxRingBytes = parser.value(maxBytes).toLongLong(&ok);
    if (!ok || options->maxRingBytes < 1) {
        *message = QStringLiteral("--max-ring-bytes must be a positive number");
        return false;
    }
    const int days = parser.value(newDays).toInt(&ok);
    if (!ok || days < 0) {
        *message = QStringLiteral("--new-days must be 0 or more");
        return false;
    }
    options->newSeconds = qint64(days) * 24 * 3600;
    options->seed = !parser.isSet(noSeed);
    options->publicUrl = parser.value(publicUrl);
    if (!options->publicUrl.isEmpty()) {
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
