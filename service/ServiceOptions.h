#pragma once
// What the ring service is told: its command line, and the configuration file it names.
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

struct ServiceOptions {
    QString dataFolder; // the SQLite file and, with SQLite, the ring files
    QHostAddress listen{QHostAddress::LocalHost};
    quint16 port = 0;                      // 0: any free port
    QString portFile;                      // where the port chosen is written once listening
    QString database;                      // "sqlite" (default) or a postgresql:// address
    qint64 maxRingBytes = 4 * 1024 * 1024; // the program refuses above 1 MB; a little headroom here
    qint64 newSeconds = 7 * 24 * 3600;     // younger rings carry the "new" flag in the list
    bool seed = true;
    QString publicUrl;                  // the address phones reach; empty: the one the request used
    int uploadsPerMinute = 30;          // per client; 0: no limit
    int requestTimeoutSeconds = 60;     // a request must arrive whole within this; idle connections too
    QList<QHostAddress> trustedProxies; // balancers whose X-Forwarded-For names the client
};

// Parses the arguments (and the file --config names; the command line wins); false with a message
// (the usage text for --help) in *message.
bool ParseServiceOptions(const QStringList& arguments, ServiceOptions* options, QString* message);
