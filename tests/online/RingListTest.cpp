/*
 * Exercises the hot ring list from raw text to screen. SplitRingListLine and ParseRingList turn
 * the service's semicolon-separated text into TRingSearchResultItem rows, and RingCaption builds
 * the visible caption with invisible characters removed. HotSellAddress fills the HotSell pattern
 * from optionv5.ini with a row's values. TLoadHotRingThr is driven against a local TestHttpServer
 * to check its callbacks, retry count, size bounds and stopping. TfmRing is then tested end to
 * end: load, fill, scroll bar layout, opening a row's page, and closing while a fetch is still
 * running.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>
#include <string_view>

#include "controls/uQelTreeList.h"
#include "online/ufmRing.h"
#include "platform/MainThread.h"
#include "tests/online/TestHttpServer.h"
#include "tests/support/TestApp.h"

using vt_test::HttpReply;
using vt_test::HttpRequest;
using vt_test::TestHttpServer;

// Quotes only count at a field's start; inside a quoted field a doubled quote gives one quote. For
// example, six quotes in a row are an opening quote, two doubled pairs and a closing quote, so
// they give the field "".
TEST(RingList, SplitsFieldsWithQuotes) {
    const struct {
        QString line;
        QStringList want;
    } cases[] = {
        {"a;b;c", {"a", "b", "c"}},
        {"", {""}},
        {"a;;", {"a", "", ""}},
        {"\"x;y\";z", {"x;y", "z"}},
        {"\"say \"\"hi\"\"\";2", {"say \"hi\"", "2"}},
        {"\"open;end", {"open;end"}}, // no closing quote: the rest of the line
        {"\"q\"tail;n", {"qtail", "n"}},
        {"mid\"dle;n", {"mid\"dle", "n"}}, // only a leading quote starts a quoted field
        {"\"\"\"\"\"\"", {"\"\""}},
    };
    // Every line yields at least one field, so the empty line gives one empty field and not an
    // empty list.
    for (const auto& c : cases)
        EXPECT_EQ(SplitRingListLine(c.line), c.want) << c.line.toStdString();
}

TEST(RingList, RowsFromTheServiceText) {
    // As the ring service writes its list: id;song;singer;seconds;section;new, quoted where needed.
    const QString text =
        QStringLiteral(u"12;稻香;周杰伦;30;1;1\r\n"
                       u"13;\"A;B\";\"The \"\"X\"\"\";x;y;z\r\n" // numbers that are not numbers
                       u"14;Only title;;25;2;0;extra;fields\n"
                       u"short;line\r"
                       u"15;;Singer only;1;2;3\n"
                       u"\n");
    // Lines end at \r\n, \n or a lone \r. "short;line" has fewer than six fields and the blank
    // line has none, so both are dropped and four rows remain. Extra fields after the sixth are
    // ignored.
    const QList<TRingSearchResultItem> rows = ParseRingList(text);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].Id, QStringLiteral("12"));
    EXPECT_EQ(rows[0].Song, QStringLiteral(u"稻香"));
    EXPECT_EQ(rows[0].Singer, QStringLiteral(u"周杰伦"));
    EXPECT_EQ(rows[0].Spare, 30);
    EXPECT_EQ(rows[0].PageArg, 1);
    EXPECT_TRUE(rows[0].IsNew);
    EXPECT_EQ(RingCaption(rows[0]), QStringLiteral(u"周杰伦 - 稻香"));
    EXPECT_EQ(rows[1].Song, QStringLiteral("A;B"));
    EXPECT_EQ(rows[1].Singer, QStringLiteral("The \"X\""));
    // Seconds that do not parse come out as 5, a section that does not parse comes out as 0, and a
    // new flag that does not parse counts as not new.
    EXPECT_EQ(rows[1].Spare, 5);
    EXPECT_EQ(rows[1].PageArg, 0);
    EXPECT_FALSE(rows[1].IsNew);
    // With no singer the caption is the song alone; with no song, as in the next row, it is the
    // singer alone.
    EXPECT_EQ(RingCaption(rows[2]), QStringLiteral("Only title"));
    EXPECT_EQ(rows[2].PageArg, 2);
    EXPECT_FALSE(rows[2].IsNew);
    EXPECT_EQ(RingCaption(rows[3]), QStringLiteral("Singer only"));
    EXPECT_TRUE(rows[3].IsNew); // any non-zero flag
}

TEST(RingList, HostileTextStaysBounded) {
    // Control and direction characters never reach a caption.
    TRingSearchResultItem item{
        "1", QStringLiteral(u"a\u202Eb\u0007c\u2066"), QStringLiteral(u"\u200Fs\tt"), 5, 0, false};
    // The tab goes as well, so the singer "st" and the song "abc" are joined by " - ".
    EXPECT_EQ(RingCaption(item), QStringLiteral("st - abc"));
    // Binary junk gives no rows; a huge list is cut to the row limit.
    QByteArray junk;
    // This gives 100000 bytes that repeat every 256 and are mostly invalid UTF-8. Only the row
    // limit is asserted, not the row count.
    for (int i = 0; i < 100000; ++i)
        junk += static_cast<char>((i * 131) % 256);
    EXPECT_LE(ParseRingList(QString::fromUtf8(junk)).size(), 500);
    QString many;
    for (int i = 0; i < 2000; ++i)
        many += QStringLiteral("%1;s;t;1;2;0\n").arg(i);
    // With no limit given, 2000 well-formed lines are cut to 500 rows. The second argument sets a
    // different cap.
    EXPECT_EQ(ParseRingList(many).size(), 500);
    EXPECT_EQ(ParseRingList(many, 3).size(), 3);
    // A line made of quotes and separators only.
    EXPECT_TRUE(ParseRingList(QString(200000, u'"')).isEmpty());
    // Twelve separators give thirteen empty fields, so one row with every field empty is still
    // kept.
    EXPECT_EQ(ParseRingList(QString(12, u';')).size(), 1);
}

// Invisible characters go by code point, whatever their plane: the cases worked out from the
// Unicode character tables.
TEST(RingList, CaptionsHoldNoInvisibleCharacters) {
    // Builds a QString from UTF-32 so that characters beyond the basic plane can be written
    // directly.
    const auto u = [](std::u32string_view text) { return QString::fromUcs4(text.data(), text.size()); };
    // Single UTF-16 units that form half a surrogate pair, used to build broken pairs.
    const QString loneHigh(QChar(char16_t(0xD800))), loneLow(QChar(char16_t(0xDC00)));
    const struct {
        QString singer, song, caption;
    } cases[] = {
        // Tag characters: the language tag, and a flag's tag sequence (its black flag stays).
        {"", u(U"\U000E0001a\U000E0020b\U000E007F"), "ab"},
        {"", u(U"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"), u(U"\U0001F3F4")},
        // Musical beam, tie, slur and phrase marks; the visible symbols around them stay.
        {"", u(U"x\U0001D173y\U0001D174\U0001D175\U0001D176\U0001D177\U0001D178\U0001D179\U0001D17Az"),
         "xyz"},
        {"", u(U"\U0001D11E\U0001D172\U0001D17B"), u(U"\U0001D11E\U0001D172\U0001D17B")},
        // Shorthand format controls, hieroglyph format controls, the rest of plane 14.
        {"", u(U"s\U0001BCA0\U0001BCA3\U00013430t"), "st"},
        {"", u(U"\U000E0000\U000E0002\U000E0080\U000E01F0\U000E0FFFn"), "n"},
        // Noncharacters in any plane, and surrogates without their other half.
        {"", u(U"a\U0001FFFE\U0010FFFF\uFFFE\uFDD0b"), "ab"},
        {"", loneHigh + "c" + loneLow + loneLow + loneHigh + "d" + loneHigh, "cd"},
        // Fillers and joiners that show nothing in the basic plane too.
        {"", u(U"\u3164e\uFFA0\u115F\u1160\u034F\u2065\uFFF0\u17B4f"), "ef"},
        // Characters beyond the basic plane that show stay, variation selectors with them.
        {"", u(U"\U00020000\U0001F600\U000F0000"), u(U"\U00020000\U0001F600\U000F0000")},
        {"", u(U"\u845B\U000E0100\u2764\uFE0F"), u(U"\u845B\U000E0100\u2764\uFE0F")},
        // A singer made of invisible characters only is no singer.
        {u(U"\U000E0041\U000E0042\u200B"), "Song", "Song"},
        {u(U"\U0001D173Si\U000E0001"), u(U"So\U0001D17Ang"), "Si - Song"},
    };
    for (const auto& c : cases) {
        const TRingSearchResultItem item{"1", c.song, c.singer, 5, 0, false};
        EXPECT_EQ(RingCaption(item), c.caption) << c.song.toStdString();
    }
}

TEST(RingList, RingPageAddress) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QFile ini(folder + QStringLiteral("optionv5.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Klingmo]\r\nHotSell=http://svc/ring?id=%s&name=%s&x=%s&p=%s\r\n");
    ini.close();
    const TRingSearchResultItem item{
        QStringLiteral("12&x=1"), QStringLiteral(u"稻香"), QStringLiteral(u"周杰伦"), 5, 3, true};
    // Both & and = in the id are escaped, and the name is percent-encoded byte by byte, not as
    // UTF-8, with the space as '+'. The last slot takes PageArg, here 3.
    EXPECT_EQ(HotSellAddress(folder, item, RingCaption(item)),
              QStringLiteral("http://svc/ring?id=12%26x%3D1&name=%D6%DC%BD%DC%C2%D7+-+%B5%BE%CF%E3&x=0&p=3"));
    // A folder with no optionv5.ini gives an empty address, not a half-filled pattern.
    EXPECT_EQ(HotSellAddress(dir.path() + QStringLiteral("/none/"), item, QString()), QString());
}

namespace {

// Counts what the loader reports through its callbacks.
struct LoaderRun {
    QStringList filled;
    int done = 0;
    int fail = 0;
};

// The callbacks hold run by reference, so run must outlive the loader. Each test declares run
// before the loader, so the loader is destroyed first. The 10 ms delay keeps the retry tests
// short.
std::unique_ptr<TLoadHotRingThr> MakeLoader(const QByteArray& address, LoaderRun& run) {
    auto l = std::make_unique<TLoadHotRingThr>(address);
    l->RetryDelayMs = 10;
    l->OnFillList = [&run](TLoadHotRingThr*, const QString& text) { run.filled.append(text); };
    l->OnDone = [&run](TLoadHotRingThr*) { ++run.done; };
    l->OnFail = [&run](TLoadHotRingThr*) { ++run.fail; };
    return l;
}

// Returns on finish or after ms milliseconds. On a timeout Finished() stays false, which the
// callers assert where it matters.
void RunToEnd(TLoadHotRingThr& l, int ms = 30000) {
    l.Start();
    QElapsedTimer t;
    t.start();
    platform::WaitRunningHandOffs([&] { return l.Finished() || t.elapsed() > ms; });
}

} // namespace

// The whole body reaches OnFillList as one UTF-8 string, followed by a single OnDone and no retry.
TEST(RingLoader, FillsTheListFromA200Reply) {
    vt_test::GuiApp();
    const QByteArray body = "12;\xE7\xA8\xBB\xE9\xA6\x99;S;30;1;1\r\n";
    TestHttpServer server([&](const HttpRequest&) { return HttpReply(200, body); });
    LoaderRun run;
    auto l = MakeLoader(server.Url("/rings/recommended.txt"), run);
    RunToEnd(*l);
    ASSERT_TRUE(l->Finished());
    EXPECT_EQ(run.filled, QStringList{QString::fromUtf8(body)});
    EXPECT_EQ(run.done, 1);
    EXPECT_EQ(run.fail, 0);
    EXPECT_EQ(l->Attempts(), 1);
}

// Server errors and a redirect that points back at /x all count as failures. The default limit
// gives eleven attempts and then exactly one OnFail, with nothing filled.
TEST(RingLoader, FailuresAreRetriedElevenTimes) {
    vt_test::GuiApp();
    const struct {
        const char* what;
        HttpReply reply;
    } cases[] = {
        {"500", HttpReply(500, "no")},
        {"404", HttpReply(404, "no")},
        {"redirect loop", HttpReply(302, "", "Location: /x\r\n")},
    };
    for (const auto& c : cases) {
        TestHttpServer server([&](const HttpRequest&) { return c.reply; });
        LoaderRun run;
        auto l = MakeLoader(server.Url("/x"), run);
        RunToEnd(*l);
        EXPECT_EQ(l->Attempts(), 11) << c.what;
        EXPECT_EQ(run.fail, 1) << c.what;
        EXPECT_EQ(run.done, 0) << c.what;
        EXPECT_TRUE(run.filled.isEmpty()) << c.what;
    }
}

// A 2xx reply other than 200 ends the load as done without filling, and it is not retried, so the
// server sees one request.
TEST(RingLoader, OtherSuccessStatusesEndWithoutFilling) {
    vt_test::GuiApp();
    TestHttpServer server([](const HttpRequest&) { return HttpReply(204); });
    LoaderRun run;
    auto l = MakeLoader(server.Url("/x"), run);
    RunToEnd(*l);
    EXPECT_EQ(run.done, 1);
    EXPECT_TRUE(run.filled.isEmpty());
    EXPECT_EQ(server.RequestCount(), 1);
}

TEST(RingLoader, NoAddressFailsAtOnceWithoutARequest) {
    vt_test::GuiApp();
    LoaderRun run;
    // An empty address fails before any attempt is counted.
    auto l = MakeLoader("", run);
    RunToEnd(*l);
    EXPECT_EQ(run.fail, 1);
    EXPECT_EQ(l->Attempts(), 0);
}

TEST(RingLoader, ServiceDownIsAFailure) {
    vt_test::GuiApp();
    quint16 port = 0;
    {
        // The server is destroyed at the end of this block, so its port ends up with nothing
        // listening.
        TestHttpServer gone;
        port = gone.Port();
    }
    LoaderRun run;
    auto l = MakeLoader("http://127.0.0.1:" + QByteArray::number(port) + "/x", run);
    // Lowered so the connection failures end quickly; Attempts() then equals the cap.
    l->MaxAttempts = 3;
    RunToEnd(*l);
    EXPECT_EQ(run.fail, 1);
    EXPECT_EQ(l->Attempts(), 3);
}

TEST(RingLoader, HugeAndEndlessRepliesFailWithBoundedMemory) {
    vt_test::GuiApp();
    for (const bool endless : {false, true}) {
        TestHttpServer server([&](const HttpRequest&) {
            // One case sends 50 MiB and the other a body that never ends. Both must fail, with no
            // partial text kept in Text.
            HttpReply r(200, endless ? QByteArray() : QByteArray(50 * 1024 * 1024, ';'));
            r.endless = endless;
            return r;
        });
        LoaderRun run;
        auto l = MakeLoader(server.Url("/x"), run);
        l->MaxAttempts = 2;
        RunToEnd(*l, 60000);
        ASSERT_TRUE(l->Finished());
        EXPECT_EQ(run.fail, 1);
        EXPECT_TRUE(run.filled.isEmpty());
        EXPECT_TRUE(l->Text.isEmpty());
    }
}

TEST(RingLoader, StoppingEndsASlowFetchAtOnceAndSilences) {
    vt_test::GuiApp();
    TestHttpServer server([](const HttpRequest&) {
        HttpReply r(200, "1;a;b;1;1;1\n");
        // The reply is held back far longer than the 1500 ms limit below, so destroying the loader
        // has to abort the request rather than wait for it.
        r.delayMs = 30000;
        return r;
    });
    LoaderRun run;
    auto l = MakeLoader(server.Url("/x"), run);
    l->Start();
    QElapsedTimer t;
    t.start();
    platform::WaitRunningHandOffs([&] { return server.RequestCount() == 1 || t.elapsed() > 10000; });
    ASSERT_EQ(server.RequestCount(), 1);
    t.restart();
    // Destroying the loader mid-request must not run OnFillList, OnDone or OnFail afterwards.
    l.reset();
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_EQ(run.done + run.fail, 0);
    EXPECT_TRUE(run.filled.isEmpty());
}

// ---- the frame ------------------------------------------------------------------------------------

namespace {

// Each test gets a fresh folder whose optionv5.ini holds only the HotSell pattern, and a frame
// that records requested pages instead of opening them.
class RingFrame : public ::testing::Test {
protected:
    void SetUp() override {
        vt_test::GuiApp();
        folder = dir.path() + QLatin1Char('/');
        QFile ini(folder + QStringLiteral("optionv5.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Klingmo]\r\nHotSell=http://svc/ring?id=%s&name=%s&x=%s&p=%s\r\n");
        ini.close();
        frame = std::make_unique<TfmRing>(nullptr, folder);
        frame->resize(195, 395);
        frame->ShowWebPage = [this](const QString& a) { pages.append(a); };
    }
    // The tests use LoadState 1 for a finished load and 2 for a failed one. Waits up to 20 s.
    bool WaitLoaded(int state) {
        QElapsedTimer t;
        t.start();
        platform::WaitRunningHandOffs([&] { return frame->LoadState == state || t.elapsed() > 20000; });
        return frame->LoadState == state;
    }
    // Runs the frame's empty-list paint handler on an offscreen image, which sets the list's empty
    // message, then reads that message back.
    QString EmptyText() {
        QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
        QPainter g(&canvas);
        frame->lbRingEmptyPaint(g);
        return frame->lbRing->EmptyInfo();
    }

    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<TfmRing> frame;
    QStringList pages;
};

} // namespace

TEST_F(RingFrame, FillsRowsAndOpensTheChosenRingsPage) {
    TestHttpServer server([](const HttpRequest&) {
        return HttpReply(200, "12;\xE7\xA8\xBB\xE9\xA6\x99;Jay;30;4;1\r\n13;Solo;;20;0;0\r\nbad;line\r\n");
    });
    // Before any load, the empty list shows the loading message.
    EXPECT_EQ(EmptyText(), QStringLiteral(u"正在加载..."));
    frame->LoadHotRings(server.Url("/rings/recommended.txt"));
    ASSERT_TRUE(WaitLoaded(1));
    // "bad;line" has too few fields, so only two of the three lines become rows.
    ASSERT_EQ(frame->lbRing->RootCount(), 2);
    EXPECT_EQ(frame->lbRing->Root(0)->Text, QStringLiteral(u"Jay - 稻香"));
    EXPECT_EQ(frame->lbRing->Root(1)->Text, QStringLiteral("Solo"));
    EXPECT_EQ(frame->lbRing->Root(0)->ImageName(), QStringLiteral("ItemShopcart"));

    // Choosing a row opens its page through ShowWebPage. Row 1 has no singer, so its name is just
    // "Solo", and its section 0 fills the last slot.
    frame->lbRing->SetCurrent(frame->lbRing->Root(1), true);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0], QStringLiteral("http://svc/ring?id=13&name=Solo&x=0&p=0"));
    frame->lbRing->SetCurrent(frame->lbRing->Root(1), true); // the current row again: no second page
    EXPECT_EQ(pages.size(), 1);

    // An empty reply keeps the rows; a list without usable lines clears them and says so.
    server.SetHandler([](const HttpRequest&) { return HttpReply(200, ""); });
    // Reset so that WaitLoaded waits for this load instead of returning at once on the earlier
    // state.
    frame->LoadState = 0;
    frame->LoadHotRings(server.Url("/x"));
    ASSERT_TRUE(WaitLoaded(1));
    // An empty body leaves the earlier rows in place.
    EXPECT_EQ(frame->lbRing->RootCount(), 2);
    server.SetHandler([](const HttpRequest&) { return HttpReply(200, "junk\r\nmore junk\r\n"); });
    frame->LoadState = 0;
    frame->LoadHotRings(server.Url("/x"));
    ASSERT_TRUE(WaitLoaded(1));
    // A non-empty body with no usable line clears the list and switches to the no-data message.
    EXPECT_EQ(frame->lbRing->RootCount(), 0);
    EXPECT_EQ(EmptyText(), QStringLiteral(u"暂无数据"));
}

TEST_F(RingFrame, TheScrollBarShowsBesideALongListAndGoesWithIt) {
    frame->show();
    QString text;
    // Sixty rows are more than fit in the 395-pixel-high frame, so the bar must appear.
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("%1;Song %1;Singer;30;0;0\r\n").arg(i);
    frame->FillList(text);
    // Lets the frame finish showing the bar and resizing the list before the geometry is checked.
    QApplication::processEvents();
    ASSERT_TRUE(frame->sb->isVisible());
    EXPECT_EQ(frame->lbRing->width(), frame->width() - frame->sb->width());
    EXPECT_EQ(frame->sb->geometry().right(), frame->width() - 1);
    // Nothing covers the bar: the list lies beside it, and below it in the stacking order.
    EXPECT_FALSE(frame->lbRing->geometry().intersects(frame->sb->geometry()));
    // Qt paints later siblings above earlier ones, so the bar must come after the list among the
    // children.
    EXPECT_GT(frame->children().indexOf(frame->sb), frame->children().indexOf(frame->lbRing));
    // A short list again: the bar goes and the list takes the whole frame.
    frame->FillList(QStringLiteral("1;One;Singer;30;0;0\r\n"));
    QApplication::processEvents();
    EXPECT_FALSE(frame->sb->isVisible());
    EXPECT_EQ(frame->lbRing->width(), frame->width());
}

TEST_F(RingFrame, NoAddressFails) {
    frame->LoadHotRings("");
    // With no address the frame reaches the failed state and shows the failure message.
    ASSERT_TRUE(WaitLoaded(2));
    EXPECT_EQ(EmptyText(), QStringLiteral(u"加载失败！"));
}

TEST_F(RingFrame, AStaleLoaderNeverFillsTheListAndClosingNeverWaits) {
    TestHttpServer slow([](const HttpRequest&) {
        HttpReply r(200, "1;stale;old;1;1;1\n");
        r.delayMs = 30000;
        return r;
    });
    TestHttpServer fast([](const HttpRequest&) { return HttpReply(200, "2;fresh;new;1;1;0\n"); });
    frame->LoadHotRings(slow.Url("/x"));
    QElapsedTimer t;
    t.start();
    platform::WaitRunningHandOffs([&] { return slow.RequestCount() == 1 || t.elapsed() > 10000; });
    // Starting a new load replaces the slow one, so the slow reply must never overwrite the fresh
    // row.
    frame->LoadHotRings(fast.Url("/x"));
    ASSERT_TRUE(WaitLoaded(1));
    ASSERT_EQ(frame->lbRing->RootCount(), 1);
    EXPECT_EQ(frame->lbRing->Root(0)->Text, QStringLiteral("new - fresh"));

    frame->LoadHotRings(slow.Url("/x")); // still loading when the frame goes
    t.restart();
    // Destroying the frame while its slow loader waits must return at once rather than block on
    // the 30 s reply.
    frame.reset();
    EXPECT_LT(t.elapsed(), 1500);
}
