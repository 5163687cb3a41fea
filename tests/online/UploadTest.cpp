/*
 * Exercises the ring upload worker TUpLoadThr, and the MD5Bytes, MD5File and UrlEncode helpers,
 * against a local TestHttpServer. Each Upload test writes its files into a temporary folder: an
 * optionv5.ini whose [Klingmo] UpLoad key holds the server address, and a ring file. It then
 * builds a worker with Make, which points ProgramFolder at that folder, and drives it with
 * RunToEnd until Finished. The worker's OnProgress, OnDone and OnFail callbacks record into the
 * fixture's shared Notices, which loop-based tests reset between cases. The requests the server
 * recorded are then parsed as multipart form data and compared part by part.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "online/ZTMD5.h"
#include "online/ufrmSendToMobile.h"
#include "platform/MainThread.h"
#include "tests/online/TestHttpServer.h"
#include "tests/support/TestApp.h"

using vt_test::HttpReply;
using vt_test::HttpRequest;
using vt_test::TestHttpServer;

namespace {

// md5sum's own digest, to check ours against.
QByteArray Md5Sum(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("md5sum"), {path});
    // Waits at most ten seconds. If md5sum is missing or hangs, the output is empty and the digest
    // comparisons fail, so the test does not hang.
    p.waitForFinished(10000);
    // md5sum prints 32 hex digits followed by the file name, so left(32) keeps only the digest.
    return p.readAllStandardOutput().left(32);
}

// Holds everything the worker reported through its callbacks: each progress share in arrival
// order, plus counts of done and fail notices. The tests expect a finished run to give exactly one
// of the two counts.
struct Notices {
    QList<double> shares;
    int done = 0;
    int fail = 0;
};

class Upload : public ::testing::Test {
protected:
    // gtest makes a fresh fixture for each test, so each test gets its own QTemporaryDir, and
    // settings or rings from one test never reach another.
    void SetUp() override {
        vt_test::GuiApp(); // one application object for the whole binary, and the windows need widgets
        ASSERT_TRUE(dir.isValid());
        // Ends in a slash because WriteSettings, WriteRing and Make join names to folder by plain
        // concatenation.
        folder = dir.path() + QLatin1Char('/');
    }

    // Writes the settings the worker reads from ProgramFolder, with CRLF line ends. An empty
    // upload argument leaves the UpLoad key with no address, which the no-address case relies on.
    void WriteSettings(const QByteArray& upload) {
        QFile f(folder + QStringLiteral("optionv5.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Klingmo]\r\nUpLoad=" + upload + "\r\n");
    }

    // Uses EXPECT_TRUE because gtest allows ASSERT_* only in functions returning void. If the open
    // fails, the path is still returned and the test carries on to a later failure.
    QString WriteRing(const QString& name, const QByteArray& bytes) {
        const QString path = folder + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Builds a worker with fixed song fields; only the singer and the IsSpace flag vary. The phone
    // number handed in here must not appear in the request body.
    std::unique_ptr<TUpLoadThr> Make(const QString& file, const QString& singer = QStringLiteral(u"周杰伦"),
                                     int isSpace = 0) {
        auto up = std::make_unique<TUpLoadThr>(QStringLiteral("0"), QStringLiteral(u"稻香"), singer,
                                               QStringLiteral("30"), QStringLiteral("12"),
                                               QStringLiteral("128"), file, QStringLiteral("192.168.1.7"),
                                               QStringLiteral("13912345678"), isSpace);
        // Without this the worker would not read this test's optionv5.ini from the temporary
        // folder.
        up->ProgramFolder = folder;
        // The callbacks capture this, so a worker must not outlive its fixture. Each test holds
        // its worker in a local unique_ptr that is released before the fixture ends.
        up->OnProgress = [this](TUpLoadThr*, double share) { notices.shares.append(share); };
        up->OnDone = [this](TUpLoadThr*) { ++notices.done; };
        up->OnFail = [this](TUpLoadThr*) { ++notices.fail; };
        return up;
    }

    // Starts the worker and polls through platform::WaitRunningHandOffs until Finished or 20
    // seconds pass. The cap turns a hung upload into a failed ASSERT_TRUE instead of a test that
    // never ends.
    void RunToEnd(TUpLoadThr& up) {
        up.Start();
        QElapsedTimer t;
        t.start();
        platform::WaitRunningHandOffs([&] { return up.Finished() || t.elapsed() > 20000; });
        ASSERT_TRUE(up.Finished());
    }

    // Declared before folder and notices and removed with the fixture, which deletes the settings
    // and rings written during the test.
    QTemporaryDir dir;
    QString folder;
    Notices notices;
};

} // namespace

// MD5Bytes returns the digest as lowercase hex text, not as raw bytes. MD5File must return false
// both for a missing file and for an empty path; only its return value is checked.
TEST(MD5, RfcTestVectors) {
    EXPECT_EQ(MD5Bytes(""), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(MD5Bytes("abc"), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(MD5Bytes("message digest"), QByteArray("f96b697d7cb7938d525a2f31aaf161d0"));
    QByteArray d;
    EXPECT_FALSE(MD5File(QStringLiteral("/nonexistent/ring.mp3"), d));
    EXPECT_FALSE(MD5File(QString(), d));
}

// A 300000-byte ring with a non-ASCII file name checks three things: the file goes out byte for
// byte, the nine text fields precede the file part in a fixed order, and text is sent as UTF-8.
TEST_F(Upload, SendsTheFieldsInOrderAsUtf8WithTheFile) {
    TestHttpServer server([](const HttpRequest&) { return HttpReply{200, "R-42"}; });
    WriteSettings(server.Url("/ring/upload"));
    QByteArray bytes;
    // The char cast wraps i * 7 + i / 251, giving a spread of byte values including zero (at i =
    // 0). Any zero-terminated or text-mode handling of the file would therefore show as a data
    // mismatch.
    for (int i = 0; i < 300000; ++i)
        bytes += static_cast<char>(i * 7 + i / 251);
    const QString ring = WriteRing(QStringLiteral(u"稻香 ring.mp3"), bytes);
    auto up = Make(ring);
    RunToEnd(*up);

    EXPECT_EQ(notices.done, 1);
    EXPECT_EQ(notices.fail, 0);
    EXPECT_FALSE(up->Failed);
    EXPECT_EQ(up->Response, QByteArray("R-42"));
    // Comparing with md5sum's digest of the whole file shows the worker hashes every byte.
    EXPECT_EQ(up->HashName, Md5Sum(ring));
    // SongSize is the file's byte count written as decimal text.
    EXPECT_EQ(up->SongSize, QStringLiteral("300000"));

    const QList<HttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1);
    const HttpRequest& r = requests[0];
    EXPECT_EQ(r.method, QByteArray("POST"));
    EXPECT_EQ(r.path, QByteArray("/ring/upload"));
    const QByteArray type = r.Header("Content-Type");
    EXPECT_TRUE(type.startsWith("multipart/form-data")) << type.constData();
    const QList<vt_test::FormPart> parts = vt_test::ParseMultipart(type, r.body);
    const QList<QPair<QByteArray, QByteArray>> want{
        {"VornID", "0"},
        {"IsSpace", "0"},
        {"HashName", Md5Sum(ring)},
        {"Song", "\xE7\xA8\xBB\xE9\xA6\x99"},               // 稻香 in UTF-8
        {"Singer", "\xE5\x91\xA8\xE6\x9D\xB0\xE4\xBC\xA6"}, // 周杰伦
        {"SongTime", "30"},
        {"SongSize", "300000"},
        {"SongTone", "128"},
        {"UserIP", "192.168.1.7"},
    };
    // The text fields plus one: the file part, which is checked separately as the last part.
    ASSERT_EQ(parts.size(), want.size() + 1);
    for (int i = 0; i < want.size(); ++i) {
        EXPECT_EQ(parts[i].name, want[i].first);
        EXPECT_EQ(parts[i].data, want[i].second) << want[i].first.constData();
        EXPECT_FALSE(parts[i].hasFileName);
    }
    const vt_test::FormPart& file = parts.last();
    EXPECT_EQ(file.name, QByteArray("img"));
    EXPECT_EQ(file.fileName, ring.toUtf8()); // the full path as handed in
    EXPECT_EQ(file.contentType, QByteArray("audio/mpeg"));
    EXPECT_EQ(file.data, bytes);
    // Searching the raw body, not just the parsed parts, covers every header and boundary as well.
    EXPECT_FALSE(r.body.contains("13912345678")); // the phone number is never sent

    // The share climbs to 1 while the form goes out, then again while the reply comes in.
    ASSERT_FALSE(notices.shares.isEmpty());
    // Only the presence of 1.0 and the range are checked, not steady growth, because the share
    // starts over for the reply.
    EXPECT_TRUE(notices.shares.contains(1.0));
    for (double s : notices.shares) {
        EXPECT_GE(s, 0.0);
        EXPECT_LE(s, 1.0);
    }
}

// Even with a zero-byte ring, an empty singer and IsSpace 1, all ten parts go out: IsSpace is "1",
// Singer is empty and SongSize is "0". An empty reply body still counts as done, and HashName
// equals the digest the MD5 test expects for "".
TEST_F(Upload, EmptyRingEmptySingerAndEmptyReply) {
    TestHttpServer server([](const HttpRequest&) { return HttpReply{200, ""}; });
    WriteSettings(server.Url("/up"));
    const QString ring = WriteRing(QStringLiteral("empty.wav"), QByteArray());
    auto up = Make(ring, QString(), 1);
    RunToEnd(*up);
    EXPECT_EQ(notices.done, 1);
    EXPECT_TRUE(up->Response.isEmpty());
    EXPECT_EQ(up->HashName, QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    ASSERT_EQ(server.RequestCount(), 1);
    const HttpRequest r = server.Requests()[0];
    const auto parts = vt_test::ParseMultipart(r.Header("Content-Type"), r.body);
    ASSERT_EQ(parts.size(), 10);
    EXPECT_EQ(parts[1].data, QByteArray("1"));
    EXPECT_EQ(parts[4].name, QByteArray("Singer"));
    EXPECT_TRUE(parts[4].data.isEmpty());
    EXPECT_EQ(parts[6].data, QByteArray("0"));
    // The file part's content type follows the ring's .wav extension, where an .mp3 ring gives
    // audio/mpeg.
    EXPECT_EQ(parts[9].contentType, QByteArray("audio/wav"));
    EXPECT_TRUE(parts[9].data.isEmpty());
}

// Makes a reply that closes the connection instead of answering. It is a helper because
// dropConnection is set after construction, which the brace lists in the case table cannot do.
HttpReply Dropped() {
    HttpReply r;
    r.dropConnection = true;
    return r;
}

// Server errors, a dropped connection and a redirect pointing back at itself must each end in
// exactly one OnFail, no OnDone, and Failed set.
TEST_F(Upload, FailuresGiveOnFailOnly) {
    const struct {
        const char* what;
        HttpReply reply;
    } cases[] = {
        {"500", {500, "oops"}},
        {"404", {404, "missing"}},
        {"dropped", Dropped()},
        {"redirect loop", {302, "", "Location: /up\r\n"}},
    };
    // The ring is written once, outside the loop, and reused by every case.
    const QString ring = WriteRing(QStringLiteral("r.mp3"), QByteArray(5000, 'a'));
    for (const auto& c : cases) {
        notices = {};
        // The handler captures c by reference. This holds because the server is destroyed at the
        // end of the same iteration, before c changes.
        TestHttpServer server([&](const HttpRequest&) { return c.reply; });
        WriteSettings(server.Url("/up"));
        auto up = Make(ring);
        RunToEnd(*up);
        EXPECT_EQ(notices.fail, 1) << c.what;
        EXPECT_EQ(notices.done, 0) << c.what;
        EXPECT_TRUE(up->Failed) << c.what;
    }
}

// The port comes from a server that is destroyed at the closing brace, giving a local address
// where nothing listens.
TEST_F(Upload, ServiceDownAndForeignSchemesFail) {
    quint16 port = 0;
    {
        TestHttpServer gone;
        port = gone.Port();
    }
    const QString ring = WriteRing(QStringLiteral("r.mp3"), "abc");
    // A refused connection, a file: scheme and text that is no URL at all must each give one
    // OnFail and no OnDone.
    for (const QByteArray& address : {"http://127.0.0.1:" + QByteArray::number(port) + "/up",
                                      QByteArray("file:///etc/passwd"), QByteArray("not an address")}) {
        notices = {};
        WriteSettings(address);
        auto up = Make(ring);
        RunToEnd(*up);
        EXPECT_EQ(notices.fail, 1) << address.constData();
        EXPECT_EQ(notices.done, 0) << address.constData();
    }
}

// A missing ring fails before any hashing, so HashName stays empty. An empty address fails too. A
// server count of zero shows neither worker sent anything.
TEST_F(Upload, NothingIsSentWithoutAFileOrAnAddress) {
    TestHttpServer server;
    WriteSettings(server.Url("/up"));
    auto missing = Make(folder + QStringLiteral("gone.mp3"));
    RunToEnd(*missing);
    EXPECT_EQ(notices.fail, 1);
    EXPECT_TRUE(missing->HashName.isEmpty());

    WriteSettings("");
    auto noAddress = Make(WriteRing(QStringLiteral("r.mp3"), "abc"));
    RunToEnd(*noAddress);
    // notices is not reset between the two workers, so the second failure raises the count to 2.
    EXPECT_EQ(notices.fail, 2);
    EXPECT_EQ(notices.done, 0);
    EXPECT_EQ(server.RequestCount(), 0);
}

// The first request gets a 307 that sets a cookie. The handler then answers the second request
// with its own Cookie header, so a Response of session=abc proves the cookie was sent after the
// redirect.
TEST_F(Upload, FollowsRedirectsWithItsCookies) {
    TestHttpServer server([](const HttpRequest& r) {
        if (r.path == "/up")
            return HttpReply{307, "", "Location: /up2\r\nSet-Cookie: session=abc; Path=/\r\n"};
        return HttpReply{200, r.Header("Cookie")};
    });
    WriteSettings(server.Url("/up"));
    auto up = Make(WriteRing(QStringLiteral("r.mp3"), "abc"));
    RunToEnd(*up);
    EXPECT_EQ(notices.done, 1);
    EXPECT_EQ(up->Response, QByteArray("session=abc"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].method, QByteArray("POST"));
    // A 307 keeps the method and body, so the resent request must be a POST with the same bytes.
    EXPECT_EQ(requests[1].body, requests[0].body);
}

// Without Content-Length the reply size is unknown: WorkMax stays 0 and the last reported share is
// 0.0, while the body still arrives as Response.
TEST_F(Upload, ReplyWithoutLengthGivesShareZero) {
    TestHttpServer server([](const HttpRequest&) {
        HttpReply r{200, "ok-id"};
        r.noLength = true;
        return r;
    });
    WriteSettings(server.Url("/up"));
    auto up = Make(WriteRing(QStringLiteral("r.mp3"), QByteArray(1000, 'b')));
    RunToEnd(*up);
    EXPECT_EQ(notices.done, 1);
    EXPECT_EQ(up->Response, QByteArray("ok-id"));
    EXPECT_EQ(up->WorkMax, 0);
    ASSERT_FALSE(notices.shares.isEmpty());
    EXPECT_EQ(notices.shares.last(), 0.0);
}

// Two cases: Abort then Start, and Abort with no Start. Both must give no callbacks, no progress
// and no request; destroying the worker at each closing brace ends the case.
TEST_F(Upload, AbortBeforeStartSendsAndNotifiesNothing) {
    TestHttpServer server;
    WriteSettings(server.Url("/up"));
    {
        auto up = Make(WriteRing(QStringLiteral("r.mp3"), "abc"));
        up->Abort();
        up->Start();
    } // released: waits for the worker
    {
        auto up = Make(WriteRing(QStringLiteral("r.mp3"), "abc"));
        up->Abort();
    } // released without ever starting
    EXPECT_EQ(notices.done + notices.fail, 0);
    EXPECT_TRUE(notices.shares.isEmpty());
    EXPECT_EQ(server.RequestCount(), 0);
}

// The server holds its reply for 30 seconds. Once the request has arrived, Abort followed by
// destruction must finish within 1.5 seconds and deliver exactly one OnFail.
TEST_F(Upload, AbortEndsASlowTransferAtOnce) {
    TestHttpServer server([](const HttpRequest&) {
        HttpReply r{200, "late"};
        r.delayMs = 30000;
        return r;
    });
    WriteSettings(server.Url("/up"));
    auto up = Make(WriteRing(QStringLiteral("r.mp3"), QByteArray(2000, 'c')));
    up->Start();
    QElapsedTimer t;
    t.start();
    // Waiting until the server holds the request makes Abort hit a transfer already under way, not
    // one that has yet to start.
    platform::WaitRunningHandOffs([&] { return server.RequestCount() == 1 || t.elapsed() > 10000; });
    ASSERT_EQ(server.RequestCount(), 1);
    t.restart();
    up->Abort();
    up.reset(); // waits, delivering the failure
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_EQ(notices.fail, 1);
    EXPECT_EQ(notices.done, 0);
}

// Each byte from 1 to 255 goes through UrlEncode alone. A byte that comes back unchanged joins
// kept, a space must become +, and every other byte must become % and two uppercase hex digits.
// Byte 0 is left out because encoding stops at the first zero byte, as checked below.
TEST(UrlEncode, KeepsTheSeventyTwoAndEncodesTheRest) {
    QByteArray kept;
    for (int c = 1; c < 256; ++c) {
        const QByteArray one(1, static_cast<char>(c));
        const QByteArray e = UrlEncode(one);
        if (e == one)
            kept += one;
        else if (c == ' ')
            EXPECT_EQ(e, QByteArray("+"));
        else
            EXPECT_EQ(e, "%" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0'));
    }
    // The kept set is compared as one string in byte order, so any extra or missing unreserved
    // byte fails here as well as in the count.
    EXPECT_EQ(kept, QByteArray("!$'()*-.0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(kept.size(), 72);
    EXPECT_EQ(UrlEncode(QByteArray("a b\0c", 5)), QByteArray("a+b")); // stops at the first zero byte
    // Bytes above 127 are encoded one by one, so text in any multibyte encoding goes out as its
    // raw bytes.
    EXPECT_EQ(UrlEncode("\xD6\xDC\xBD\xDC \xC2\xD7~"), QByteArray("%D6%DC%BD%DC+%C2%D7%7E"));
    // &, =, % and / are all encoded, so a value containing them stays one field of a query.
    EXPECT_EQ(UrlEncode("a&b=c%d/e"), QByteArray("a%26b%3Dc%25d%2Fe"));
}
