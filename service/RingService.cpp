#include "service/RingService.h"

#include "platform/CodePage.h"
#include "service/AudioSniff.h"
#include "service/HtmlPages.h"
#include "service/MultipartForm.h"
#include "service/PageTexts.h"
#include "service/QrSvg.h"
#include "service/RequestGuard.h"
#include "service/RingList.h"
#include "service/SeedRings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QRegularExpression>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int kPageSize = 20;
constexpr int kTextLimit = 200; // characters kept of a song or singer name

void Harden(QHttpServerResponse& response) {
    response.setHeader("X-Content-Type-Options", "nosniff");
    // No page of ours runs a script; should an escaped text ever slip, the browser still runs none.
    response.setHeader("Content-Security-Policy",
                       "default-src 'none'; style-src 'self'; img-src 'self' data:; media-src 'self'; "
                       "form-action 'self'; base-uri 'none'");
    response.setHeader("Referrer-Policy", "no-referrer");
}

QHttpServerResponse Html(const PageLocale& locale, const QByteArray& body,
                         QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok) {
    QHttpServerResponse response("text/html; charset=utf-8", body, status);
    Harden(response);
    response.setHeader("Cache-Control", "no-cache");
    response.setHeader("Content-Language", TextsOf(locale.language).htmlLang.Str().toLatin1());
    // The same address is a Chinese or an English page, by the reader's header.
    response.setHeader("Vary", "Accept-Language");
    return response;
}

QHttpServerResponse Text(const QByteArray& body,
                         QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok) {
    QHttpServerResponse response("text/plain; charset=utf-8", body, status);
    Harden(response);
    response.setHeader("Cache-Control", "no-store");
    return response;
}

QHttpServerResponse ErrorHtml(const PageLocale& locale, PageText message,
                              QHttpServerResponse::StatusCode status) {
    return Html(locale, pages::ErrorPage(locale, message), status);
}

// The database cannot be reached: the client may try again shortly (another instance may answer).
QHttpServerResponse Unavailable() {
    QHttpServerResponse response("text/plain; charset=utf-8",
                                 "The service is unavailable; try again shortly.\n",
                                 QHttpServerResponse::StatusCode::ServiceUnavailable);
    Harden(response);
    response.setHeader("Retry-After", "5");
    response.setHeader("Cache-Control", "no-store");
    return response;
}

QByteArray Header(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

// The raw bytes of a query value: '+' is a space, as HTML forms and the program's own encoding send it.
std::optional<QByteArray> QueryBytes(const QHttpServerRequest& request, const QByteArray& key) {
    const QByteArray query = request.url().query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        QByteArray name = eq < 0 ? pair : pair.left(eq);
        name.replace('+', ' ');
        if (QByteArray::fromPercentEncoding(name) != key) continue;
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        value.replace('+', ' ');
        return QByteArray::fromPercentEncoding(value);
    }
    return std::nullopt;
}

QString QueryText(const QHttpServerRequest& request, const QByteArray& key) {
    return QString::fromUtf8(QueryBytes(request, key).value_or(QByteArray())).trimmed();
}

// The page language the request asks for: "lang" in the query, else its Accept-Language.
PageLocale LocaleOf(const QHttpServerRequest& request) {
    return ChoosePageLocale(Header(request, "Accept-Language"), QueryBytes(request, "lang"));
}

std::optional<qint64> ParseId(const QString& text) {
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok || id <= 0) return std::nullopt;
    return id;
}

QString CleanText(const QByteArray& utf8) {
    QString text = QString::fromUtf8(utf8).trimmed();
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = u' ';
    if (text.size() > kTextLimit) text.truncate(kTextLimit);
    return text;
}

int BoundedInt(const QByteArray& text, int max) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0) return 0;
    return int(std::min<qint64>(value, max));
}

QString PlainAddress(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// Song titles a file name may hold: the whole name, and its parts between separators and brackets,
// so "周杰伦 - 晴天(Live)" finds rings titled "晴天".
QStringList TitleCandidates(const QString& name) {
    QStringList titles;
    const auto add = [&](const QString& t) {
        const QString trimmed = t.trimmed();
        if (!trimmed.isEmpty() && !titles.contains(trimmed) && titles.size() < 12) titles.append(trimmed);
    };
    add(name);
    static const QRegularExpression brackets(QStringLiteral("[(\\[（【《][^)\\]）】》]*[)\\]）】》]"));
    QString bare = name;
    bare.replace(brackets, QStringLiteral(" "));
    add(bare);
    static const QRegularExpression separators(QStringLiteral("\\s*[-_－—–·]+\\s*|\\s{2,}"));
    for (const QString& part : bare.split(separators, Qt::SkipEmptyParts))
        add(part);
    return titles;
}

} // namespace

RingService::RingService(ServiceOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), store_(options_.dataFolder + QStringLiteral("/rings")) {}

RingService::~RingService() = default;

bool RingService::Start(QString* error) {
    if (!QDir().mkpath(options_.dataFolder)) {
        *error = QStringLiteral("cannot create the data folder %1").arg(options_.dataFolder);
        return false;
    }
    if (!db_.Open(options_.database, options_.dataFolder + QStringLiteral("/ringservice.sqlite"), error))
        return false;
    if (!db_.IsPostgres() && !store_.Open(error)) return false;
    if (!db_.Migrate(error)) return false;
    if (db_.IsPostgres() && !ImportFolderRings(error)) return false;
    if (options_.seed && !db_.SeedOnce([this](RingDatabase& db, QString* e) { return Seed(db, e); }, error))
        return false;
    AddRoutes();
    RequestGuard::Limits limits;
    limits.maxBody = MaxRequestBytes();
    limits.requestTimeoutMs = options_.requestTimeoutSeconds * 1000;
    limits.idleTimeoutMs = limits.requestTimeoutMs;
    guard_ = new RequestGuard(limits, this);
    if (!guard_->listen(options_.listen, options_.port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(options_.listen.toString(), QString::number(options_.port), guard_->errorString());
        return false;
    }
    guard_->SetHttpServer(&server_);
    server_.bind(guard_);
    port_ = guard_->serverPort();
    return true;
}

bool RingService::ImportFolderRings(QString* error) {
    // Rings an earlier, folder-keeping instance stored: their rows are here, their bytes in DIR/rings.
    const QString folder = options_.dataFolder + QStringLiteral("/rings");
    if (!QDir(folder).exists()) return true;
    const auto missing = db_.MissingRingBytes();
    if (!missing) {
        *error = QStringLiteral("cannot read the ring list to import the ring folder");
        return false;
    }
    int imported = 0, absent = 0;
    for (const QByteArray& md5 : *missing) {
        if (!IsMd5Hex(md5)) continue;
        QFile file(store_.PathOf(md5));
        if (!file.open(QIODevice::ReadOnly)) {
            ++absent;
            continue;
        }
        const QByteArray bytes = file.readAll();
        if (QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() != md5) {
            std::fprintf(stderr,
                         "vorntone-ringservice: %s does not hold the ring it is named after; left alone\n",
                         qPrintable(file.fileName()));
            ++absent;
            continue;
        }
        if (!db_.PutRingBytes(md5, bytes, error)) return false;
        ++imported;
    }
    if (imported == 0 && absent == 0) return true;
    // Imported once: the folder is kept under another name for the operator to remove. A folder
    // that gave nothing (a SQLite instance's, say) keeps its name.
    const QString moved = folder + QStringLiteral(".imported");
    const bool renamed = imported > 0 && !QFileInfo::exists(moved) && QDir().rename(folder, moved);
    std::fprintf(stderr,
                 "vorntone-ringservice: %d ring file(s) from %s stored in the database%s; %d named by rings "
                 "but not found\n",
                 imported, qPrintable(folder),
                 renamed ? qPrintable(QStringLiteral(" (the folder is now %1)").arg(moved)) : "", absent);
    return true;
}

std::optional<qint64> RingService::StoreRing(const RingRecord& ring, const QByteArray& bytes,
                                             QString* error) {
    if (db_.IsPostgres()) return db_.AddRing(ring, &bytes, error);
    if (!store_.Put(ring.md5, bytes, error)) return std::nullopt;
    return db_.AddRing(ring, nullptr, error);
}

bool RingService::Seed(RingDatabase&, QString* error) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QList<SeedRing> rings = MakeSeedRings();
    for (qsizetype i = 0; i < rings.size(); ++i) {
        const SeedRing& seed = rings[i];
        RingRecord r;
        r.md5 = QCryptographicHash::hash(seed.wave, QCryptographicHash::Md5).toHex();
        r.kind = QString::fromLatin1(RingKindExtension(RingKind::Wave));
        r.size = seed.wave.size();
        r.song = seed.song;
        r.singer = seed.singer;
        r.seconds = seed.seconds;
        r.tone = 352; // 22050 Hz, 16 bits, mono
        r.vornId = QStringLiteral("0");
        r.machine = QStringLiteral("seed");
        r.uploadedAt = now - (rings.size() - i) * 3600; // oldest first, an hour apart
        r.downloads = seed.downloads;
        if (!StoreRing(r, seed.wave, error)) return false;
    }
    return true;
}

void RingService::AddRoutes() {
    using Method = QHttpServerRequest::Method;
    server_.route(QStringLiteral("/"), Method::Get, [] {
        QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
        response.setHeader("Location", "/pinda");
        return response;
    });
    server_.route(QStringLiteral("/static/site.css"), Method::Get, [] {
        QHttpServerResponse response("text/css; charset=utf-8", pages::StyleSheet());
        Harden(response);
        return response;
    });
    server_.route(QStringLiteral("/upload"), Method::Post,
                  [this](const QHttpServerRequest& request) { return Upload(request); });
    server_.route(QStringLiteral("/rings/recommended.txt"), Method::Get,
                  [this](const QHttpServerRequest& request) { return RecommendedList(request); });
    server_.route(QStringLiteral("/ring/<arg>/audio"), Method::Get,
                  [this](const QString& id, const QHttpServerRequest& request) {
                      return RingFile(id, request, false);
                  });
    server_.route(
        QStringLiteral("/ring/<arg>/download"), Method::Get,
        [this](const QString& id, const QHttpServerRequest& request) { return RingFile(id, request, true); });
    server_.route(QStringLiteral("/ring"), Method::Get,
                  [this](const QHttpServerRequest& request) { return RingPage(request); });
    server_.route(QStringLiteral("/tophone"), Method::Get,
                  [this](const QHttpServerRequest& request) { return ToPhone(request); });
    server_.route(QStringLiteral("/toperson"), Method::Get,
                  [this](const QHttpServerRequest& request) { return ToPerson(request); });
    server_.route(QStringLiteral("/otherring"), Method::Get,
                  [this](const QHttpServerRequest& request) { return OtherRing(request); });
    server_.route(QStringLiteral("/pinda"), Method::Get,
                  [this](const QHttpServerRequest& request) { return Pinda(request); });
    server_.route(QStringLiteral("/tonehall/help/index.html"), Method::Get,
                  [](const QHttpServerRequest& request) {
                      const PageLocale locale = LocaleOf(request);
                      return Html(locale, pages::HelpPage(locale));
                  });
    server_.route(QStringLiteral("/apperror.html"), Method::Get, [](const QHttpServerRequest& request) {
        const PageLocale locale = LocaleOf(request);
        return Html(locale, pages::ErrorPage(locale, TextsOf(locale.language).serviceError));
    });
}

QString RingService::ClientAddress(const QHttpServerRequest& request) const {
    const QString peer = PlainAddress(request.remoteAddress());
    if (!options_.trustedProxies.contains(QHostAddress(peer))) return peer;
    // The balancer appends the address it saw; entries before it are the client's own word.
    const QList<QByteArray> hops = Header(request, "X-Forwarded-For").split(',');
    const QHostAddress client(QString::fromLatin1(hops.last().trimmed()));
    return client.isNull() ? peer : PlainAddress(client);
}

QHttpServerResponse RingService::Upload(const QHttpServerRequest& request) {
    using Status = QHttpServerResponse::StatusCode;
    const QString client = ClientAddress(request);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (options_.uploadsPerMinute > 0) {
        qint64 oldest = 0;
        const auto recent = db_.UploadsSince(client, now - 59, &oldest);
        if (!recent) return Unavailable();
        if (*recent >= options_.uploadsPerMinute) {
            std::fprintf(stderr, "vorntone-ringservice: %s: 429 more than %d uploads a minute\n",
                         qPrintable(client), options_.uploadsPerMinute);
            QHttpServerResponse response =
                Text("Too many uploads; try again later.\n", Status::TooManyRequests);
            response.setHeader("Retry-After", QByteArray::number(std::max<qint64>(1, oldest + 60 - now)));
            return response;
        }
    }
    const QByteArray body = request.body();
    if (body.size() > MaxRequestBytes()) return Text("The request is too large.\n", Status::PayloadTooLarge);
    MultipartForm form;
    if (!form.Parse(Header(request, "Content-Type"), body))
        return Text(form.Error().toUtf8() + '\n', Status::BadRequest);
    static const QByteArray kFields[] = {"VornID",   "IsSpace",  "HashName", "Song",   "Singer",
                                         "SongTime", "SongSize", "SongTone", "UserIP", "img"};
    for (const QByteArray& field : kFields)
        if (!form.Find(field)) return Text("The form has no field " + field + ".\n", Status::BadRequest);
    const QByteArray& ring = form.Find("img")->data;
    if (ring.isEmpty()) return Text("The ring file is empty.\n", Status::BadRequest);
    if (ring.size() > options_.maxRingBytes)
        return Text("The ring is larger than " + QByteArray::number(options_.maxRingBytes) + " bytes.\n",
                    Status::PayloadTooLarge);
    const QByteArray md5 = QCryptographicHash::hash(ring, QCryptographicHash::Md5).toHex();
    if (form.Find("HashName")->data.trimmed().toLower() != md5)
        return Text("HashName does not match the ring's MD5.\n", Status::BadRequest);
    const RingKind kind = SniffRingKind(ring);
    if (kind == RingKind::None)
        return Text("Only MP3, WAVE, M4R (AAC) and OGG rings are accepted.\n", Status::UnsupportedMediaType);
    const QByteArray isSpace = form.Find("IsSpace")->data.trimmed();
    if (isSpace != "0" && isSpace != "1") return Text("IsSpace must be 0 or 1.\n", Status::BadRequest);

    RingRecord r;
    r.md5 = md5;
    r.kind = QString::fromLatin1(RingKindExtension(kind));
    r.size = ring.size();
    r.song = CleanText(form.Find("Song")->data);
    r.singer = CleanText(form.Find("Singer")->data);
    r.seconds = BoundedInt(form.Find("SongTime")->data, 24 * 3600);
    r.tone = BoundedInt(form.Find("SongTone")->data, 100000);
    r.vornId = CleanText(form.Find("VornID")->data).left(64);
    const QHostAddress userIp(QString::fromLatin1(form.Find("UserIP")->data.trimmed()));
    r.userIp = userIp.protocol() == QAbstractSocket::IPv4Protocol ? userIp.toString() : QString();
    r.remoteIp = client;
    // The connection's address alone would join every machine behind one router; the program's own
    // address alone would join every 192.168.1.100 in the world.
    r.machine = r.remoteIp + u'|' + r.userIp;
    r.isSpace = isSpace.toInt();
    r.uploadedAt = now;
    QString error;
    const auto id = StoreRing(r, ring, &error);
    if (!id) {
        std::fprintf(stderr, "vorntone-ringservice: the ring could not be stored: %s\n", qPrintable(error));
        if (db_.Unavailable()) return Unavailable();
        return Text("The ring could not be stored.\n", Status::InternalServerError);
    }
    return Text(QByteArray::number(*id));
}

QHttpServerResponse RingService::RecommendedList(const QHttpServerRequest& request) {
    int count = 20;
    if (const auto value = QueryBytes(request, "count")) count = std::clamp(BoundedInt(*value, 100), 1, 100);
    const QList<RingRecord> mostDownloaded = db_.MostDownloaded(count);
    if (db_.Unavailable()) return Unavailable();
    const QList<RingRecord> newest = db_.Newest(count);
    if (db_.Unavailable()) return Unavailable();
    const auto rings = PickRecommended(mostDownloaded, newest, count, QDateTime::currentSecsSinceEpoch(),
                                       options_.newSeconds);
    return Text(RingListText(rings));
}

std::optional<RingRecord> RingService::RingOf(const QHttpServerRequest& request, const QString& key) {
    const auto id = ParseId(QueryText(request, key.toLatin1()));
    if (!id) return std::nullopt;
    return db_.Ring(*id);
}

QHttpServerResponse RingService::RingFile(const QString& idText, const QHttpServerRequest& request,
                                          bool download) {
    using Status = QHttpServerResponse::StatusCode;
    const auto id = ParseId(idText);
    const auto ring = id ? db_.Ring(*id) : std::nullopt;
    if (!ring && db_.Unavailable()) return Unavailable();
    if (!ring) return Text("No such ring.\n", Status::NotFound);
    const qint64 size = ring->size;
    const QByteArray mime = RingKindMimeType(RingKindFromExtension(ring->kind));

    // A single byte range, which is what audio elements ask for when they seek.
    qint64 first = 0, last = size - 1;
    bool partial = false;
    const QByteArray range = Header(request, "Range").trimmed();
    if (!range.isEmpty()) {
        static const QRegularExpression spec(QStringLiteral("^bytes=(\\d{0,18})-(\\d{0,18})$"));
        const auto m = spec.match(QString::fromLatin1(range));
        bool valid = m.hasMatch() && !(m.captured(1).isEmpty() && m.captured(2).isEmpty());
        if (valid) {
            if (m.captured(1).isEmpty()) { // the last N bytes
                first = std::max<qint64>(0, size - m.captured(2).toLongLong());
            } else {
                first = m.captured(1).toLongLong();
                if (!m.captured(2).isEmpty()) last = std::min(last, m.captured(2).toLongLong());
            }
            valid = first <= last && first < size;
        }
        if (!valid) {
            QHttpServerResponse response("text/plain; charset=utf-8", "The range is not satisfiable.\n",
                                         Status::RequestRangeNotSatisfiable);
            response.setHeader("Content-Range", "bytes */" + QByteArray::number(size));
            Harden(response);
            return response;
        }
        partial = true;
    }
    // Only the bytes asked for are read: never more than one ring per request.
    QByteArray bytes;
    if (db_.IsPostgres()) {
        const auto stored = db_.RingBytes(ring->md5, first, last - first + 1);
        if (!stored && db_.Unavailable()) return Unavailable();
        if (!stored || stored->size() != last - first + 1)
            return Text("The ring file is missing.\n", Status::NotFound);
        bytes = *stored;
    } else {
        QFile file(store_.PathOf(ring->md5));
        if (!file.open(QIODevice::ReadOnly) || file.size() != size || !file.seek(first))
            return Text("The ring file is missing.\n", Status::NotFound);
        bytes = file.read(last - first + 1);
        if (bytes.size() != last - first + 1) return Text("The ring file is missing.\n", Status::NotFound);
    }
    if (download && first == 0) db_.CountDownload(ring->id);
    QHttpServerResponse response(mime, bytes, partial ? Status::PartialContent : Status::Ok);
    Harden(response);
    response.setHeader("Accept-Ranges", "bytes");
    if (partial)
        response.setHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                                QByteArray::number(last) + '/' + QByteArray::number(size));
    if (download) {
        const QByteArray extension = '.' + ring->kind.toLatin1();
        const QString title = pages::RingTitle(*ring);
        response.setHeader("Content-Disposition",
                           "attachment; filename=\"ring" + QByteArray::number(ring->id) + extension +
                               "\"; filename*=UTF-8''" + QUrl::toPercentEncoding(title) + extension);
    }
    return response;
}

QHttpServerResponse RingService::RingPage(const QHttpServerRequest& request) {
    const PageLocale locale = LocaleOf(request);
    const auto ring = RingOf(request, QStringLiteral("id"));
    if (!ring && db_.Unavailable()) return Unavailable();
    if (!ring)
        return ErrorHtml(locale, TextsOf(locale.language).ringNotFound,
                         QHttpServerResponse::StatusCode::NotFound);
    return Html(locale, pages::RingPage(locale, *ring,
                                        BoundedInt(QueryBytes(request, "p").value_or(QByteArray()), 9)));
}

QString RingService::BaseUrl(const QHttpServerRequest& request) const {
    if (!options_.publicUrl.isEmpty()) return options_.publicUrl;
    static const QRegularExpression hostPattern(
        QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$|^\\[[0-9A-Fa-f:.]+\\](:[0-9]{1,5})?$"));
    const QString host = QString::fromLatin1(Header(request, "Host").trimmed());
    if (host.size() <= 255 && hostPattern.match(host).hasMatch()) return QStringLiteral("http://") + host;
    return QStringLiteral("http://%1:%2").arg(options_.listen.toString(), QString::number(port_));
}

QHttpServerResponse RingService::ToPhone(const QHttpServerRequest& request) {
    using Status = QHttpServerResponse::StatusCode;
    const PageLocale locale = LocaleOf(request);
    const PageTexts& texts = TextsOf(locale.language);
    const auto ring = RingOf(request, QStringLiteral("ring"));
    if (!ring && db_.Unavailable()) return Unavailable();
    if (!ring) return ErrorHtml(locale, texts.ringToSendNotFound, Status::NotFound);
    const QString phone = QueryText(request, "phone");
    static const QRegularExpression digits(QStringLiteral("^[0-9]{5,20}$"));
    if (!digits.match(phone).hasMatch()) return ErrorHtml(locale, texts.phoneNotValid, Status::BadRequest);
    const QString url = BaseUrl(request) + QStringLiteral("/ring/%1/download").arg(ring->id);
    return Html(locale, pages::ToPhonePage(locale, *ring, phone, url, QrSvg(url.toUtf8(), 180)));
}

QHttpServerResponse RingService::ToPerson(const QHttpServerRequest& request) {
    const PageLocale locale = LocaleOf(request);
    const auto ring = RingOf(request, QStringLiteral("ring"));
    if (!ring && db_.Unavailable()) return Unavailable();
    if (!ring)
        return ErrorHtml(locale, TextsOf(locale.language).savedRingNotFound,
                         QHttpServerResponse::StatusCode::NotFound);
    const QList<RingRecord> rings = db_.ByMachine(ring->machine, 200);
    if (db_.Unavailable()) return Unavailable();
    return Html(locale, pages::ToPersonPage(locale, *ring, rings));
}

QHttpServerResponse RingService::OtherRing(const QHttpServerRequest& request) {
    const QByteArray raw = QueryBytes(request, "song").value_or(QByteArray());
    // The program sends the name in its own code page (GBK); links on our pages send UTF-8.
    const bool gbk = QueryText(request, "enc").compare(QLatin1String("gbk"), Qt::CaseInsensitive) == 0;
    const QString name = (gbk ? platform::FromGbk(raw) : QString::fromUtf8(raw)).trimmed().left(kTextLimit);
    const QList<RingRecord> rings =
        name.isEmpty() ? QList<RingRecord>() : db_.BySongTitles(TitleCandidates(name), 100);
    if (db_.Unavailable()) return Unavailable();
    const PageLocale locale = LocaleOf(request);
    return Html(locale, pages::OtherRingPage(locale, name, rings));
}

QHttpServerResponse RingService::Pinda(const QHttpServerRequest& request) {
    const QString query = QueryText(request, "q").left(kTextLimit);
    int page = std::max(1, BoundedInt(QueryBytes(request, "page").value_or("1"), 1000000));
    qint64 total = 0;
    QList<RingRecord> rings = db_.Search(query, (page - 1) * kPageSize, kPageSize, &total);
    const int pageCount = int(std::max<qint64>(1, (total + kPageSize - 1) / kPageSize));
    if (page > pageCount) {
        page = pageCount;
        rings = db_.Search(query, (page - 1) * kPageSize, kPageSize, &total);
    }
    if (db_.Unavailable()) return Unavailable();
    const PageLocale locale = LocaleOf(request);
    return Html(locale, pages::PindaPage(locale, query, page, pageCount, total, rings));
}
