// vorntone-ringservice: the ring service the program talks to, on a local port by default.
#include "service/RingService.h"
#include "service/ServiceOptions.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ServiceOptions options;
    QString message;
    if (!ParseServiceOptions(app.arguments(), &options, &message)) {
        const bool help = app.arguments().contains(QStringLiteral("--help")) ||
                          app.arguments().contains(QStringLiteral("-h"));
        std::fprintf(help ? stdout : stderr, "%s\n", qPrintable(message));
        return help ? 0 : 2;
    }
    RingService service(options);
    QString error;
    if (!service.Start(&error)) {
        std::fprintf(stderr, "vorntone-ringservice: %s\n", qPrintable(error));
        return 1;
    }
    if (!options.portFile.isEmpty()) {
        // Written whole or not at all: whoever waits for it never reads half a number.
        QSaveFile file(options.portFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(service.Port()) + '\n') < 0 ||
            !file.commit()) {
            std::fprintf(stderr, "vorntone-ringservice: cannot write %s\n", qPrintable(options.portFile));
            return 1;
        }
    }
    // Logs go to standard error, which a service manager keeps (the journal under systemd).
    std::fprintf(stderr, "vorntone-ringservice: listening on http://%s:%u/ (%s)\n",
                 qPrintable(options.listen.toString()), unsigned(service.Port()),
                 options.database.isEmpty() || options.database == QLatin1String("sqlite") ? "SQLite"
                                                                                           : "PostgreSQL");
    return app.exec();
}
