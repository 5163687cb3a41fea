#pragma once
// The ring service: the upload form the program posts, the recommended list it reads, and the pages
// its web windows open.
#include "service/ContentStore.h"
#include "service/RingDatabase.h"
#include "service/ServiceOptions.h"

#include <QHttpServer>
#include <QObject>

#include <memory>

class QHttpServerRequest;
class QHttpServerResponse;
class RequestGuard;

class RingService : public QObject {
    Q_OBJECT
public:
    explicit RingService(ServiceOptions options, QObject* parent = nullptr);
    ~RingService() override;

    // Opens the database (and with SQLite the ring folder), migrates, seeds, listens. The port is valid
    // afterwards.
    bool Start(QString* error);
    quint16 Port() const { return port_; }

    // Largest request body accepted: the ring plus room for the text fields.
    qint64 MaxRequestBytes() const { return options_.maxRingBytes + 64 * 1024; }

private:
    void AddRoutes();
    bool Seed(RingDatabase& db, QString* error);
    bool ImportFolderRings(QString* error);
    // The ring's row, and its bytes: in the database with PostgreSQL, in the ring folder with SQLite.
    std::optional<qint64> StoreRing(const RingRecord& ring, const QByteArray& bytes, QString* error);
    // The connection's address, or behind a trusted balancer the client's address it forwards.
    QString ClientAddress(const QHttpServerRequest& request) const;

    QHttpServerResponse Upload(const QHttpServerRequest& request);
    QHttpServerResponse RecommendedList(const QHttpServerRequest& request);
    QHttpServerResponse RingFile(const QString& idText, const QHttpServerRequest& request, bool download);
    QHttpServerResponse RingPage(const QHttpServerRequest& request);
    QHttpServerResponse ToPhone(const QHttpServerRequest& request);
    QHttpServerResponse ToPerson(const QHttpServerRequest& request);
    QHttpServerResponse OtherRing(const QHttpServerRequest& request);
    QHttpServerResponse Pinda(const QHttpServerRequest& request);

    // The ring a page's "ring"/"id" query value names, or nothing.
    std::optional<RingRecord> RingOf(const QHttpServerRequest& request, const QString& key);
    QString BaseUrl(const QHttpServerRequest& request) const;

    ServiceOptions options_;
    ContentStore store_;
    RingDatabase db_;
    QHttpServer server_;
    RequestGuard* guard_ = nullptr;
    quint16 port_ = 0;
};
