// The ring service as the program meets it: a child process on an ephemeral port with a temporary
// data folder, on SQLite and on a throwaway PostgreSQL cluster.
#include "tests/service/ServiceTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vt_test;

namespace {

// The suite runs each TEST_P once per backend; see the instantiation at the end.
enum class Backend { Sqlite, Postgres };

// The UserIP field every form in this suite sends.
const QByteArray kLocalIp = "192.168.1.20";

// Each test gets a temporary data folder and, for PostgreSQL, its own cluster and database. Tests
// start the service themselves through Start, so each can pass its own flags.
class RingServiceTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        data_ = dir_.path() + QStringLiteral("/data");
        if (GetParam() == Backend::Postgres) {
            QString why;
            bool missing = false;
            cluster_ = PgCluster::Start(&why, &missing);
            // A machine without the PostgreSQL tools skips these cases; any other failure to start
            // the cluster fails the test.
            if (!cluster_ && missing) GTEST_SKIP() << why.toStdString();
            ASSERT_TRUE(cluster_) << why.toStdString();
            // An empty return means the database could not be made; the name given here is the one
            // Sql later passes to psql.
            database_ = cluster_->NewDatabase(QStringLiteral("vt_rings"));
            ASSERT_FALSE(database_.isEmpty());
        }
    }

    QStringList BackendArgs() const {
        // SQLite is the case where no --database is passed at all.
        return database_.isEmpty() ? QStringList() : QStringList{QStringLiteral("--database"), database_};
    }

    // The service's error text goes into the failure, and false is returned so callers can
    // ASSERT_TRUE on it.
    bool Start(const QStringList& extra = {}) {
        QString error;
        const bool ok = service_.Start(data_, BackendArgs() + extra, &error);
        if (!ok) ADD_FAILURE() << error.toStdString();
        return ok;
    }

    QString Url(const QString& path) const { return service_.Url(path); }

    // The program's form: these fields in this order, then the file part.
    HttpReply Upload(const QByteArray& bytes, const QString& song, const QString& singer, int isSpace = 1,
                     QByteArray hash = {}, int seconds = 2) {
        // By default HashName is the real digest of the bytes; callers pass a hash only to make it
        // disagree.
        if (hash.isEmpty()) hash = Md5Hex(bytes);
        // SongSize is whole KiB, rounded down; for example, 2047 bytes give "0".
        return PostUpload(Url(QStringLiteral("/upload")),
                          {{"VornID", "0"},
                           {"IsSpace", QByteArray::number(isSpace)},
                           {"HashName", hash},
                           {"Song", song.toUtf8()},
                           {"Singer", singer.toUtf8()},
                           {"SongTime", QByteArray::number(seconds)},
                           {"SongSize", QByteArray::number(bytes.size() / 1024)},
                           {"SongTone", "64"},
                           {"UserIP", kLocalIp}},
                          bytes, "/home/user/Vorn/$Mirelo_Temp_Ring.mp3");
    }

    QByteArray Mp3(double seconds = 2.0, int kbps = 64) {
        // files_ gives each call a new name (ring1.mp3, ring2.mp3, …), so a later encode never
        // overwrites an earlier one.
        return MakeAudio(dir_.path(), QStringLiteral("ring%1.mp3").arg(++files_), seconds,
                         {"-c:a", "libmp3lame", "-b:a", QStringLiteral("%1k").arg(kbps)});
    }

    QStringList StoredFiles() const {
        QStringList files;
        // Searches subfolders too, since rings are kept one folder down, under the first two
        // characters of their MD5.
        QDirIterator it(data_ + QStringLiteral("/rings"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

    // Distinct ring files kept: in the folder with SQLite, in the database (as psql sees it) with
    // PostgreSQL, where the folder stays empty.
    int StoredCopies() {
        // With SQLite, each distinct ring is one file, so the file count is the copy count.
        if (!cluster_) return int(StoredFiles().size());
        // With PostgreSQL, a file in the folder would mean bytes went to disk instead of the
        // database.
        EXPECT_TRUE(StoredFiles().isEmpty()) << StoredFiles().join(u' ').toStdString();
        // psql's text output is parsed with toInt; output that is not a number gives 0.
        return Sql(QStringLiteral("SELECT count(*) FROM ring_bytes")).toInt();
    }

    // A failed psql call records a failure, but its output is still returned for the message.
    QString Sql(const QString& sql) {
        bool ok = false;
        const QString out = cluster_->Psql(QStringLiteral("vt_rings"), sql, &ok);
        EXPECT_TRUE(ok) << out.toStdString();
        return out;
    }

    // The stored copy of a ring, read back past the service: the file, or the database row.
    QByteArray StoredBytes(const QByteArray& md5) {
        if (cluster_) {
            // PostgreSQL's own md5() and length() of what it holds, against md5sum's digest.
            const QString row = Sql(
                QStringLiteral("SELECT md5(bytes) || ' ' || length(bytes) FROM ring_bytes WHERE md5 = '%1'")
                    .arg(QString::fromLatin1(md5)));
            // Hex encoding carries the binary column through psql's text output intact; fromHex
            // turns it back into the bytes.
            const QString hex =
                Sql(QStringLiteral("SELECT encode(bytes, 'hex') FROM ring_bytes WHERE md5 = '%1'")
                        .arg(QString::fromLatin1(md5)));
            // The row is "<md5> <length>", so a matching start shows the database's own digest
            // agrees with the key the row is stored under.
            EXPECT_TRUE(row.startsWith(QString::fromLatin1(md5) + u' ')) << row.toStdString();
            return QByteArray::fromHex(hex.toLatin1());
        }
        // The path is rings/<first two hex digits>/<md5>; an MD5 beginning "3f" lands in
        // rings/3f/.
        QFile stored(data_ + QStringLiteral("/rings/") + QString::fromLatin1(md5.left(2)) + u'/' +
                     QString::fromLatin1(md5));
        // A missing file gives empty bytes, so a comparison fails instead of the test stopping.
        return stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    QString data_;
    std::unique_ptr<PgCluster> cluster_;
    QString database_;
    ServiceProcess service_;
    // Counts the audio files Mp3 has made, to name the next one.
    int files_ = 0;
};

QString Utf8(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

// One MP3 is followed through upload, storage, download, ranged playback and each page the program
// opens.
TEST_P(RingServiceTest, UploadRoundTrip) {
    ASSERT_TRUE(Start({QStringLiteral("--no-seed")}));
    const QByteArray mp3 = Mp3();
    ASSERT_FALSE(mp3.isEmpty());
    const QByteArray md5 = Md5Hex(mp3);

    const HttpReply reply = Upload(mp3, QStringLiteral("晴天"), QStringLiteral("周杰伦"));
    ASSERT_EQ(reply.status, 200) << reply.body.constData();
    // The upload's whole answer is the new ring's id in decimal digits, with nothing around it.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+$")).match(Utf8(reply.body)).hasMatch())
        << reply.body.constData();
    const QString id = Utf8(reply.body);

    // Kept once, under its MD5, byte for byte.
    EXPECT_EQ(StoredBytes(md5), mp3);

    const HttpReply download = HttpGet(Url(QStringLiteral("/ring/%1/download").arg(id)));
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, mp3);
    EXPECT_EQ(download.Header("Content-Type"), "audio/mpeg");
    // The name is offered in the filename* form, percent-encoded UTF-8, and is built as singer, "
    // - ", song and the extension.
    EXPECT_TRUE(
        download.Header("Content-Disposition")
            .contains("filename*=UTF-8''" + QUrl::toPercentEncoding(QStringLiteral("周杰伦 - 晴天.mp3"))))
        << download.Header("Content-Disposition").constData();

    // What an audio element asks for when it seeks.
    const HttpReply part = HttpGet(Url(QStringLiteral("/ring/%1/audio").arg(id)), "10-19");
    // Range 10-19 is inclusive: ten bytes from offset 10, hence mid(10, 10).
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, mp3.mid(10, 10));
    EXPECT_EQ(part.Header("Content-Range"), "bytes 10-19/" + QByteArray::number(mp3.size()));
    // A range starting past the end of the file is answered with 416 instead of an empty body.
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/ring/%1/audio").arg(id)), "999999-").status, 416);

    // The "HotSell" page as the list's template fills it: id, caption, "0", list section.
    const HttpReply page = HttpGet(
        Url(QStringLiteral("/ring?id=%1&t=%2&m=0&p=1")
                .arg(id, QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("周杰伦 - 晴天"))))));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(Utf8(page.body).contains(QStringLiteral("<h1>周杰伦 - 晴天</h1>")));
    // SongTime 2 is shown as minutes:seconds, 0:02.
    EXPECT_TRUE(Utf8(page.body).contains(QStringLiteral("<dd>0:02</dd>")));        // SongTime
    // The shown kind comes from the stored file, and the rate from the SongTone field.
    EXPECT_TRUE(Utf8(page.body).contains(QStringLiteral("<dd>MP3 64 kbps</dd>"))); // SongTone
    EXPECT_TRUE(Utf8(page.body).contains(
        QStringLiteral("<audio controls preload=\"metadata\" src=\"/ring/%1/audio\"").arg(id)));
    EXPECT_TRUE(Utf8(page.body).contains(QStringLiteral("href=\"/ring/%1/download\"").arg(id)));

    // "ToPhone": on its way to the number, with a download link and a QR code of it.
    const HttpReply phone =
        HttpGet(Url(QStringLiteral("/tophone?ring=%1&phone=13800138000&from=2009").arg(id)));
    EXPECT_EQ(phone.status, 200);
    const QString downloadUrl = Url(QStringLiteral("/ring/%1/download").arg(id));
    // The page offers a QR code for the phone; nothing is sent to the number itself.
    EXPECT_TRUE(Utf8(phone.body).contains(QStringLiteral("请用手机 13800138000 扫描下面的二维码")));
    // The download link on this page carries the service's full address, the same URL the QR code
    // is built around.
    EXPECT_TRUE(Utf8(phone.body).contains(QStringLiteral("href=\"%1\"").arg(downloadUrl)));
    EXPECT_TRUE(Utf8(phone.body).contains(QStringLiteral("<svg class=\"qr\"")));
    // A phone "number" with letters in it is a 400, not a page.
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/tophone?ring=%1&phone=abc&from=2009").arg(id))).status, 400);

    // "ToPerson": the rings this machine uploaded, this one marked.
    const QByteArray wav = MakeAudio(dir_.path(), QStringLiteral("w.wav"), 1.0, {"-c:a", "pcm_s16le"});
    // IsSpace 0 marks the ring as sent to a phone, which the note on the ToPerson page shows.
    const HttpReply second = Upload(wav, QStringLiteral("稻香"), QStringLiteral("周杰伦"), 0);
    ASSERT_EQ(second.status, 200) << second.body.constData();
    EXPECT_NE(second.body, reply.body);
    const HttpReply person =
        HttpGet(Url(QStringLiteral("/toperson?ring=%1&from=2009").arg(Utf8(second.body))));
    EXPECT_EQ(person.status, 200);
    EXPECT_TRUE(Utf8(person.body)
                    .contains(QStringLiteral("<tr class=\"current\"><td><a href=\"/ring?id=%1\">周杰伦 - "
                                             "稻香</a> <span class=\"note\">发到手机</span>")
                                  .arg(Utf8(second.body))));
    EXPECT_TRUE(
        Utf8(person.body)
            .contains(QStringLiteral(
                          "<a href=\"/ring?id=%1\">周杰伦 - 晴天</a> <span class=\"note\">个人空间</span>")
                          .arg(id)));
    // The type follows the stored WAV file, not the MP3 name the form gave.
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/ring/%1/download").arg(Utf8(second.body)))).Header("Content-Type"),
              "audio/wav");

    // The same upload again is the same ring; the same bytes under another title a new ring of the
    // same stored file.
    const HttpReply again = Upload(mp3, QStringLiteral("晴天"), QStringLiteral("周杰伦"));
    EXPECT_EQ(again.status, 200);
    // Same bytes, title and singer give back the existing id rather than a second ring.
    EXPECT_EQ(again.body, reply.body);
    const HttpReply retitled = Upload(mp3, QStringLiteral("晴天 (铃声)"), QStringLiteral("周杰伦"));
    EXPECT_EQ(retitled.status, 200);
    EXPECT_NE(retitled.body, reply.body);
    // There are two copies: the MP3, shared by three uploads, and the WAV.
    EXPECT_EQ(StoredCopies(), 2);
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/ring?id=999"))).status, 404);

    // Above 1 MB curl asks before it sends the body; the service answers at once rather than letting it wait.
    const QByteArray large = Mp3(60.0, 320);
    // A 60-second file at 320 kbps is about 2.4 MB, above the 1 MB where the client waits for 100
    // Continue.
    ASSERT_GT(large.size(), 1024 * 1024);
    const HttpReply big = Upload(large, QStringLiteral("大文件"), QString());
    EXPECT_EQ(big.status, 200);
    // The interim 100 Continue answer shows up among the reply's headers, before the final 200.
    EXPECT_TRUE(big.headers.contains("HTTP/1.1 100 Continue")) << big.headers.constData();
}

TEST_P(RingServiceTest, RefusesBadUploadsAndKeepsNothing) {
    // --max-ring-bytes 30000 makes the 413 case reachable with a five-second MP3.
    ASSERT_TRUE(
        Start({QStringLiteral("--no-seed"), QStringLiteral("--max-ring-bytes"), QStringLiteral("30000")}));
    const QByteArray small = Mp3(1.0, 32);
    const QByteArray big = Mp3(5.0, 128);
    ASSERT_FALSE(small.isEmpty());
    // Without this the "larger than the limit" case would test nothing.
    ASSERT_GT(big.size(), 30000);
    const QByteArray text = "this is not a ring\n";
    QByteArray noise(8000, '\0');
    // Fixed, repeatable bytes that are not audio; for example, byte 0 is 13 and byte 1 is (7919 +
    // 13) % 251 = 151.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);

    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray hash;
        long status;
    } cases[] = {
        {"hash of nothing", small, QByteArray(32, '0'), 400},
        {"hash of other bytes", small, Md5Hex(text), 400},
        {"larger than the limit", big, {}, 413},
        {"text", text, {}, 415},
        {"noise", noise, {}, 415},
        {"empty file", QByteArray(), Md5Hex(QByteArray()), 400},
    };
    // Every case uses the same title, so a refused case that left a row behind would be seen by
    // StoredCopies at the end.
    for (const auto& c : cases) {
        const HttpReply reply = Upload(c.bytes, QStringLiteral("晴天"), QStringLiteral("周杰伦"), 1, c.hash);
        EXPECT_EQ(reply.status, c.status)
            << c.name << ": " << reply.body.constData() << reply.error.toStdString();
    }

    // A form without "UserIP", and a body that is no form at all.
    const HttpReply missing = PostUpload(Url(QStringLiteral("/upload")),
                                         {{"VornID", "0"},
                                          {"IsSpace", "1"},
                                          {"HashName", Md5Hex(small)},
                                          {"Song", "x"},
                                          {"Singer", ""},
                                          {"SongTime", "1"},
                                          {"SongSize", "1"},
                                          {"SongTone", "32"}},
                                         small, "ring.mp3");
    EXPECT_EQ(missing.status, 400);
    // The 400 answer names the field that is missing.
    EXPECT_TRUE(missing.body.contains("UserIP"));
    EXPECT_EQ(PostRaw(Url(QStringLiteral("/upload")), "application/x-www-form-urlencoded", "Song=x").status,
              400);
    // A multipart body that never reaches a closing delimiter is a 400 too.
    EXPECT_EQ(
        PostRaw(Url(QStringLiteral("/upload")), "multipart/form-data; boundary=zz", "--zz\r\nbroken").status,
        400);

    // Far over the limit: refused before the body is taken in, and the service carries on.
    const HttpReply flood = PostRaw(Url(QStringLiteral("/upload")), "multipart/form-data; boundary=zz",
                                    QByteArray(8 * 1024 * 1024, 'x'));
    // The client may still be sending 8 MiB when the service answers and closes, so a transport
    // error is accepted in place of the 413.
    EXPECT_TRUE(flood.status == 413 || !flood.error.isEmpty()) << flood.status;
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/rings/recommended.txt"))).status, 200);

    // None of the refused uploads left a ring in the list or a copy in storage.
    EXPECT_TRUE(HttpGet(Url(QStringLiteral("/rings/recommended.txt"))).body.isEmpty());
    EXPECT_EQ(StoredCopies(), 0);
    // After all the refusals, a good upload from the same client still goes through.
    EXPECT_EQ(Upload(small, QStringLiteral("晴天"), QStringLiteral("周杰伦")).status, 200);
}

TEST_P(RingServiceTest, RecommendedListFormat) {
    ASSERT_TRUE(Start({QStringLiteral("--no-seed")}));
    const QByteArray mp3 = Mp3();
    // The song holds a semicolon and the singer starts with a quote, both of which the list must
    // quote.
    const QByteArray a = Upload(mp3, QStringLiteral("a;b"), QStringLiteral("\"quoted"), 1, {}, 7).body;
    const QByteArray b = Upload(mp3, QStringLiteral("line\r\nbreak"), QString(), 1, {}, 3).body;
    const QByteArray c = Upload(mp3, QStringLiteral("普通"), QStringLiteral("歌手"), 0, {}, 12).body;
    // This gives c two downloads, a one and b none, and the list below comes in that order.
    for (const QByteArray& id : {c, c, a})
        ASSERT_EQ(HttpGet(Url(QStringLiteral("/ring/%1/download").arg(Utf8(id)))).status, 200);

    // id; song; singer; seconds; section (1 = most downloaded); new. Worked out by hand from the
    // program's reading rules: a field is quoted when it holds a semicolon or starts with a quote.
    const HttpReply list = HttpGet(Url(QStringLiteral("/rings/recommended.txt")));
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.Header("Content-Type"), "text/plain; charset=utf-8");
    // "a;b" is quoted because of its semicolon, and the singer beginning with a quote is quoted
    // with that quote doubled. The CR and LF of b's title each become a space, so "line  break"
    // has two spaces. An empty singer is an empty field.
    EXPECT_EQ(Utf8(list.body), Utf8(c) + QStringLiteral(";普通;歌手;12;1;1\r\n") + Utf8(a) +
                                   QStringLiteral(";\"a;b\";\"\"\"quoted\";7;1;1\r\n") + Utf8(b) +
                                   QStringLiteral(";line  break;;3;1;1\r\n"));
    // count=1 keeps only the first line.
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/rings/recommended.txt?count=1"))).body.count("\r\n"), 1);

    // Past the "new" age the flag is 0.
    service_.Stop();
    // The same data folder with --new-days 0: the three rings are still there, now too old to be
    // new.
    ASSERT_TRUE(Start({QStringLiteral("--no-seed"), QStringLiteral("--new-days"), QStringLiteral("0")}));
    for (const QByteArray& line : HttpGet(Url(QStringLiteral("/rings/recommended.txt"))).body.split('\n'))
        if (!line.isEmpty()) {
            // split on '\n' leaves each line's '\r' at its end.
            EXPECT_TRUE(line.endsWith(";0\r")) << line.constData();
        }
}

TEST_P(RingServiceTest, SeedsTheFirstStartOnly) {
    // Without --no-seed, the first start fills an empty store with six rings.
    ASSERT_TRUE(Start());
    const auto lines = [&] {
        QStringList rows =
            Utf8(HttpGet(Url(QStringLiteral("/rings/recommended.txt"))).body).split(QStringLiteral("\r\n"));
        // The text ends with CR LF, so splitting leaves an empty last element, which is dropped
        // here.
        rows.removeAll(QString());
        return rows;
    };
    const QStringList first = lines();
    ASSERT_EQ(first.size(), 6);
    EXPECT_TRUE(first[0].startsWith(QStringLiteral("1;茉莉花;江苏民歌;"))) << first[0].toStdString();
    // Splitting on ';' yields six fields only while no seed field holds a semicolon.
    for (const QString& row : first)
        EXPECT_EQ(row.split(u';').size(), 6) << row.toStdString();
    // The seed rings are real audio files, served like any upload.
    const HttpReply seed = HttpGet(Url(QStringLiteral("/ring/1/audio")));
    EXPECT_EQ(seed.status, 200);
    // The seed audio is WAV, so it starts with the RIFF header.
    EXPECT_TRUE(seed.body.startsWith("RIFF"));

    service_.Stop();
    // The second start uses the same data folder, and the list must be the one the first start
    // made.
    ASSERT_TRUE(Start());
    EXPECT_EQ(lines(), first);
    EXPECT_TRUE(Utf8(HttpGet(Url(QStringLiteral("/pinda"))).body).contains(QStringLiteral("全部铃声（6）")));
}

TEST_P(RingServiceTest, PagesEscapeEveryStoredText) {
    ASSERT_TRUE(Start({QStringLiteral("--no-seed")}));
    const QString song = QStringLiteral("<script>alert(\"晴天\")</script>");
    const QString singer = QStringLiteral("O'Neil & \"Co\"<img src=x onerror=alert(1)>");
    const HttpReply up = Upload(Mp3(), song, singer);
    ASSERT_EQ(up.status, 200);
    const QString id = Utf8(up.body);
    // Each path puts either the stored song and singer or query text on the page, including a
    // search and an OtherRing title taken from the query.
    const QString paths[] = {
        QStringLiteral("/ring?id=%1").arg(id),
        QStringLiteral("/toperson?ring=%1&from=2009").arg(id),
        QStringLiteral("/tophone?ring=%1&phone=13800138000&from=2009").arg(id),
        QStringLiteral("/pinda"),
        QStringLiteral("/pinda?q=%3Cscript%3E"),
        QStringLiteral(
            "/otherring?song=%3Cscript%3Ealert(%22%E6%99%B4%E5%A4%A9%22)%3C%2Fscript%3E&from=2009"),
    };
    for (const QString& path : paths) {
        const HttpReply page = HttpGet(Url(path));
        EXPECT_EQ(page.status, 200) << path.toStdString();
        EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
        // One of the two policy forms must be present, so scripts stay blocked even where escaping
        // alone would not do it.
        EXPECT_TRUE(page.Header("Content-Security-Policy").contains("script-src") ||
                    page.Header("Content-Security-Policy").contains("default-src 'none'"));
        const QString html = Utf8(page.body);
        EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive)) << path.toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("<img"), Qt::CaseInsensitive)) << path.toStdString();
        // The text was kept and shown escaped, not dropped.
        EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;"))) << path.toStdString();
    }
    const QString ringPage = Utf8(HttpGet(Url(paths[0])).body);
    // Each of ', &, ", < and > gets its entity, and the singer comes before the song, joined by "
    // - ".
    EXPECT_TRUE(ringPage.contains(
        QStringLiteral("O&#39;Neil &amp; &quot;Co&quot;&lt;img src=x onerror=alert(1)&gt; - "
                       "&lt;script&gt;alert(&quot;晴天&quot;)&lt;/script&gt;")));
}

TEST_P(RingServiceTest, RingsFromTheSameSong) {
    ASSERT_TRUE(Start({QStringLiteral("--no-seed")}));
    const QByteArray mp3 = Mp3();
    const QString one = Utf8(Upload(mp3, QStringLiteral("晴天"), QStringLiteral("周杰伦")).body);
    // The same title with no singer, and a different title by the same singer.
    const QString two = Utf8(Upload(mp3, QStringLiteral("晴天"), QString()).body);
    const QString other = Utf8(Upload(mp3, QStringLiteral("稻香"), QStringLiteral("周杰伦")).body);
    // The program's "OtherRing" template: the file name in GBK, percent-encoded, spaces as '+'.
    // GBK of "周杰伦 - 晴天": D6DC BDDC C2D7 20 2D 20 C7E7 CCEC.
    const HttpReply page =
        HttpGet(Url(QStringLiteral("/otherring?enc=gbk&song=%D6%DC%BD%DC%C2%D7+-+%C7%E7%CC%EC&from=2009")));
    EXPECT_EQ(page.status, 200);
    const QString html = Utf8(page.body);
    EXPECT_TRUE(html.contains(QStringLiteral("其他人用《周杰伦 - 晴天》制作的铃声")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"/ring?id=%1\"").arg(one)));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"/ring?id=%1\"").arg(two)));
    EXPECT_FALSE(html.contains(QStringLiteral("href=\"/ring?id=%1\"").arg(other)));
    // Links on our own pages send UTF-8.
    EXPECT_TRUE(Utf8(HttpGet(Url(QStringLiteral("/otherring?song=%E7%A8%BB%E9%A6%99"))).body)
                    .contains(QStringLiteral("href=\"/ring?id=%1\"").arg(other)));
}

TEST_P(RingServiceTest, BrowseAndSearch) {
    ASSERT_TRUE(Start());
    // The search finds the one seed ring whose title holds the term.
    const QString found = Utf8(HttpGet(Url(QStringLiteral("/pinda?q=%E5%B0%8F%E6%98%9F"))).body); // 小星
    EXPECT_TRUE(found.contains(QStringLiteral("“小星”的搜索结果（1）")));
    EXPECT_TRUE(found.contains(QStringLiteral("儿歌 - 小星星")));
    // Wildcards are searched for, not obeyed.
    EXPECT_TRUE(Utf8(HttpGet(Url(QStringLiteral("/pinda?q=%25"))).body).contains(QStringLiteral("（0）")));
    EXPECT_TRUE(Utf8(HttpGet(Url(QStringLiteral("/pinda?q=_"))).body).contains(QStringLiteral("（0）")));
    // Singers too, and a page past the end shows the last one.
    EXPECT_TRUE(Utf8(HttpGet(Url(QStringLiteral("/pinda?q=%E8%B4%9D%E5%A4%9A%E8%8A%AC&page=9"))).body)
                    .contains(QStringLiteral("贝多芬 - 欢乐颂")));
    // The help page is served from the service under the path the program opens.
    const HttpReply help = HttpGet(Url(QStringLiteral("/tonehall/help/index.html")));
    EXPECT_EQ(help.status, 200);
    EXPECT_TRUE(Utf8(help.body).contains(QStringLiteral("铃声制作帮助")));
    // The buttons as the main window captions them, the four formats, the QR code of the result page,
    // and the keyboard's section.
    for (const QString& text :
         {QStringLiteral("“添加歌曲”"), QStringLiteral("“播放歌曲”"), QStringLiteral("“设置起点”"),
          QStringLiteral("“设置终点”"), QStringLiteral("“试听铃声”"), QStringLiteral("“推荐片段”"),
          QStringLiteral("“保存铃声”"), QStringLiteral("“标准响度”"), QStringLiteral("“保存并发送到手机”"),
          QStringLiteral("“保存到个人空间”"), QStringLiteral("<b>M4R</b>"), QStringLiteral("<b>OGG</b>"),
          QStringLiteral("<b>二维码</b>"), QStringLiteral("<h2>键盘</h2>"),
          QStringLiteral("<th>Ctrl+Shift+S</th>")})
        EXPECT_TRUE(Utf8(help.body).contains(text)) << text.toStdString();
    // Captions the window no longer uses must not appear in the help.
    for (const QString& stale :
         {QStringLiteral("“打开”"), QStringLiteral("“试听”"), QStringLiteral("发到您输入的手机号码")})
        EXPECT_FALSE(Utf8(help.body).contains(stale)) << stale.toStdString();
    const HttpReply error = HttpGet(Url(QStringLiteral("/apperror.html")));
    EXPECT_EQ(error.status, 200);
    EXPECT_TRUE(Utf8(error.body).contains(QStringLiteral("出错啦")));
    // The stylesheet is served with its own text/css type.
    const HttpReply css = HttpGet(Url(QStringLiteral("/static/site.css")));
    EXPECT_EQ(css.Header("Content-Type"), "text/css; charset=utf-8");
    // A viewer (or an embedding program with a dark skin) that asks for dark pages gets them.
    EXPECT_TRUE(css.body.contains("@media (prefers-color-scheme:dark){:root{"));
    EXPECT_TRUE(
        Utf8(help.body).contains(QStringLiteral("<meta name=\"color-scheme\" content=\"light dark\">")));
}

TEST_P(RingServiceTest, TakesM4rAndOggRingsAndServesThemWithTheirTypes) {
    ASSERT_TRUE(Start({QStringLiteral("--no-seed")}));
    const struct {
        const char* file;
        QStringList args;
        QByteArray type;
        QByteArray extension;
    } cases[] = {
        {"ring.m4r", {"-c:a", "aac", "-b:a", "96k", "-f", "ipod"}, "audio/mp4", ".m4r"},
        {"ring.ogg", {"-c:a", "libvorbis", "-q:a", "3"}, "audio/ogg", ".ogg"},
    };
    // Each format is encoded, uploaded, downloaded whole, read in part and shown on its page.
    for (const auto& c : cases) {
        const QByteArray bytes = MakeAudio(dir_.path(), QString::fromLatin1(c.file), 2.0, c.args);
        ASSERT_FALSE(bytes.isEmpty()) << c.file;
        const HttpReply up = Upload(bytes, QStringLiteral("晴天"), QStringLiteral("周杰伦"));
        ASSERT_EQ(up.status, 200) << c.file << ": " << up.body.constData();
        const HttpReply down = HttpGet(Url(QStringLiteral("/ring/%1/download").arg(Utf8(up.body))));
        EXPECT_EQ(down.status, 200) << c.file;
        EXPECT_EQ(down.body, bytes) << c.file;
        EXPECT_EQ(down.Header("Content-Type"), c.type) << c.file;
        // Besides filename*, a quoted name made of "ring", the id and the extension is given; for
        // id 7 and OGG, that is ring7.ogg.
        EXPECT_TRUE(down.Header("Content-Disposition").contains("ring" + up.body + c.extension + '"'))
            << down.Header("Content-Disposition").constData();
        // Range 0-99 covers the first 100 bytes.
        EXPECT_EQ(HttpGet(Url(QStringLiteral("/ring/%1/audio").arg(Utf8(up.body))), "0-99").body,
                  bytes.left(100));
        const QString page = Utf8(HttpGet(Url(QStringLiteral("/ring?id=%1").arg(Utf8(up.body)))).body);
        // The page shows the extension in capitals as the kind, for example M4R or OGG.
        EXPECT_TRUE(page.contains(QString::fromLatin1(c.extension.mid(1).toUpper()))) << c.file;
    }
}

TEST_P(RingServiceTest, KeptAliveConnectionTakesManyUploads) {
    ASSERT_TRUE(Start({QStringLiteral("--no-seed")}));
    // 62 seconds at 128 kbps is about 992,000 bytes, about 969 KiB, above the 950 KiB checked
    // below.
    const QByteArray ring = Mp3(62.0, 128); // about 1 MB, as large as the program sends
    ASSERT_GT(ring.size(), 950 * 1024);
    HttpSession session;
    // The bytes are the same each time, but each title is new, so each post makes a new ring.
    for (int i = 0; i < 5; ++i) {
        const HttpReply reply = session.PostUpload(Url(QStringLiteral("/upload")),
                                                   {{"VornID", "0"},
                                                    {"IsSpace", "1"},
                                                    {"HashName", Md5Hex(ring)},
                                                    {"Song", "song " + QByteArray::number(i)},
                                                    {"Singer", ""},
                                                    {"SongTime", "62"},
                                                    {"SongSize", "1000"},
                                                    {"SongTone", "128"},
                                                    {"UserIP", kLocalIp}},
                                                   ring, "ring.mp3");
        EXPECT_EQ(reply.status, 200) << i << ": " << reply.body.constData() << reply.error.toStdString();
        // One connection for all five.
        if (i > 0) {
            // The first post opens the connection; the others must reuse it.
            EXPECT_EQ(reply.newConnections, 0) << i;
        }
    }
    // Five uploads, five lines in the list.
    EXPECT_EQ(session.Get(Url(QStringLiteral("/rings/recommended.txt"))).body.count("\r\n"), 5);
}

// A chunked body carries no length up front: it is refused at the chunk that passes the limit.
TEST_P(RingServiceTest, ChunkedBodyIsRefusedAtTheLimit) {
    ASSERT_TRUE(
        Start({QStringLiteral("--no-seed"), QStringLiteral("--max-ring-bytes"), QStringLiteral("100000")}));
    // 100000 + 65536 = 165536 bytes.
    const qint64 limit = 100000 + 64 * 1024; // the ring and room for the text fields
    RawConnection connection(service_.Port());
    ASSERT_TRUE(connection.IsOpen());
    ASSERT_TRUE(
        connection.Send("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                        "boundary=zz\r\nTransfer-Encoding: chunked\r\n\r\n"));
    // 16 KiB chunks, whose size line is 4000 in hex.
    const QByteArray chunk(16 * 1024, 'x');
    qint64 sent = 0;
    QByteArray answer;
    bool closed = false;
    // Each chunk is given time to be read before the next: what was sent when the answer came is
    // what the service had to take in.
    while (sent < 20 * limit && answer.isEmpty() && !closed) {
        // Chunk framing is the size in hex, CR LF, the data, and CR LF.
        if (!connection.Send(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n")) break;
        sent += chunk.size();
        // Only 20 ms is waited while still under the limit; once past it, three seconds are given
        // for the 413 to arrive.
        answer = connection.Receive(sent > limit ? 3000 : 20, &closed);
    }
    answer += connection.Receive(2000, &closed);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(200).constData();
    // Refused at the first chunk past the limit: 165536 / 16384 is just over 10, so the eleventh
    // chunk, at 180224 bytes sent, must bring the answer.
    EXPECT_LE(sent, limit + chunk.size());
    EXPECT_GT(sent, limit);
    // A chunk that declares more than the limit is refused before any of its data.
    RawConnection second(service_.Port());
    // Only the size line is sent, for limit + 1 bytes, so a 413 here must come from the declared
    // size alone.
    ASSERT_TRUE(second.Send("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" +
                            QByteArray::number(limit + 1, 16) + "\r\n"));
    EXPECT_TRUE(second.Receive(5000, &closed).startsWith("HTTP/1.1 413"));
    // The service carries on.
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/rings/recommended.txt"))).status, 200);
}

TEST_P(RingServiceTest, TricklingClientIsDropped) {
    ASSERT_TRUE(
        Start({QStringLiteral("--no-seed"), QStringLiteral("--request-timeout"), QStringLiteral("2")}));
    // The header promises 1000 bytes of body.
    const QByteArray request =
        "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
        "boundary=zz\r\nContent-Length: 1000\r\n\r\n";
    const struct {
        const char* name;
        QByteArray head; // sent at once, then one byte a second
    } cases[] = {{"header", QByteArray()}, {"body", request}};
    for (const auto& c : cases) {
        RawConnection connection(service_.Port());
        ASSERT_TRUE(connection.IsOpen());
        ASSERT_TRUE(connection.Send(c.head));
        QElapsedTimer clock;
        clock.start();
        QByteArray answer;
        bool closed = false;
        const QByteArray trickle = c.head.isEmpty() ? request : QByteArray(1000, 'x');
        // Stops once the service closes, or at 15 seconds so a hung service cannot hold the test.
        for (qsizetype i = 0; i < trickle.size() && !closed && clock.elapsed() < 15000; ++i) {
            if (!connection.Send(trickle.mid(i, 1))) break;
            answer += connection.Receive(1000, &closed);
        }
        answer += connection.Receive(3000, &closed);
        EXPECT_TRUE(closed) << c.name;
        // With --request-timeout 2, the close must come well inside 10 seconds of the first byte.
        EXPECT_LT(clock.elapsed(), 10000) << c.name;
        // The slow client is told 408 before being cut off.
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 408")) << c.name << ": " << answer.constData();
    }
    // A connection left idle is closed too, and the service still answers others.
    RawConnection idle(service_.Port());
    bool closed = false;
    // Nothing is sent at all, and the service must still close the connection within five seconds.
    idle.Receive(5000, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/rings/recommended.txt"))).status, 200);
}

TEST_P(RingServiceTest, UploadRateIsLimitedPerClient) {
    ASSERT_TRUE(Start({QStringLiteral("--no-seed"), QStringLiteral("--upload-rate"), QStringLiteral("3"),
                       QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")}));
    const QByteArray ring = Mp3(1.0, 32);
    const auto upload = [&](int i, const QByteArray& forwardedFor = {}) {
        QList<QByteArray> headers;
        if (!forwardedFor.isEmpty()) headers.append("X-Forwarded-For: " + forwardedFor);
        return PostUpload(Url(QStringLiteral("/upload")),
                          {{"VornID", "0"},
                           {"IsSpace", "1"},
                           {"HashName", Md5Hex(ring)},
                           {"Song", "song " + QByteArray::number(i)},
                           {"Singer", ""},
                           {"SongTime", "1"},
                           {"SongSize", "1"},
                           {"SongTone", "32"},
                           {"UserIP", kLocalIp}},
                          ring, "ring.mp3", headers);
    };
    // Three uploads from the direct client use up its allowance of three.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(upload(i).status, 200) << i;
    const HttpReply refused = upload(3);
    EXPECT_EQ(refused.status, 429);
    // Retry-After is a whole number of seconds from 1 to 60.
    const int retryAfter = refused.Header("Retry-After").toInt();
    EXPECT_GE(retryAfter, 1);
    EXPECT_LE(retryAfter, 60);
    // Another client behind the trusted balancer has its own count; what a client writes before the
    // balancer's own entry is not believed.
    EXPECT_EQ(upload(4, "198.51.100.7").status, 200);
    // The entry before the balancer's own is not believed, so this upload counts against the last
    // address and opens a separate count for it.
    EXPECT_EQ(upload(5, "127.0.0.1, 198.51.100.8").status, 200);
    EXPECT_EQ(upload(6, "198.51.100.7").status, 200);
    EXPECT_EQ(upload(7, "198.51.100.7").status, 200);
    EXPECT_EQ(upload(8, "198.51.100.7").status, 429);
    // Without the header, the count is still the direct client's, already spent.
    EXPECT_EQ(upload(9).status, 429);
    // Reading is never limited.
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/rings/recommended.txt"))).body.count("\r\n"), 7);
}

// Parts that overlapped each other once made a 260 KB body cost gigabytes.
TEST_P(RingServiceTest, OverlappingFormPartsCostNoMemory) {
    ASSERT_TRUE(Start({QStringLiteral("--no-seed")}));
    // One request before the baseline, so the memory that serving any request needs is already in
    // the peak.
    ASSERT_EQ(HttpGet(Url(QStringLiteral("/rings/recommended.txt"))).status, 200);
    const qint64 before = service_.PeakMemoryKiB();
    ASSERT_GT(before, 0);
    QByteArray body = "--B";
    // 37000 repetitions of seven bytes plus five more give 259005 bytes. Each repetition makes a
    // part with no headers, which cannot overlap another part.
    for (int i = 0; i < 37000; ++i)
        body += "\r\n\r\n--B";
    body += "--";
    ASSERT_GT(body.size(), 250 * 1024);
    const HttpReply reply = PostRaw(Url(QStringLiteral("/upload")), "multipart/form-data; boundary=B", body);
    // The first part has no headers, so the form is refused with 400.
    EXPECT_EQ(reply.status, 400) << reply.error.toStdString();
    const qint64 after = service_.PeakMemoryKiB();
    // Peak memory may grow by under 100 MiB in all.
    EXPECT_LT(after - before, 100 * 1024) << before << " KiB before, " << after << " KiB after";
}

INSTANTIATE_TEST_SUITE_P(Storage, RingServiceTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             // Names the instances SQLite and PostgreSQL.
                             return std::string(info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL");
                         });

// Ring files an instance kept in its folder (before they moved into the database) are brought in
// when it first starts on PostgreSQL, and served from there by any instance.
TEST(RingServicePostgres, ImportsTheRingFolderIntoTheDatabase) {
    QString why;
    bool missing = false;
    auto cluster = PgCluster::Start(&why, &missing);
    if (!cluster && missing) GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(cluster) << why.toStdString();
    const QString database = cluster->NewDatabase(QStringLiteral("vt_import"));
    ASSERT_FALSE(database.isEmpty());
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/old");
    const QByteArray ring = MakeAudio(dir.path(), QStringLiteral("old.mp3"), 1.0, {"-c:a", "libmp3lame"});
    const QByteArray md5 = Md5Hex(ring);
    {
        // The first start makes the schema, and the process stops when the block ends.
        ServiceProcess first;
        ASSERT_TRUE(
            first.Start(data, {QStringLiteral("--database"), database, QStringLiteral("--no-seed")}, &why))
            << why.toStdString();
    }
    // What the earlier instance left: a row in the database, the file in DIR/rings/<2>/<md5>.
    bool ok = false;
    // A ring row written directly, as an instance keeping its bytes on disk would have left it.
    cluster->Psql(
        QStringLiteral("vt_import"),
        QStringLiteral("INSERT INTO rings (md5, kind, size, song, singer, seconds, tone, vorn_id, user_ip, "
                       "remote_ip, machine, is_space, uploaded_at) VALUES ('%1', 'mp3', %2, '旧铃声', '', 1, "
                       "64, '0', '', '127.0.0.1', 'old', 1, 1700000000)")
            .arg(QString::fromLatin1(md5))
            .arg(ring.size()),
        &ok);
    ASSERT_TRUE(ok);
    // The file goes to rings/<first two hex digits>/<md5> under that instance's data folder.
    const QString folder = data + QStringLiteral("/rings/") + QString::fromLatin1(md5.left(2));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + u'/' + QString::fromLatin1(md5));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ring);
    file.close();

    // upgraded starts on the folder that holds the file; other starts on an empty folder and can
    // only serve the ring from the database.
    ServiceProcess upgraded, other;
    ASSERT_TRUE(
        upgraded.Start(data, {QStringLiteral("--database"), database, QStringLiteral("--no-seed")}, &why))
        << why.toStdString();
    ASSERT_TRUE(other.Start(dir.path() + QStringLiteral("/empty"),
                            {QStringLiteral("--database"), database, QStringLiteral("--no-seed")}, &why))
        << why.toStdString();
    // md5() of the bytes PostgreSQL now holds must equal the digest the file was kept under.
    EXPECT_EQ(cluster->Psql(QStringLiteral("vt_import"),
                            QStringLiteral("SELECT md5(bytes) FROM ring_bytes WHERE md5 = '%1'")
                                .arg(QString::fromLatin1(md5))),
              QString::fromLatin1(md5));
    // The only row is the inserted one, so the output is its id alone.
    const QString id = cluster->Psql(QStringLiteral("vt_import"), QStringLiteral("SELECT id FROM rings"));
    EXPECT_EQ(HttpGet(other.Url(QStringLiteral("/ring/%1/download").arg(id))).body, ring);
    // Done once: the folder is kept aside under another name.
    EXPECT_FALSE(QDir(data + QStringLiteral("/rings")).exists());
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/rings.imported/") + QString::fromLatin1(md5.left(2)) +
                              u'/' + QString::fromLatin1(md5)));
}

// The database goes away under a running instance and comes back: the instance says it is
// unavailable meanwhile, then serves again on a new connection without being restarted.
TEST(RingServicePostgres, ReconnectsWhenTheDatabaseComesBack) {
    QString why;
    bool missing = false;
    auto cluster = PgCluster::Start(&why, &missing);
    if (!cluster && missing) GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(cluster) << why.toStdString();
    const QString database = cluster->NewDatabase(QStringLiteral("vt_restart"));
    ASSERT_FALSE(database.isEmpty());
    QTemporaryDir dir;
    ServiceProcess service;
    ASSERT_TRUE(
        service.Start(dir.path() + QStringLiteral("/data"), {QStringLiteral("--database"), database}, &why))
        << why.toStdString();
    const QByteArray list = HttpGet(service.Url(QStringLiteral("/rings/recommended.txt"))).body;
    // Six lines are the six seed rings of a first start.
    ASSERT_EQ(list.count("\r\n"), 6);

    ASSERT_TRUE(cluster->Stop());
    const HttpReply down = HttpGet(service.Url(QStringLiteral("/rings/recommended.txt")));
    // While the cluster is down, reads answer 503 and ask for a retry after five seconds.
    EXPECT_EQ(down.status, 503) << down.body.constData();
    EXPECT_EQ(down.Header("Retry-After"), "5");
    EXPECT_EQ(HttpGet(service.Url(QStringLiteral("/ring/1/download"))).status, 503);

    // The same instance, not restarted, must serve the same list again.
    ASSERT_TRUE(cluster->Restart(&why)) << why.toStdString();
    EXPECT_EQ(HttpGet(service.Url(QStringLiteral("/rings/recommended.txt"))).body, list);
    const HttpReply seed = HttpGet(service.Url(QStringLiteral("/ring/1/download")));
    EXPECT_EQ(seed.status, 200);
    EXPECT_TRUE(seed.body.startsWith("RIFF"));
    const QByteArray ring = MakeAudio(dir.path(), QStringLiteral("r.mp3"), 1.0, {"-c:a", "libmp3lame"});
    // An empty UserIP and SongTone 0 are still accepted.
    const HttpReply up = PostUpload(service.Url(QStringLiteral("/upload")),
                                    {{"VornID", "0"},
                                     {"IsSpace", "1"},
                                     {"HashName", Md5Hex(ring)},
                                     {"Song", "after"},
                                     {"Singer", ""},
                                     {"SongTime", "1"},
                                     {"SongSize", "1"},
                                     {"SongTone", "0"},
                                     {"UserIP", ""}},
                                    ring, "r.mp3");
    EXPECT_EQ(up.status, 200) << up.body.constData();
    // Stopped a second time: the new connection is re-established just the same.
    ASSERT_TRUE(cluster->Restart(&why)) << why.toStdString();
    EXPECT_EQ(HttpGet(service.Url(QStringLiteral("/ring/%1/download").arg(QString::fromUtf8(up.body)))).body,
              ring);
}

} // namespace
