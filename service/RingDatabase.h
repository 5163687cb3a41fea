#pragma once
// The ring records, in SQLite (one file, the default) or PostgreSQL (several service instances sharing
// one database). Same schema on both, brought up to date at start; every query is parameterised.
// With PostgreSQL the ring files themselves live in the database too, so an instance keeps no state
// of its own; a lost connection is opened again on the next call.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QSqlDatabase;

struct RingRecord {
    qint64 id = 0;
    QByteArray md5;
    QString kind; // "mp3", "wav", "m4r" or "ogg"
    qint64 size = 0;
    QString song;
    QString singer;
    int seconds = 0;
    int tone = 0;
    QString vornId;
    QString userIp;
    QString remoteIp; // the client's address (behind a trusted proxy, the one the proxy names)
    QString machine;  // who uploaded it: the address the program reported, else the connection's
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
    // True when the last call failed because the database could not be reached (even after opening
    // the connection again); pages then say the service is unavailable rather than show nothing.
    bool Unavailable() const { return unavailable_; }

    // Creates or upgrades the schema; with several instances only one migrates at a time.
    bool Migrate(QString* error);
    // Runs fill once for the database's whole life, under the same guard.
    bool SeedOnce(const std::function<bool(RingDatabase&, QString*)>& fill, QString* error);

    // Records a ring. With bytes (PostgreSQL), the ring's bytes are stored under its MD5 in the same
    // transaction, once however often they arrive. The same ring from the same machine with the same
    // description is recorded once: its first id is answered again.
    std::optional<qint64> AddRing(const RingRecord& ring, const QByteArray* bytes, QString* error);
    // length < 0: to the end. Nothing when the bytes are not in the database.
    std::optional<QByteArray> RingBytes(const QByteArray& md5, qint64 offset, qint64 length);
    // PostgreSQL: the MD5s that rows name but whose bytes are not stored yet.
    std::optional<QList<QByteArray>> MissingRingBytes();
    bool PutRingBytes(const QByteArray& md5, const QByteArray& bytes, QString* error);

    std::optional<RingRecord> Ring(qint64 id);
    QList<RingRecord> MostDownloaded(int limit);
    QList<RingRecord> Newest(int limit);
    QList<RingRecord> ByMachine(const QString& machine, int limit);
    // Rings whose song title equals one of the titles (case-insensitive for Latin letters).
    QList<RingRecord> BySongTitles(const QStringList& titles, int limit);
    // Song or singer containing text (all rings for an empty text), newest first.
    QList<RingRecord> Search(const QString& text, int offset, int limit, qint64* total);
    // Rings the client uploaded at or after since, and the time of the oldest of them.
    std::optional<int> UploadsSince(const QString& client, qint64 since, qint64* oldest);
    bool CountDownload(qint64 id);
    int SchemaVersion();

private:
    class Lock;
    bool Connect(QString* error);
    // Runs work; when it fails on PostgreSQL and the connection has gone, opens it again and runs work
    // once more. Work must be safe to repeat (a transaction that failed was rolled back).
    bool Run(const std::function<bool(QSqlDatabase&)>& work);
    QString connection_;
    QString setting_;
    QString sqliteFile_;
    bool postgres_ = false;
    bool unavailable_ = false;
};
