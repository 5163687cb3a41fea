/*
 * Keeps ring metadata in a rings table and, on PostgreSQL only, the ring files themselves in
 * ring_bytes keyed by md5. Each instance uses its own named Qt SQL connection, which points at
 * either SQLite or PostgreSQL. Open chooses the driver and connects. Migrate then applies any
 * Migrations entries past the stored schema version, and SeedOnce runs a fill callback until the
 * database is marked as seeded; on PostgreSQL both hold an advisory lock. Every query method
 * passes its statement to Run as a callback. On PostgreSQL, Run tells a failed statement from a
 * lost server, reconnects once and runs the callback again, so each callback resets its own output
 * first.
 */
#include "service/RingDatabase.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <atomic>
#include <cstdio>

namespace {

// One advisory lock key for every instance that shares the PostgreSQL database.
constexpr qint64 kMigrationLockKey = 0x566F726E52696E67; // "VornRing"

// The order here must match the value indices read in FromQuery, so a new column has to be added
// in both places.
constexpr const char* kColumns =
    "id, md5, kind, size, song, singer, seconds, tone, vorn_id, user_ip, remote_ip, "
    "machine, is_space, uploaded_at, downloads";

// One step of a migration, with a statement per driver.
struct Migration {
    const char* sqlite;   // "": nothing to do on SQLite
    const char* postgres; // nullptr: same statement as for SQLite
};

// Append only: each entry is one schema version.
const QList<QList<Migration>>& Migrations() {
    // Entry i lifts the schema from version i to i + 1. Migrate starts at the stored version, so a
    // database at version 1 runs only the second group, and changing an entry that was already
    // applied has no effect on existing databases.
    static const QList<QList<Migration>> migrations = {
        {
            {"CREATE TABLE rings (id INTEGER PRIMARY KEY AUTOINCREMENT, md5 TEXT NOT NULL, kind TEXT NOT "
             "NULL, "
             "size BIGINT NOT NULL, song TEXT NOT NULL, singer TEXT NOT NULL, seconds INTEGER NOT NULL, "
             "tone INTEGER NOT NULL, vorn_id TEXT NOT NULL, user_ip TEXT NOT NULL, remote_ip TEXT NOT NULL, "
             "machine TEXT NOT NULL, is_space INTEGER NOT NULL, uploaded_at BIGINT NOT NULL, "
             "downloads BIGINT NOT NULL DEFAULT 0)",
             "CREATE TABLE rings (id BIGSERIAL PRIMARY KEY, md5 TEXT NOT NULL, kind TEXT NOT NULL, "
             "size BIGINT NOT NULL, song TEXT NOT NULL, singer TEXT NOT NULL, seconds INTEGER NOT NULL, "
             "tone INTEGER NOT NULL, vorn_id TEXT NOT NULL, user_ip TEXT NOT NULL, remote_ip TEXT NOT NULL, "
             "machine TEXT NOT NULL, is_space INTEGER NOT NULL, uploaded_at BIGINT NOT NULL, "
             "downloads BIGINT NOT NULL DEFAULT 0)"},
            {"CREATE INDEX rings_machine ON rings (machine)", nullptr},
            {"CREATE INDEX rings_song ON rings (lower(song))", nullptr},
            {"CREATE INDEX rings_downloads ON rings (downloads)", nullptr},
            {"CREATE INDEX rings_uploaded ON rings (uploaded_at)", nullptr},
        },
        {
            // The ring files, content-addressed; kept uncompressed so a byte range reads only its pages.
            {"", "CREATE TABLE ring_bytes (md5 TEXT PRIMARY KEY, bytes BYTEA NOT NULL)"},
            {"", "ALTER TABLE ring_bytes ALTER COLUMN bytes SET STORAGE EXTERNAL"},
            {"CREATE INDEX rings_md5 ON rings (md5)", nullptr},
            {"CREATE INDEX rings_client ON rings (remote_ip, uploaded_at)", nullptr},
        },
    };
    return migrations;
}

// Lowercases the text and escapes it for LIKE ... ESCAPE '\'. Backslashes are escaped first so the
// later escapes are not doubled. For example, "50%_Off" becomes "%50\%\_off%", a substring match.
QString LikePattern(const QString& text) {
    QString escaped = text.toLower();
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

// Qt binds a null QString as SQL NULL; the text columns are NOT NULL.
QString NonNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

// The indices follow the column order in kColumns.
RingRecord FromQuery(const QSqlQuery& q) {
    RingRecord r;
    r.id = q.value(0).toLongLong();
    r.md5 = q.value(1).toString().toLatin1();
    r.kind = q.value(2).toString();
    r.size = q.value(3).toLongLong();
    r.song = q.value(4).toString();
    r.singer = q.value(5).toString();
    r.seconds = q.value(6).toInt();
    r.tone = q.value(7).toInt();
    r.vornId = q.value(8).toString();
    r.userIp = q.value(9).toString();
    r.remoteIp = q.value(10).toString();
    r.machine = q.value(11).toString();
    r.isSpace = q.value(12).toInt();
    r.uploadedAt = q.value(13).toLongLong();
    r.downloads = q.value(14).toLongLong();
    return r;
}

// Clears the list first because Run can run the same callback a second time after a reconnect.
bool Collect(QSqlQuery& q, QList<RingRecord>* rings) {
    rings->clear();
    if (!q.exec()) return false;
    while (q.next())
        rings->append(FromQuery(q));
    return true;
}

} // namespace

// Serialises start-up work (migrations, seeding) across every instance sharing the database.
class RingDatabase::Lock {
public:
    // The lock belongs to the database session, so the unlock in the destructor has to use the
    // same connection. On SQLite both are no-ops.
    explicit Lock(RingDatabase& db) : db_(db) {
        if (!db_.postgres_) return;
        QSqlQuery q(QSqlDatabase::database(db_.connection_));
        q.prepare(QStringLiteral("SELECT pg_advisory_lock(:key)"));
        q.bindValue(QStringLiteral(":key"), kMigrationLockKey);
        q.exec();
    }
    ~Lock() {
        if (!db_.postgres_) return;
        QSqlQuery q(QSqlDatabase::database(db_.connection_));
        q.prepare(QStringLiteral("SELECT pg_advisory_unlock(:key)"));
        q.bindValue(QStringLiteral(":key"), kMigrationLockKey);
        q.exec();
    }

private:
    RingDatabase& db_;
};

RingDatabase::RingDatabase() {
    static std::atomic<int> counter{0};
    // Qt SQL connections are keyed by name, so each instance gets a distinct name and cannot
    // replace another's connection.
    connection_ = QStringLiteral("vt_rings_%1").arg(counter++);
}

RingDatabase::~RingDatabase() {
    {
        // The handle lives in its own block so it is gone before removeDatabase, which expects no
        // copies of the connection to remain.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isValid()) db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

// An empty setting or "sqlite" opens sqliteFile. Any other value has to be a postgres or
// postgresql URL.
bool RingDatabase::Open(const QString& setting, const QString& sqliteFile, QString* error) {
    setting_ = setting;
    sqliteFile_ = sqliteFile;
    QSqlDatabase db;
    if (setting.isEmpty() || setting == QLatin1String("sqlite")) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(sqliteFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        const QUrl url(setting);
        if (!url.isValid() ||
            (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres"))) {
            *error = QStringLiteral("the database setting must be \"sqlite\" or a postgresql:// address");
            return false;
        }
        postgres_ = true;
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
        const QUrlQuery query(url);
        const QString socketFolder = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        db.setHostName(socketFolder.isEmpty() ? url.host() : socketFolder);
        if (url.port() > 0) db.setPort(url.port());
        db.setUserName(url.userName(QUrl::FullyDecoded));
        QString password = url.password(QUrl::FullyDecoded);
        // The password in the URL wins, and the environment variable is used only when the URL
        // gives none.
        if (password.isEmpty()) password = qEnvironmentVariable("VT_RINGSERVICE_DB_PASSWORD");
        db.setPassword(password);
        db.setDatabaseName(url.path(QUrl::FullyDecoded).mid(1));
        // A database that does not answer must not hold a request (and the whole service) for long.
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    }
    // A driver that is not available yields an invalid connection.
    if (!db.isValid()) {
        *error = QStringLiteral("the Qt SQL driver for this database is not installed");
        return false;
    }
    return Connect(error);
}

// Closing first lets Run use this to reconnect.
bool RingDatabase::Connect(QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (db.isOpen()) db.close();
    if (!db.open()) {
        *error = QStringLiteral("cannot open the database: %1").arg(db.lastError().text());
        return false;
    }
    if (!postgres_) {
        QSqlQuery q(db);
        // WAL lets readers go on while a write is under way.
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    return true;
}

// On success it clears unavailable_. On SQLite a failure is never retried, and unavailable_ only
// reflects whether the connection is open.
bool RingDatabase::Run(const std::function<bool(QSqlDatabase&)>& work) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (db.isOpen() && work(db)) {
        unavailable_ = false;
        return true;
    }
    if (!postgres_) {
        unavailable_ = !db.isOpen();
        return false;
    }
    // A failed statement or a lost server? Only the second is worth a new connection.
    if (db.isOpen()) {
        // If a trivial query still works, the server is there and the callback's own statement
        // failed, so no reconnect is made.
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT 1"))) {
            unavailable_ = false;
            return false;
        }
    }
    QString error;
    if (!Connect(&error)) {
        std::fprintf(stderr, "vorntone-ringservice: %s\n", qPrintable(error));
        unavailable_ = true;
        return false;
    }
    std::fprintf(stderr, "vorntone-ringservice: the database connection was opened again\n");
    // After reconnecting, the callback runs once more with a fresh handle, and its result alone
    // decides unavailable_.
    db = QSqlDatabase::database(connection_, false);
    unavailable_ = !work(db);
    return !unavailable_;
}

int RingDatabase::SchemaVersion() {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    // Reports 0 when the table or the row is missing. The value is stored as text.
    if (!db.tables().contains(QStringLiteral("service_meta"))) return 0;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT value FROM service_meta WHERE name = :name"));
    q.bindValue(QStringLiteral(":name"), QStringLiteral("schema_version"));
    if (!q.exec() || !q.next()) return 0;
    return q.value(0).toString().toInt();
}

bool RingDatabase::Migrate(QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    // The table is created under the lock, so two PostgreSQL instances starting together run the
    // steps one after the other, and the second finds them already applied.
    Lock lock(*this);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS service_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)"))) {
        *error = QStringLiteral("cannot create the schema: %1").arg(q.lastError().text());
        return false;
    }
    const auto& migrations = Migrations();
    for (int version = SchemaVersion(); version < migrations.size(); ++version) {
        // Each version gets its own transaction, and the version row is written in that same
        // transaction. A failure therefore leaves the previous version recorded, and the next
        // start retries from there.
        if (!db.transaction()) {
            *error = db.lastError().text();
            return false;
        }
        for (const Migration& m : migrations[version]) {
            const char* statement = postgres_ && m.postgres ? m.postgres : m.sqlite;
            // An empty statement means the step does not apply to SQLite, for example ring_bytes.
            if (!*statement) continue;
            if (!q.exec(QString::fromUtf8(statement))) {
                *error = QStringLiteral("migration %1 failed: %2").arg(version + 1).arg(q.lastError().text());
                db.rollback();
                return false;
            }
        }
        // Version 0 has no schema_version row yet, so it inserts one. Later versions update it.
        q.prepare(version == 0
                      ? QStringLiteral("INSERT INTO service_meta (name, value) VALUES (:name, :value)")
                      : QStringLiteral("UPDATE service_meta SET value = :value WHERE name = :name"));
        q.bindValue(QStringLiteral(":name"), QStringLiteral("schema_version"));
        q.bindValue(QStringLiteral(":value"), QString::number(version + 1));
        if (!q.exec() || !db.commit()) {
            *error = QStringLiteral("migration %1 failed: %2").arg(version + 1).arg(q.lastError().text());
            db.rollback();
            return false;
        }
    }
    return true;
}

// A "seeded" row, holding the time in seconds since the epoch, marks the work as done. If fill
// fails, no row is written, so the next start tries again. Under the lock, a second instance waits
// and then finds the row.
bool RingDatabase::SeedOnce(const std::function<bool(RingDatabase&, QString*)>& fill, QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_);
    Lock lock(*this);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT value FROM service_meta WHERE name = :name"));
    q.bindValue(QStringLiteral(":name"), QStringLiteral("seeded"));
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    if (q.next()) return true;
    if (!fill(*this, error)) return false;
    q.prepare(QStringLiteral("INSERT INTO service_meta (name, value) VALUES (:name, :value)"));
    q.bindValue(QStringLiteral(":name"), QStringLiteral("seeded"));
    q.bindValue(QStringLiteral(":value"), QString::number(QDateTime::currentSecsSinceEpoch()));
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

// Returns the id of an identical earlier record instead of adding a duplicate; size, remote_ip,
// uploaded_at and downloads are not compared. File bytes are stored once per md5. Gives nullopt on
// failure, with error set.
std::optional<qint64> RingDatabase::AddRing(const RingRecord& r, const QByteArray* bytes, QString* error) {
    qint64 id = 0;
    const bool ok = Run([&](QSqlDatabase& db) {
        if (!db.transaction()) {
            *error = db.lastError().text();
            return false;
        }
        QSqlQuery q(db);
        const auto fail = [&] {
            *error = q.lastError().text();
            db.rollback();
            return false;
        };
        if (postgres_) {
            // Two instances taking the same ring at once wait for each other here.
            q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(:md5))"));
            q.bindValue(QStringLiteral(":md5"), QString::fromLatin1(r.md5));
            if (!q.exec()) return fail();
        }
        q.prepare(
            QStringLiteral("SELECT id FROM rings WHERE md5 = :md5 AND kind = :kind AND song = :song AND "
                           "singer = :singer AND seconds = :seconds AND tone = :tone AND vorn_id = "
                           ":vorn_id AND user_ip = :user_ip AND machine = :machine AND is_space = "
                           ":is_space ORDER BY id LIMIT 1"));
        q.bindValue(QStringLiteral(":md5"), QString::fromLatin1(r.md5));
        q.bindValue(QStringLiteral(":kind"), NonNull(r.kind));
        q.bindValue(QStringLiteral(":song"), NonNull(r.song));
        q.bindValue(QStringLiteral(":singer"), NonNull(r.singer));
        q.bindValue(QStringLiteral(":seconds"), r.seconds);
        q.bindValue(QStringLiteral(":tone"), r.tone);
        q.bindValue(QStringLiteral(":vorn_id"), NonNull(r.vornId));
        q.bindValue(QStringLiteral(":user_ip"), NonNull(r.userIp));
        q.bindValue(QStringLiteral(":machine"), NonNull(r.machine));
        q.bindValue(QStringLiteral(":is_space"), r.isSpace);
        if (!q.exec()) return fail();
        if (q.next()) {
            id = q.value(0).toLongLong();
            // If the commit fails, fail rolls back and reports the error.
            return db.commit() || fail();
        }
        if (bytes) {
            q.prepare(QStringLiteral("SELECT 1 FROM ring_bytes WHERE md5 = :md5"));
            q.bindValue(QStringLiteral(":md5"), QString::fromLatin1(r.md5));
            if (!q.exec()) return fail();
            if (!q.next()) {
                q.prepare(QStringLiteral("INSERT INTO ring_bytes (md5, bytes) VALUES (:md5, :bytes)"));
                q.bindValue(QStringLiteral(":md5"), QString::fromLatin1(r.md5));
                q.bindValue(QStringLiteral(":bytes"), *bytes);
                if (!q.exec()) return fail();
            }
        }
        q.prepare(QStringLiteral(
            "INSERT INTO rings (md5, kind, size, song, singer, seconds, tone, vorn_id, user_ip, remote_ip, "
            "machine, is_space, uploaded_at, downloads) VALUES (:md5, :kind, :size, :song, :singer, "
            ":seconds, "
            ":tone, :vorn_id, :user_ip, :remote_ip, :machine, :is_space, :uploaded_at, :downloads) RETURNING "
            "id"));
        q.bindValue(QStringLiteral(":md5"), QString::fromLatin1(r.md5));
        q.bindValue(QStringLiteral(":kind"), NonNull(r.kind));
        q.bindValue(QStringLiteral(":size"), r.size);
        q.bindValue(QStringLiteral(":song"), NonNull(r.song));
        q.bindValue(QStringLiteral(":singer"), NonNull(r.singer));
        q.bindValue(QStringLiteral(":seconds"), r.seconds);
        q.bindValue(QStringLiteral(":tone"), r.tone);
        q.bindValue(QStringLiteral(":vorn_id"), NonNull(r.vornId));
        q.bindValue(QStringLiteral(":user_ip"), NonNull(r.userIp));
        q.bindValue(QStringLiteral(":remote_ip"), NonNull(r.remoteIp));
        q.bindValue(QStringLiteral(":machine"), NonNull(r.machine));
        q.bindValue(QStringLiteral(":is_space"), r.isSpace);
        q.bindValue(QStringLiteral(":uploaded_at"), r.uploadedAt);
        q.bindValue(QStringLiteral(":downloads"), r.downloads);
        if (!q.exec() || !q.next()) return fail();
        id = q.value(0).toLongLong();
        // Ends the active RETURNING result before the commit.
        q.finish();
        return db.commit() || fail();
    });
    if (!ok) return std::nullopt;
    return id;
}

// Gives nullopt when there is no row for md5 or the query failed. SQL substring counts from 1, so
// offset 100 with length 50 returns zero-based bytes 100 to 149.
std::optional<QByteArray> RingDatabase::RingBytes(const QByteArray& md5, qint64 offset, qint64 length) {
    std::optional<QByteArray> bytes;
    Run([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Asking for the whole file skips substring.
        if (offset == 0 && length < 0) {
            q.prepare(QStringLiteral("SELECT bytes FROM ring_bytes WHERE md5 = :md5"));
        } else {
            q.prepare(
                length < 0
                    ? QStringLiteral("SELECT substring(bytes FROM :from) FROM ring_bytes WHERE md5 = :md5")
                    : QStringLiteral("SELECT substring(bytes FROM :from FOR :length) FROM ring_bytes "
                                     "WHERE md5 = :md5"));
            q.bindValue(QStringLiteral(":from"), offset + 1);
            if (length >= 0) q.bindValue(QStringLiteral(":length"), length);
        }
        q.bindValue(QStringLiteral(":md5"), QString::fromLatin1(md5));
        if (!q.exec()) return false;
        if (q.next()) bytes = q.value(0).toByteArray();
        return true;
    });
    return bytes;
}

// Lists each md5 that rings refer to but that has no ring_bytes row. Gives nullopt on failure.
std::optional<QList<QByteArray>> RingDatabase::MissingRingBytes() {
    QList<QByteArray> missing;
    const bool ok = Run([&](QSqlDatabase& db) {
        missing.clear();
        QSqlQuery q(db);
        if (!q.exec(
                QStringLiteral("SELECT DISTINCT r.md5 FROM rings r LEFT JOIN ring_bytes b ON b.md5 = r.md5 "
                               "WHERE b.md5 IS NULL")))
            return false;
        while (q.next())
            missing.append(q.value(0).toString().toLatin1());
        return true;
    });
    if (!ok) return std::nullopt;
    return missing;
}

bool RingDatabase::PutRingBytes(const QByteArray& md5, const QByteArray& bytes, QString* error) {
    return Run([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO ring_bytes (md5, bytes) VALUES (:md5, :bytes) ON CONFLICT (md5) DO NOTHING"));
        q.bindValue(QStringLiteral(":md5"), QString::fromLatin1(md5));
        q.bindValue(QStringLiteral(":bytes"), bytes);
        if (q.exec()) return true;
        *error = q.lastError().text();
        return false;
    });
}

// A missing id and a failed query both give nullopt.
std::optional<RingRecord> RingDatabase::Ring(qint64 id) {
    QList<RingRecord> rings;
    Run([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM rings WHERE id = :id").arg(QLatin1String(kColumns)));
        q.bindValue(QStringLiteral(":id"), id);
        return Collect(q, &rings);
    });
    if (rings.isEmpty()) return std::nullopt;
    return rings.first();
}

QList<RingRecord> RingDatabase::MostDownloaded(int limit) {
    QList<RingRecord> rings;
    Run([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // id DESC breaks ties, so rings with equal counts keep a stable order.
        q.prepare(QStringLiteral("SELECT %1 FROM rings ORDER BY downloads DESC, id DESC LIMIT :limit")
                      .arg(QLatin1String(kColumns)));
        q.bindValue(QStringLiteral(":limit"), limit);
        return Collect(q, &rings);
    });
    return rings;
}

QList<RingRecord> RingDatabase::Newest(int limit) {
    QList<RingRecord> rings;
    Run([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM rings ORDER BY uploaded_at DESC, id DESC LIMIT :limit")
                      .arg(QLatin1String(kColumns)));
        q.bindValue(QStringLiteral(":limit"), limit);
        return Collect(q, &rings);
    });
    return rings;
}

QList<RingRecord> RingDatabase::ByMachine(const QString& machine, int limit) {
    QList<RingRecord> rings;
    Run([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("SELECT %1 FROM rings WHERE machine = :machine ORDER BY id DESC LIMIT :limit")
                .arg(QLatin1String(kColumns)));
        q.bindValue(QStringLiteral(":machine"), machine);
        q.bindValue(QStringLiteral(":limit"), limit);
        return Collect(q, &rings);
    });
    return rings;
}

// Matches titles without regard to case, using lower(song) so the rings_song index applies. An
// empty list returns at once without a query. Two titles give ":t0, :t1".
QList<RingRecord> RingDatabase::BySongTitles(const QStringList& titles, int limit) {
    if (titles.isEmpty()) return {};
    QStringList placeholders;
    for (int i = 0; i < titles.size(); ++i)
        placeholders.append(QStringLiteral(":t%1").arg(i));
    QList<RingRecord> rings;
    Run([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM rings WHERE lower(song) IN (%2) ORDER BY downloads DESC, id "
                                 "DESC LIMIT :limit")
                      .arg(QLatin1String(kColumns), placeholders.join(QStringLiteral(", "))));
        for (int i = 0; i < titles.size(); ++i)
            q.bindValue(placeholders[i], titles[i].toLower());
        q.bindValue(QStringLiteral(":limit"), limit);
        return Collect(q, &rings);
    });
    return rings;
}

// total is the count of all matches for paging, and it stays 0 if the count query fails. An empty
// text matches every ring.
QList<RingRecord> RingDatabase::Search(const QString& text, int offset, int limit, qint64* total) {
    const QString where = text.isEmpty() ? QString()
                                         : QStringLiteral(" WHERE lower(song) LIKE :p ESCAPE '\\' OR "
                                                          "lower(singer) LIKE :p2 ESCAPE '\\'");
    const QString pattern = LikePattern(text);
    QList<RingRecord> rings;
    *total = 0;
    Run([&](QSqlDatabase& db) {
        QSqlQuery count(db);
        // The same pattern is bound under two names, one for song and one for singer.
        count.prepare(QStringLiteral("SELECT COUNT(*) FROM rings") + where);
        if (!text.isEmpty()) {
            count.bindValue(QStringLiteral(":p"), pattern);
            count.bindValue(QStringLiteral(":p2"), pattern);
        }
        if (!count.exec() || !count.next()) return false;
        *total = count.value(0).toLongLong();
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
                      "SELECT %1 FROM rings%2 ORDER BY uploaded_at DESC, id DESC LIMIT :limit OFFSET :offset")
                      .arg(QLatin1String(kColumns), where));
        if (!text.isEmpty()) {
            q.bindValue(QStringLiteral(":p"), pattern);
            q.bindValue(QStringLiteral(":p2"), pattern);
        }
        q.bindValue(QStringLiteral(":limit"), limit);
        q.bindValue(QStringLiteral(":offset"), offset);
        return Collect(q, &rings);
    });
    return rings;
}

// Counts a client's uploads at or after since. With no rows, MIN is NULL and oldest reads as 0.
// Gives nullopt on failure.
std::optional<int> RingDatabase::UploadsSince(const QString& client, qint64 since, qint64* oldest) {
    int count = 0;
    const bool ok = Run([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT COUNT(*), MIN(uploaded_at) FROM rings WHERE remote_ip = :client AND "
                                 "uploaded_at >= :since"));
        q.bindValue(QStringLiteral(":client"), client);
        q.bindValue(QStringLiteral(":since"), since);
        if (!q.exec() || !q.next()) return false;
        count = q.value(0).toInt();
        *oldest = q.value(1).toLongLong();
        return true;
    });
    if (!ok) return std::nullopt;
    return count;
}

bool RingDatabase::CountDownload(qint64 id) {
    bool counted = false;
    Run([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE rings SET downloads = downloads + 1 WHERE id = :id"));
        q.bindValue(QStringLiteral(":id"), id);
        if (!q.exec()) return false;
        // Only an existing id counts, so an unknown id or a failed update gives false.
        counted = q.numRowsAffected() == 1;
        return true;
    });
    return counted;
}
