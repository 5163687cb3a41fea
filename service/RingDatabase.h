#pragma once
// The ring records, in SQLite (one file, the default) or PostgreSQL (several service instances sharing
// one database). Same schema on both, brought up to date at start; every query is parameterised.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct RingRecord {
    qint64 id = 0;
    QByteArray md5;
    QString kind; // "mp3" or "wav"
    qint64 size = 0;
    QString song;
    QString singer;
    int seconds = 0;
    int tone = 0;
    QString vornId;
    QString userIp;
    QString remoteIp;
    QString machine; // who uploaded it: the address the program reported, else the connection's
    int isSpace = 0;
    qint64 uploadedAt = 0; // seconds since the epoch, UTC
    qint64 downloads = 0;
};

class RingDatabase {
public:
    RingDatabase();
    ~RingDatabase();
    RingDatabase(const RingDatabase&) = delete;
    RingDatabase& operator=(const RingDatabase&) = delete;

    // setting: empty or "sqlite" for the SQLite file sqliteFile; or
    // "postgresql://user[:password]@host[:port]/database[?host=/socket/folder]".
    // A password may also come from the environment variable VT_RINGSERVICE_DB_PASSWORD.
    bool Open(const QString& setting, const QString& sqliteFile, QString* error);
    bool IsPostgres() const { return postgres_; }

    // Creates or upgrades the schema; with several instances only one migrates at a time.
    bool Migrate(QString* error);
    // Runs fill (which may write files) once for the database's whole life, under the same guard.
    bool SeedOnce(const std::function<bool(RingDatabase&, QString*)>& fill, QString* error);

    std::optional<qint64> AddRing(const RingRecord& ring, QString* error);
    std::optional<RingRecord> Ring(qint64 id);
    QList<RingRecord> MostDownloaded(int limit);
    QList<RingRecord> Newest(int limit);
    QList<RingRecord> ByMachine(const QString& machine, int limit);
    // Rings whose song title equals one of the titles (case-insensitive for Latin letters).
    QList<RingRecord> BySongTitles(const QStringList& titles, int limit);
    // Song or singer containing text (all rings for an empty text), newest first.
    QList<RingRecord> Search(const QString& text, int offset, int limit, qint64* total);
    bool CountDownload(qint64 id);
    int SchemaVersion();

private:
    class Lock;
    QString connection_;
    bool postgres_ = false;
};
