#pragma once
// What the ring service is told on its command line.
#include <QHostAddress>
#include <QString>
#include <QStringList>

struct ServiceOptions {
    QString dataFolder; // the SQLite file and the ring files
    QHostAddress listen{QHostAddress::LocalHost};
    quint16 port = 0;                      // 0: any free port
    QString portFile;                      // where the port chosen is written once listening
    QString database;                      // "sqlite" (default) or a postgresql:// address
    qint64 maxRingBytes = 4 * 1024 * 1024; // the program refuses above 1 MB; a little headroom here
    qint64 newSeconds = 7 * 24 * 3600;     // younger rings carry the "new" flag in the list
    bool seed = true;
    QString publicUrl; // the address phones reach; empty: the one the request used
};

// Parses the arguments; false with a message (the usage text for --help) in *message.
bool ParseServiceOptions(const QStringList& arguments, ServiceOptions* options, QString* message);
