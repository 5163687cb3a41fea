// Every page the program shows, in Chinese and in English: chosen by the request's Accept-Language
// (what Qt WebEngine sends from the program's profile) or by a "lang" query value the pages keep.
//
// The Chinese pages are compared byte for byte with the pages as they were before there was an
// English one (tests/service/pages-zh/, taken from that service), with only what changes from run to
// run put back as a placeholder: the service's address, the QR code that holds it, upload times.
#include "tests/service/ServiceTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vt_test;

namespace {

// A second of silence, 8 kHz mono 16-bit: the same bytes, so the same sizes, on every machine.
QByteArray SilentWave() {
    const quint32 data = 16000;
    QByteArray wave;
    const auto le = [&](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wave.append(char((value >> (8 * i)) & 0xFF));
    };
    wave += "RIFF";
    le(36 + data, 4);
    wave += "WAVEfmt ";
    le(16, 4);
    le(1, 2);     // PCM
    le(1, 2);     // mono
    le(8000, 4);  // samples a second
    le(16000, 4); // bytes a second
    le(2, 2);     // block
    le(16, 2);    // bits
    wave += "data";
    le(data, 4);
    wave.append(QByteArray(int(data), '\0'));
    return wave;
}

// The names the test gives its rings and its searches: ring data, never translated.
const QStringList kRingData = {QStringLiteral("晴天"), QStringLiteral("周杰伦"), QStringLiteral("稻香")};

struct Page {
    const char* name; // its file in pages-zh/
    const char* path;
    long status;
};

const Page kPages[] = {
    {"ring", "/ring?id=1", 200},
    {"ring-most-downloaded", "/ring?id=1&t=x&m=0&p=1", 200},
    {"ring-newest", "/ring?id=2&p=2", 200},
    {"ring-no-singer", "/ring?id=4", 200},
    {"ring-missing", "/ring?id=999", 404},
    {"tophone", "/tophone?ring=1&phone=13800138000&from=2009", 200},
    {"tophone-bad-number", "/tophone?ring=1&phone=abc&from=2009", 400},
    {"tophone-missing", "/tophone?ring=999&phone=13800138000&from=2009", 404},
    {"toperson", "/toperson?ring=2&from=2009", 200},
    {"toperson-missing", "/toperson?ring=999&from=2009", 404},
    // The program's "OtherRing" address: "周杰伦 - 晴天" in GBK.
    {"otherring", "/otherring?enc=gbk&song=%D6%DC%BD%DC%C2%D7+-+%C7%E7%CC%EC&from=2009", 200},
    {"otherring-latin", "/otherring?song=Yesterday", 200},
    {"otherring-none", "/otherring?song=Nothing+here", 200},
    {"otherring-no-name", "/otherring", 200},
    {"pinda", "/pinda", 200},
    {"pinda-search", "/pinda?q=Tick", 200},
    {"pinda-search-page-2", "/pinda?q=Tick&page=2", 200},
    {"pinda-search-cjk", "/pinda?q=%E6%99%B4%E5%A4%A9", 200},
    {"help", "/tonehall/help/index.html", 200},
    {"error", "/apperror.html", 200},
};

struct Variant {
    const char* name;
    QList<QByteArray> headers;
    QString lang; // the query's override, or empty
    bool english;
};

const QByteArray kEnglishHeader = "Accept-Language: en-US,en;q=0.9";

const Variant kVariants[] = {
    {"no header", {}, {}, false},
    {"zh-CN", {"Accept-Language: zh-CN"}, {}, false},
    {"en-US", {kEnglishHeader}, {}, true},
    {"lang=en", {}, QStringLiteral("en"), true},
    {"lang=zh over en-US", {kEnglishHeader}, QStringLiteral("zh"), false},
};

QString WithLang(const QString& path, const QString& lang) {
    if (lang.isEmpty()) return path;
    return path + (path.contains(u'?') ? u'&' : u'?') + QStringLiteral("lang=") + lang;
}

// CJK ideographs, their symbols and punctuation (《》，。：), kana, and full-width forms (（）).
bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

QString CjkIn(const QString& text) {
    QString found;
    for (char32_t c : text.toUcs4())
        if (IsCjk(c)) found += QString::fromUcs4(&c, 1);
    return found;
}

// The page with what differs between runs replaced by the placeholders the stored pages hold.
QString Normalise(QString html, const QString& base) {
    static const QRegularExpression qr(QStringLiteral("<svg class=\"qr\".*?</svg>"));
    static const QRegularExpression time(QStringLiteral("\\b20\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d\\b"));
    html.replace(base, QStringLiteral("@BASE@"));
    html.replace(qr, QStringLiteral("@QR@"));
    html.replace(time, QStringLiteral("@TIME@"));
    return html;
}

// The page without what "lang=code" added to it: its links' query values and the search form's field.
QString WithoutLang(QString html, const QString& code) {
    html.replace(QStringLiteral("?lang=%1\"").arg(code), QStringLiteral("\""));
    html.replace(QStringLiteral("&amp;lang=%1\"").arg(code), QStringLiteral("\""));
    html.replace(QStringLiteral("<input type=\"hidden\" name=\"lang\" value=\"%1\">").arg(code), QString());
    return html;
}

QString Stored(const char* name) {
    QFile file(QStringLiteral(VT_SOURCE_DIR "/tests/service/pages-zh/%1.html").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("(no stored page %1)").arg(file.fileName());
    return QString::fromUtf8(file.readAll());
}

// Beside the stored pages' folder, for a look at what differs.
void KeepActual(const char* name, const QString& html) {
    const QString folder = QDir::tempPath() + QStringLiteral("/vorntone-pages-actual");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/%1.html").arg(QLatin1String(name)));
    if (file.open(QIODevice::WriteOnly)) file.write(html.toUtf8());
    ADD_FAILURE() << name
                  << " differs from the stored page; this run's page: " << file.fileName().toStdString();
}

// Every link to one of the service's pages (not its files) in the page.
QStringList PageLinks(const QString& html) {
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    static const QRegularExpression file(QStringLiteral("^/(static/|ring/\\d+/)"));
    QStringList links;
    for (auto it = href.globalMatch(html); it.hasNext();) {
        QString link = it.next().captured(1);
        link.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (link.startsWith(u'/') && !file.match(link).hasMatch()) links.append(link);
    }
    return links;
}

class PageLanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QString error;
        ASSERT_TRUE(
            service_.Start(dir_.path() + QStringLiteral("/data"), {QStringLiteral("--no-seed")}, &error))
            << error.toStdString();
        // 1 晴天, 2 稻香 (sent to a phone), 3 Yesterday from this machine; 4 to 24 "Tick NN" from another.
        Upload(QStringLiteral("晴天"), QStringLiteral("周杰伦"), 1, 25, "192.168.1.20");
        Upload(QStringLiteral("稻香"), QStringLiteral("周杰伦"), 0, 30, "192.168.1.20");
        Upload(QStringLiteral("Yesterday"), QStringLiteral("The Beatles"), 1, 20, "192.168.1.20");
        for (int i = 1; i <= 21; ++i)
            Upload(QStringLiteral("Tick %1").arg(i, 2, 10, QLatin1Char('0')), QString(), 1, 1,
                   "192.168.1.21");
    }

    void Upload(const QString& song, const QString& singer, int isSpace, int seconds, const QByteArray& ip) {
        const QByteArray wave = SilentWave();
        const HttpReply reply = PostUpload(service_.Url(QStringLiteral("/upload")),
                                           {{"VornID", "0"},
                                            {"IsSpace", QByteArray::number(isSpace)},
                                            {"HashName", Md5Hex(wave)},
                                            {"Song", song.toUtf8()},
                                            {"Singer", singer.toUtf8()},
                                            {"SongTime", QByteArray::number(seconds)},
                                            {"SongSize", "15"},
                                            {"SongTone", "128"},
                                            {"UserIP", ip}},
                                           wave, "$Mirelo_Temp_Ring.mp3");
        ASSERT_EQ(reply.status, 200) << reply.body.constData();
        ASSERT_EQ(reply.body, QByteArray::number(++rings_));
    }

    HttpReply Get(const QString& path, const QList<QByteArray>& headers = {}) {
        return HttpGet(service_.Url(path), {}, headers);
    }

    QTemporaryDir dir_;
    ServiceProcess service_;
    int rings_ = 0;
};

TEST_F(PageLanguageTest, EveryPageInEveryLanguage) {
    const QString base = service_.Url(QString());
    for (const Page& page : kPages) {
        QString english; // as the header asked for it, to hold the override's page against
        for (const Variant& variant : kVariants) {
            SCOPED_TRACE(std::string(page.name) + ", " + variant.name);
            const HttpReply reply =
                Get(WithLang(QString::fromLatin1(page.path), variant.lang), variant.headers);
            EXPECT_EQ(reply.status, page.status);
            EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=utf-8");
            EXPECT_EQ(reply.Header("Content-Language"), variant.english ? "en" : "zh-CN");
            EXPECT_TRUE(reply.Header("Vary").contains("Accept-Language")) << reply.Header("Vary").constData();
            const QString html = Normalise(QString::fromUtf8(reply.body), base);

            // A page reached with "lang" keeps it in every link to another page, and in its search.
            for (const QString& link : PageLinks(html)) {
                const QUrlQuery query(QUrl(link).query());
                EXPECT_EQ(query.queryItemValue(QStringLiteral("lang")), variant.lang) << link.toStdString();
            }
            if (html.contains(QStringLiteral("<form"))) {
                EXPECT_EQ(html.contains(QStringLiteral("<input type=\"hidden\" name=\"lang\" value=\"%1\">")
                                            .arg(variant.lang)),
                          !variant.lang.isEmpty());
            }
            const QString bare = WithoutLang(html, variant.lang);

            if (!variant.english) {
                EXPECT_TRUE(html.contains(QStringLiteral("<html lang=\"zh-CN\">")));
                if (bare != Stored(page.name)) KeepActual(page.name, bare);
                continue;
            }
            EXPECT_TRUE(html.contains(QStringLiteral("<html lang=\"en\">")));
            QString fixed = html;
            for (const QString& data : kRingData)
                fixed.remove(data);
            EXPECT_EQ(CjkIn(fixed), QString()) << html.toStdString();
            // The override gives the page the header gives, links apart.
            if (variant.lang.isEmpty()) {
                english = html;
            } else {
                EXPECT_EQ(bare, english);
            }
        }
    }
}

// What the English pages say, worked out for these rings: the few texts a reader meets first.
TEST_F(PageLanguageTest, EnglishPagesSayWhatTheChineseOnesSay) {
    const struct {
        const char* path;
        QStringList texts;
    } cases[] = {
        {"/ring?id=4",
         {QStringLiteral("<title>Tick 01 - Vorn Rings</title>"),
          QStringLiteral("<dt>Singer</dt><dd>Unknown</dd>"), QStringLiteral("<dt>Length</dt><dd>0:01</dd>"),
          QStringLiteral("<dd>WAV 128 kbps</dd>"), QStringLiteral(">Download ring</a>"),
          QStringLiteral("<a href=\"/otherring?song=Tick%2001\">Rings others made from “Tick 01”</a>")}},
        {"/ring?id=1&p=1", {QStringLiteral("From the recommended list: most downloaded")}},
        {"/tophone?ring=1&phone=13800138000",
         {QStringLiteral("<h1>Ring “周杰伦 - 晴天” uploaded</h1>"),
          QStringLiteral("Scan the QR code below with the phone 13800138000")}},
        {"/tophone?ring=1&phone=abc", {QStringLiteral("<p>The phone number is not valid.</p>")}},
        {"/toperson?ring=2",
         {QStringLiteral("Ring “周杰伦 - 稻香” saved to your personal space"),
          QStringLiteral("<h2>Rings uploaded from this computer</h2>"),
          QStringLiteral("<th>Ring</th><th>Length</th><th>Size</th><th>Downloads</th><th>Listen</th>"),
          QStringLiteral("<span class=\"note\">sent to a phone</span>"),
          QStringLiteral("<span class=\"note\">personal space</span>")}},
        {"/otherring?song=Nothing+here",
         {QStringLiteral("<h1>Rings others made from “Nothing here”</h1>"),
          QStringLiteral("<p class=\"empty\">No rings yet.</p>"), QStringLiteral(">Search all rings</a>")}},
        {"/pinda", {QStringLiteral("<h1>All rings (24)</h1>"), QStringLiteral("<span>Page 1 of 2</span>")}},
        {"/pinda?q=Tick&page=2",
         {QStringLiteral("<h1>Results for “Tick” (21)</h1>"), QStringLiteral(">Previous</a>"),
          QStringLiteral("placeholder=\"Song or singer\""), QStringLiteral(">Search rings</button>")}},
        {"/ring?id=999",
         {QStringLiteral("<h1>Something went wrong</h1>"), QStringLiteral("This ring cannot be found.")}},
    };
    for (const auto& c : cases) {
        const QString html = QString::fromUtf8(Get(QString::fromLatin1(c.path), {kEnglishHeader}).body);
        for (const QString& text : c.texts)
            EXPECT_TRUE(html.contains(text)) << c.path << ": " << text.toStdString();
    }
}

// The help speaks of the window's English captions, as the English window shows them.
TEST_F(PageLanguageTest, EnglishHelpNamesTheEnglishCaptions) {
    const QString help = QString::fromUtf8(Get(QStringLiteral("/tonehall/help/index.html?lang=en")).body);
    for (const char* caption :
         {"Add song", "Play", "Save ring", "Search rings", "Help", "Set start", "Set end", "Preview ring",
          "Suggest section", "Fade in", "Fade out", "Save and send to phone", "Rings others made",
          "Even loudness", "Seamless loop", "Snap to beat"})
        EXPECT_TRUE(help.contains(QStringLiteral("“%1”").arg(QLatin1String(caption)))) << caption;
    for (const QString& text : {QStringLiteral("<b>M4R</b>"), QStringLiteral("<b>OGG</b>"),
                                QStringLiteral("<b>QR code</b>"), QStringLiteral("<h2>Keyboard</h2>"),
                                QStringLiteral("<th>Ctrl+Shift+S</th>"), QStringLiteral("<th>Space</th>")})
        EXPECT_TRUE(help.contains(text)) << text.toStdString();
}

// Which language a request gets: the override, else the header's most wanted language we have,
// else English when the header names only other languages, else Chinese.
TEST_F(PageLanguageTest, LanguageChoice) {
    const struct {
        const char* header; // nullptr: none sent
        const char* lang;   // the query's value, or nullptr
        const char* expected;
        const char* kept; // the "lang" the page's links carry on, or nullptr
    } cases[] = {
        {nullptr, nullptr, "zh-CN", nullptr},
        {"zh-CN", nullptr, "zh-CN", nullptr},
        {"zh-CN,zh;q=0.9", nullptr, "zh-CN", nullptr},
        {"zh-TW", nullptr, "zh-CN", nullptr},
        {"en-US,en;q=0.9", nullptr, "en", nullptr},
        {"en", nullptr, "en", nullptr},
        {"EN-gb", nullptr, "en", nullptr},
        {"fr-FR", nullptr, "en", nullptr}, // a language we do not have: English reads sooner
        {"fr-FR,fr;q=0.9, zh;q=0.5", nullptr, "zh-CN", nullptr}, // but Chinese is welcome
        {"fr-FR, en;q=0.5", nullptr, "en", nullptr},
        {"de, *;q=0.5", nullptr, "en", nullptr},
        {"zh;q=0, fr", nullptr, "en", nullptr},
        {"en;q=0.5, zh-CN;q=0.8", nullptr, "zh-CN", nullptr},
        {"zh;q=0.5,en;q=0.8", nullptr, "en", nullptr},
        {"en;q=0", nullptr, "zh-CN", nullptr}, // English refused, nothing else named
        {"en;q=0.000", nullptr, "zh-CN", nullptr},
        {"fr;q=0", nullptr, "zh-CN", nullptr},
        {"*", nullptr, "zh-CN", nullptr},
        {"english", nullptr, "zh-CN", nullptr},
        {";;, ,q=;en;q=abc", nullptr, "zh-CN", nullptr},
        {"", nullptr, "zh-CN", nullptr},
        {nullptr, "en", "en", "en"},
        {nullptr, "EN", "en", "en"},
        {nullptr, "en-US", "en", "en"},
        {nullptr, "zh_CN", "zh-CN", "zh"},
        {"en-US,en;q=0.9", "zh", "zh-CN", "zh"},
        {"zh-CN", "en", "en", "en"},
        {"en-US,en;q=0.9", "fr", "en", nullptr}, // an override we do not know is no override
        {nullptr, "fr", "zh-CN", nullptr},
        {nullptr, "", "zh-CN", nullptr},
        {nullptr, "english", "zh-CN", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header ? c.header : "(no header)") + " / " +
                     (c.lang ? c.lang : "(no lang)"));
        QList<QByteArray> headers;
        if (c.header) headers.append(QByteArray("Accept-Language: ") + c.header);
        QString path = QStringLiteral("/tonehall/help/index.html");
        if (c.lang) path += QStringLiteral("?lang=") + QLatin1String(c.lang);
        const HttpReply reply = Get(path, headers);
        const QString body = QString::fromUtf8(reply.body);
        EXPECT_EQ(reply.Header("Content-Language"), c.expected);
        const bool english = QByteArray(c.expected) == "en";
        EXPECT_EQ(body.contains(QStringLiteral("<h2>Keyboard</h2>")), english);
        EXPECT_EQ(body.contains(QStringLiteral("<h2>键盘</h2>")), !english);
        if (c.kept) {
            EXPECT_TRUE(body.contains(QStringLiteral("href=\"/pinda?lang=%1\"").arg(QLatin1String(c.kept))));
        } else {
            EXPECT_FALSE(body.contains(QStringLiteral("?lang=")) ||
                         body.contains(QStringLiteral("&amp;lang=")));
        }
    }
}

// Following the links of a page reached with "lang=en" stays in English without any header.
TEST_F(PageLanguageTest, LinksLeadToPagesInTheSameLanguage) {
    QString html = QString::fromUtf8(Get(QStringLiteral("/pinda?q=Tick&lang=en")).body);
    const QRegularExpression next(QStringLiteral("href=\"([^\"]*page=2[^\"]*)\""));
    const auto m = next.match(html);
    ASSERT_TRUE(m.hasMatch()) << html.toStdString();
    const QString link = m.captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    const HttpReply second = Get(link);
    EXPECT_EQ(second.Header("Content-Language"), "en");
    EXPECT_TRUE(QString::fromUtf8(second.body).contains(QStringLiteral("<span>Page 2 of 2</span>")));
    // The search form sends the language with the words.
    const HttpReply searched = Get(QStringLiteral("/pinda?lang=en&q=Yesterday"));
    EXPECT_EQ(searched.Header("Content-Language"), "en");
    EXPECT_TRUE(QString::fromUtf8(searched.body).contains(QStringLiteral("Results for “Yesterday” (1)")));
    // A ring's page, then the help from its header, in Chinese the same way.
    html = QString::fromUtf8(Get(QStringLiteral("/ring?id=3&lang=zh"), {kEnglishHeader}).body);
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"/tonehall/help/index.html?lang=zh\">帮助</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"/otherring?song=Yesterday&amp;lang=zh\">")));
}

} // namespace
