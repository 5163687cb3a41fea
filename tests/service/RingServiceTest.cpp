// The ring service as the program meets it: a child process on an ephemeral port with a temporary
// data folder, on SQLite and on a throwaway PostgreSQL cluster.
#include "tests/service/ServiceTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vt_test;

namespace {

enum class Backend { Sqlite, Postgres };

const QByteArray kLocalIp = "192.168.1.20";

class RingServiceTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        data_ = dir_.path() + QStringLiteral("/data");
        if (GetParam() == Backend::Postgres) {
            QString why;
            cluster_ = PgCluster::Start(&why);
            if (!cluster_) GTEST_SKIP() << why.toStdString();
            database_ = cluster_->NewDatabase(QStringLiteral("vt_rings"));
            ASSERT_FALSE(database_.isEmpty());
        }
    }

    QStringList BackendArgs() const {
        return database_.isEmpty() ? QStringList() : QStringList{QStringLiteral("--database"), database_};
    }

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
        if (hash.isEmpty()) hash = Md5Hex(bytes);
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
        return MakeAudio(dir_.path(), QStringLiteral("ring%1.mp3").arg(++files_), seconds,
                         {"-c:a", "libmp3lame", "-b:a", QStringLiteral("%1k").arg(kbps)});
    }

    QStringList StoredFiles() const {
        QStringList files;
        QDirIterator it(data_ + QStringLiteral("/rings"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        return files;
    }

    QTemporaryDir dir_;
    QString data_;
    std::unique_ptr<PgCluster> cluster_;
    QString database_;
    ServiceProcess service_;
    int files_ = 0;
};

QString Utf8(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

TEST_P(RingServiceTest, UploadRoundTrip) {
    ASSERT_TRUE(Start({QStringLiteral("--no-seed")}));
    const QByteArray mp3 = Mp3();
    ASSERT_FALSE(mp3.isEmpty());
    const QByteArray md5 = Md5Hex(mp3);

    const HttpReply reply = Upload(mp3, QStringLiteral("晴天"), QStringLiteral("周杰伦"));
    ASSERT_EQ(reply.status, 200) << reply.body.constData();
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+$")).match(Utf8(reply.body)).hasMatch())
        << reply.body.constData();
    const QString id = Utf8(reply.body);

    // Kept once, under its MD5, byte for byte.
    QFile stored(data_ + QStringLiteral("/rings/") + QString::fromLatin1(md5.left(2)) + u'/' +
                 QString::fromLatin1(md5));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), mp3);

    const HttpReply download = HttpGet(Url(QStringLiteral("/ring/%1/download").arg(id)));
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, mp3);
    EXPECT_EQ(download.Header("Content-Type"), "audio/mpeg");
    EXPECT_TRUE(
        download.Header("Content-Disposition")
            .contains("filename*=UTF-8''" + QUrl::toPercentEncoding(QStringLiteral("周杰伦 - 晴天.mp3"))))
        << download.Header("Content-Disposition").constData();

    // What an audio element asks for when it seeks.
    const HttpReply part = HttpGet(Url(QStringLiteral("/ring/%1/audio").arg(id)), "10-19");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, mp3.mid(10, 10));
    EXPECT_EQ(part.Header("Content-Range"), "bytes 10-19/" + QByteArray::number(mp3.size()));
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/ring/%1/audio").arg(id)), "999999-").status, 416);

    // The "HotSell" page as the list's template fills it: id, caption, "0", list section.
    const HttpReply page = HttpGet(
        Url(QStringLiteral("/ring?id=%1&t=%2&m=0&p=1")
                .arg(id, QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("周杰伦 - 晴天"))))));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(Utf8(page.body).contains(QStringLiteral("<h1>周杰伦 - 晴天</h1>")));
    EXPECT_TRUE(Utf8(page.body).contains(QStringLiteral("<dd>0:02</dd>")));        // SongTime
    EXPECT_TRUE(Utf8(page.body).contains(QStringLiteral("<dd>MP3 64 kbps</dd>"))); // SongTone
    EXPECT_TRUE(Utf8(page.body).contains(
        QStringLiteral("<audio controls preload=\"metadata\" src=\"/ring/%1/audio\"").arg(id)));
    EXPECT_TRUE(Utf8(page.body).contains(QStringLiteral("href=\"/ring/%1/download\"").arg(id)));

    // "ToPhone": on its way to the number, with a download link and a QR code of it.
    const HttpReply phone =
        HttpGet(Url(QStringLiteral("/tophone?ring=%1&phone=13800138000&from=2009").arg(id)));
    EXPECT_EQ(phone.status, 200);
    const QString downloadUrl = Url(QStringLiteral("/ring/%1/download").arg(id));
    EXPECT_TRUE(Utf8(phone.body).contains(QStringLiteral("正在发往 13800138000")));
    EXPECT_TRUE(Utf8(phone.body).contains(QStringLiteral("href=\"%1\"").arg(downloadUrl)));
    EXPECT_TRUE(Utf8(phone.body).contains(QStringLiteral("<svg class=\"qr\"")));
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/tophone?ring=%1&phone=abc&from=2009").arg(id))).status, 400);

    // "ToPerson": the rings this machine uploaded, this one marked.
    const QByteArray wav = MakeAudio(dir_.path(), QStringLiteral("w.wav"), 1.0, {"-c:a", "pcm_s16le"});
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
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/ring/%1/download").arg(Utf8(second.body)))).Header("Content-Type"),
              "audio/wav");

    // The same bytes again: a new ring, still one file.
    const HttpReply again = Upload(mp3, QStringLiteral("晴天"), QStringLiteral("周杰伦"));
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(StoredFiles().size(), 2);
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/ring?id=999"))).status, 404);

    // Above 1 MB curl asks before it sends the body; the service answers at once rather than letting it wait.
    const QByteArray large = Mp3(60.0, 320);
    ASSERT_GT(large.size(), 1024 * 1024);
    const HttpReply big = Upload(large, QStringLiteral("大文件"), QString());
    EXPECT_EQ(big.status, 200);
    EXPECT_TRUE(big.headers.contains("HTTP/1.1 100 Continue")) << big.headers.constData();
}

TEST_P(RingServiceTest, RefusesBadUploadsAndKeepsNothing) {
    ASSERT_TRUE(
        Start({QStringLiteral("--no-seed"), QStringLiteral("--max-ring-bytes"), QStringLiteral("30000")}));
    const QByteArray small = Mp3(1.0, 32);
    const QByteArray big = Mp3(5.0, 128);
    ASSERT_FALSE(small.isEmpty());
    ASSERT_GT(big.size(), 30000);
    const QByteArray text = "this is not a ring\n";
    QByteArray noise(8000, '\0');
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
    EXPECT_TRUE(missing.body.contains("UserIP"));
    EXPECT_EQ(PostRaw(Url(QStringLiteral("/upload")), "application/x-www-form-urlencoded", "Song=x").status,
              400);
    EXPECT_EQ(
        PostRaw(Url(QStringLiteral("/upload")), "multipart/form-data; boundary=zz", "--zz\r\nbroken").status,
        400);

    // Far over the limit: refused before the body is taken in, and the service carries on.
    const HttpReply flood = PostRaw(Url(QStringLiteral("/upload")), "multipart/form-data; boundary=zz",
                                    QByteArray(8 * 1024 * 1024, 'x'));
    EXPECT_TRUE(flood.status == 413 || !flood.error.isEmpty()) << flood.status;
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/rings/recommended.txt"))).status, 200);

    EXPECT_TRUE(HttpGet(Url(QStringLiteral("/rings/recommended.txt"))).body.isEmpty());
    EXPECT_TRUE(StoredFiles().isEmpty()) << StoredFiles().join(u' ').toStdString();
    EXPECT_EQ(Upload(small, QStringLiteral("晴天"), QStringLiteral("周杰伦")).status, 200);
}

TEST_P(RingServiceTest, RecommendedListFormat) {
    ASSERT_TRUE(Start({QStringLiteral("--no-seed")}));
    const QByteArray mp3 = Mp3();
    const QByteArray a = Upload(mp3, QStringLiteral("a;b"), QStringLiteral("\"quoted"), 1, {}, 7).body;
    const QByteArray b = Upload(mp3, QStringLiteral("line\r\nbreak"), QString(), 1, {}, 3).body;
    const QByteArray c = Upload(mp3, QStringLiteral("普通"), QStringLiteral("歌手"), 0, {}, 12).body;
    for (const QByteArray& id : {c, c, a})
        ASSERT_EQ(HttpGet(Url(QStringLiteral("/ring/%1/download").arg(Utf8(id)))).status, 200);

    // id; song; singer; seconds; section (1 = most downloaded); new. Worked out by hand from the
    // program's reading rules: a field is quoted when it holds a semicolon or starts with a quote.
    const HttpReply list = HttpGet(Url(QStringLiteral("/rings/recommended.txt")));
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(Utf8(list.body), Utf8(c) + QStringLiteral(";普通;歌手;12;1;1\r\n") + Utf8(a) +
                                   QStringLiteral(";\"a;b\";\"\"\"quoted\";7;1;1\r\n") + Utf8(b) +
                                   QStringLiteral(";line  break;;3;1;1\r\n"));
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/rings/recommended.txt?count=1"))).body.count("\r\n"), 1);

    // Past the "new" age the flag is 0.
    service_.Stop();
    ASSERT_TRUE(Start({QStringLiteral("--no-seed"), QStringLiteral("--new-days"), QStringLiteral("0")}));
    for (const QByteArray& line : HttpGet(Url(QStringLiteral("/rings/recommended.txt"))).body.split('\n'))
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.endsWith(";0\r")) << line.constData();
        }
}

TEST_P(RingServiceTest, SeedsTheFirstStartOnly) {
    ASSERT_TRUE(Start());
    const auto lines = [&] {
        QStringList rows =
            Utf8(HttpGet(Url(QStringLiteral("/rings/recommended.txt"))).body).split(QStringLiteral("\r\n"));
        rows.removeAll(QString());
        return rows;
    };
    const QStringList first = lines();
    ASSERT_EQ(first.size(), 6);
    EXPECT_TRUE(first[0].startsWith(QStringLiteral("1;茉莉花;江苏民歌;"))) << first[0].toStdString();
    for (const QString& row : first)
        EXPECT_EQ(row.split(u';').size(), 6) << row.toStdString();
    // The seed rings are real audio files, served like any upload.
    const HttpReply seed = HttpGet(Url(QStringLiteral("/ring/1/audio")));
    EXPECT_EQ(seed.status, 200);
    EXPECT_TRUE(seed.body.startsWith("RIFF"));

    service_.Stop();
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
        EXPECT_TRUE(page.Header("Content-Security-Policy").contains("script-src") ||
                    page.Header("Content-Security-Policy").contains("default-src 'none'"));
        const QString html = Utf8(page.body);
        EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive)) << path.toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("<img"), Qt::CaseInsensitive)) << path.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;"))) << path.toStdString();
    }
    const QString ringPage = Utf8(HttpGet(Url(paths[0])).body);
    EXPECT_TRUE(ringPage.contains(
        QStringLiteral("O&#39;Neil &amp; &quot;Co&quot;&lt;img src=x onerror=alert(1)&gt; - "
                       "&lt;script&gt;alert(&quot;晴天&quot;)&lt;/script&gt;")));
}

TEST_P(RingServiceTest, RingsFromTheSameSong) {
    ASSERT_TRUE(Start({QStringLiteral("--no-seed")}));
    const QByteArray mp3 = Mp3();
    const QString one = Utf8(Upload(mp3, QStringLiteral("晴天"), QStringLiteral("周杰伦")).body);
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
    const QString found = Utf8(HttpGet(Url(QStringLiteral("/pinda?q=%E5%B0%8F%E6%98%9F"))).body); // 小星
    EXPECT_TRUE(found.contains(QStringLiteral("“小星”的搜索结果（1）")));
    EXPECT_TRUE(found.contains(QStringLiteral("儿歌 - 小星星")));
    // Wildcards are searched for, not obeyed.
    EXPECT_TRUE(Utf8(HttpGet(Url(QStringLiteral("/pinda?q=%25"))).body).contains(QStringLiteral("（0）")));
    EXPECT_TRUE(Utf8(HttpGet(Url(QStringLiteral("/pinda?q=_"))).body).contains(QStringLiteral("（0）")));
    // Singers too, and a page past the end shows the last one.
    EXPECT_TRUE(Utf8(HttpGet(Url(QStringLiteral("/pinda?q=%E8%B4%9D%E5%A4%9A%E8%8A%AC&page=9"))).body)
                    .contains(QStringLiteral("贝多芬 - 欢乐颂")));
    const HttpReply help = HttpGet(Url(QStringLiteral("/tonehall/help/index.html")));
    EXPECT_EQ(help.status, 200);
    EXPECT_TRUE(Utf8(help.body).contains(QStringLiteral("铃声制作帮助")));
    const HttpReply error = HttpGet(Url(QStringLiteral("/apperror.html")));
    EXPECT_EQ(error.status, 200);
    EXPECT_TRUE(Utf8(error.body).contains(QStringLiteral("出错啦")));
    EXPECT_EQ(HttpGet(Url(QStringLiteral("/static/site.css"))).Header("Content-Type"),
              "text/css; charset=utf-8");
}

INSTANTIATE_TEST_SUITE_P(Storage, RingServiceTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             return std::string(info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL");
                         });

// Several instances behind a load balancer: one database, one shared ring folder.
TEST(RingServicePostgres, TwoInstancesShareOneDatabase) {
    QString why;
    auto cluster = PgCluster::Start(&why);
    if (!cluster) GTEST_SKIP() << why.toStdString();
    const QString database = cluster->NewDatabase(QStringLiteral("vt_shared"));
    ASSERT_FALSE(database.isEmpty());
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/shared");
    ServiceProcess first, second;
    QString error;
    // The second finds the schema and the seed rings in place and adds neither again.
    ASSERT_TRUE(first.Start(data, {QStringLiteral("--database"), database}, &error)) << error.toStdString();
    ASSERT_TRUE(second.Start(data, {QStringLiteral("--database"), database}, &error)) << error.toStdString();
    const QByteArray listFirst = HttpGet(first.Url(QStringLiteral("/rings/recommended.txt"))).body;
    EXPECT_EQ(listFirst.count("\r\n"), 6);

    const QByteArray wav = MakeAudio(dir.path(), QStringLiteral("w.wav"), 1.0, {"-c:a", "pcm_s16le"});
    const HttpReply up = PostUpload(first.Url(QStringLiteral("/upload")),
                                    {{"VornID", "0"},
                                     {"IsSpace", "1"},
                                     {"HashName", Md5Hex(wav)},
                                     {"Song", "晴天"},
                                     {"Singer", "周杰伦"},
                                     {"SongTime", "1"},
                                     {"SongSize", "1"},
                                     {"SongTone", "0"},
                                     {"UserIP", ""}},
                                    wav, "w.wav");
    ASSERT_EQ(up.status, 200);
    const HttpReply fromSecond =
        HttpGet(second.Url(QStringLiteral("/ring/%1/download").arg(QString::fromUtf8(up.body))));
    EXPECT_EQ(fromSecond.status, 200);
    EXPECT_EQ(fromSecond.body, wav);
    EXPECT_TRUE(HttpGet(second.Url(QStringLiteral("/rings/recommended.txt")))
                    .body.contains(up.body + ";晴天;周杰伦;"));
}

} // namespace
