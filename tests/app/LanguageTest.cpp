// The window's language: which one a locale and the command line choose, the English catalogue
// (complete for every text in the sources, as Qt's own lupdate finds them), and the language the
// service's pages are asked for.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include "app/Language.h"
#include "online/ServiceLanguage.h"
#include "tests/support/TestApp.h"

namespace {

// Matches one CJK ideograph (U+3400–U+9FFF), one full-width ASCII form (U+FF01–U+FF5E) or one CJK
// punctuation mark (U+3000–U+303F), so a translation fails the catalogue check even if the only
// thing left from the Chinese source is a full-width comma or bracket.
const QRegularExpression kChinese(QStringLiteral(u"[\u3400-\u9fff\uff01-\uff5e\u3000-\u303f]"));

// Locales with no language part ("C", "C.UTF-8", "POSIX", empty) map to Chinese, as does any "zh"
// prefix whatever separator, region or encoding follows it; every other language maps to English.
TEST(Language, LocaleChoosesChineseForChineseOrNoneAndEnglishOtherwise) {
    const struct {
        const char* locale;
        TLanguage expected;
    } cases[] = {
        {"zh_CN.UTF-8", TLanguage::Chinese}, {"zh_TW.Big5", TLanguage::Chinese},
        {"zh-Hans-CN", TLanguage::Chinese},  {"zh", TLanguage::Chinese},
        {"C", TLanguage::Chinese},           {"C.UTF-8", TLanguage::Chinese},
        {"POSIX", TLanguage::Chinese},       {"", TLanguage::Chinese},
        {"en_US.UTF-8", TLanguage::English}, {"en-GB", TLanguage::English},
        {"de_DE@euro", TLanguage::English},  {"ja_JP.UTF-8", TLanguage::English},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageOfLocale(QString::fromLatin1(c.locale)), c.expected) << c.locale;
}

// Rows put the option before and after the song, use both the "--lang x" and "--lang=x" forms,
// omit it, and give three malformed forms; an error row expects no language and an empty Rest, so
// a bad option's value is not passed on as a song.
TEST(Language, LangOptionOverridesAndLeavesTheSongArgument) {
    const struct {
        QStringList arguments;
        std::optional<TLanguage> language;
        QStringList rest;
        bool error;
    } cases[] = {
        {{"--lang", "en", "song.mp3"}, TLanguage::English, {"song.mp3"}, false},
        {{"song.mp3", "--lang=zh"}, TLanguage::Chinese, {"song.mp3"}, false},
        {{"song.mp3"}, std::nullopt, {"song.mp3"}, false},
        {{}, std::nullopt, {}, false},
        {{"--lang", "fr"}, std::nullopt, {}, true},
        {{"--lang="}, std::nullopt, {}, true},
        {{"--lang"}, std::nullopt, {}, true},
    };
    for (const auto& c : cases) {
        const TLanguageChoice choice = LanguageFromArguments(c.arguments);
        const QString what = c.arguments.join(QLatin1Char(' '));
        // Language is optional: nullopt means the command line chose nothing and leaves the choice
        // to the locale.
        EXPECT_EQ(choice.Language, c.language) << qPrintable(what);
        EXPECT_EQ(choice.Rest, c.rest) << qPrintable(what);
        // An error shows only as a non-empty Error text, and that text must name both accepted
        // values.
        EXPECT_EQ(!choice.Error.isEmpty(), c.error) << qPrintable(what);
        if (c.error) {
            EXPECT_TRUE(choice.Error.contains(QStringLiteral("zh or en"))) << qPrintable(choice.Error);
        }
    }
}

// Order matters: the catalogue is installed and checked, then every QTranslator child of the
// application is removed, so later tests in the same process see the untranslated Chinese window
// again.
TEST(Language, InstallsTheBuiltEnglishCatalogueFromTheProgramFolder) {
    // An application object must exist before translators can be installed or consulted.
    vt_test::GuiApp();
    QTemporaryDir empty;
    // An empty temporary folder has no translations subfolder, so the install must report failure.
    EXPECT_FALSE(InstallLanguage(TLanguage::English, empty.path())) << "no translations/ there";
    ASSERT_TRUE(InstallLanguage(TLanguage::English, QStringLiteral(VT_PROGRAM_DIR)));
    EXPECT_EQ(QCoreApplication::translate("TRingMainControls", "添加歌曲"), QStringLiteral("Add song"));
    // ServiceLanguage follows the installed translators: "en" while the English catalogue is
    // active and "zh" once it is removed.
    EXPECT_EQ(ServiceLanguage(), QStringLiteral("en"));
    // Leaves the process as it found it for the other tests.
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(t);
    EXPECT_EQ(QCoreApplication::translate("TRingMainControls", "添加歌曲"), QStringLiteral(u"添加歌曲"));
    EXPECT_EQ(ServiceLanguage(), QStringLiteral("zh"));
}

// Rows check joining with "?" or "&", that an existing percent-encoded GBK query is not
// re-encoded, that the parameter goes before a fragment, that a bare trailing "?" is reused, that
// an address already carrying lang is left alone, and that a file address and an empty string pass
// through unchanged.
TEST(ServiceLanguage, AddsTheLanguageToServiceAddressesOnly) {
    // Without a catalogue the window is Chinese.
    const struct {
        const char* address;
        const char* expected;
    } cases[] = {
        {"http://127.0.0.1:8470/pinda", "http://127.0.0.1:8470/pinda?lang=zh"},
        {"http://h/ring?id=7", "http://h/ring?id=7&lang=zh"},
        {"https://h/tophone?ring=3&phone=1380000&from=",
         "https://h/tophone?ring=3&phone=1380000&from=&lang=zh"},
        // A GBK song name stays byte for byte.
        {"http://h/otherring?enc=gbk&song=%C4%E3%BA%C3&from=2009",
         "http://h/otherring?enc=gbk&song=%C4%E3%BA%C3&from=2009&lang=zh"},
        {"http://h/help/index.html#top", "http://h/help/index.html?lang=zh#top"},
        {"http://h/pinda?", "http://h/pinda?lang=zh"},
        {"http://h/pinda?lang=en", "http://h/pinda?lang=en"},
        {"file:///tmp/page.html", "file:///tmp/page.html"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithServiceLanguage(QString::fromLatin1(c.address)), QString::fromLatin1(c.expected))
            << c.address;
    // The header asks for Chinese first and generic Chinese at weight 0.9, matching the Chinese
    // window.
    EXPECT_EQ(ServiceAcceptLanguage(), QByteArray("zh-CN,zh;q=0.9"));
}

// Every message of a .ts file: context, source and translation (empty when unfinished).
struct TsMessage {
    QString Context, Source, Translation;
    bool Finished = false;
    bool Vanished = false;
};

// Reads a Qt .ts file in one pass; an unreadable file gives an empty list, which the callers'
// assertions turn into a failure. The latest name element sets the context for the messages after
// it, and a message is appended only when its translation element is read, so the list keeps
// document order.
QList<TsMessage> ReadTs(const QString& path) {
    QList<TsMessage> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    QXmlStreamReader xml(&f);
    QString context;
    TsMessage m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            // Each message element resets the working entry, so a source from the previous message
            // cannot leak into this one.
            m = TsMessage{context, {}, {}, false, false};
        } else if (xml.name() == u"source") {
            // IncludeChildElements keeps the text inside nested elements instead of stopping with
            // an error.
            m.Source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.name() == u"translation") {
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            // Vanished and obsolete entries no longer match any source; Finished is true only with
            // no type attribute, so an "unfinished" entry counts as not finished.
            m.Vanished = type == u"vanished" || type == u"obsolete";
            m.Finished = type.isEmpty();
            m.Translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            out << m;
        }
    }
    return out;
}

// Skips when lupdate is not configured; otherwise runs it over the program's source folders into a
// temporary file and requires that each message found is in the committed catalogue, not vanished,
// finished, free of Chinese, and carries the same %1 to %3 placeholders.
TEST(EnglishCatalogue, TranslatesEveryTextOfTheSourcesWithoutChinese) {
    const QString lupdate = QStringLiteral(VT_LUPDATE);
    if (lupdate.isEmpty() || !QFile::exists(lupdate))
        GTEST_SKIP() << "lupdate (qt6-l10n-tools) is not installed";
    const QString committed = QStringLiteral(VT_SOURCE_DIR "/translations/vorntone_en.ts");
    const QList<TsMessage> catalogue = ReadTs(committed);
    ASSERT_FALSE(catalogue.isEmpty()) << qPrintable(committed);

    // What Qt's own tool finds in the sources today, written to a fresh file.
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("fresh.ts"));
    QProcess p;
    p.setWorkingDirectory(QStringLiteral(VT_SOURCE_DIR));
    p.start(lupdate, {QStringLiteral("-silent"), QStringLiteral("-I"), QStringLiteral(VT_SOURCE_DIR),
                      QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-extensions"),
                      QStringLiteral("cpp,h"), QStringLiteral("app"), QStringLiteral("audio"),
                      QStringLiteral("controls"), QStringLiteral("online"), QStringLiteral("platform"),
                      QStringLiteral("skin"), QStringLiteral("-ts"), fresh});
    // After 60 seconds without finishing, or if the process never starts, the test stops here.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QList<TsMessage> found = ReadTs(fresh);
    // Fewer than 51 messages fails the test, with lupdate's error output attached.
    ASSERT_GT(found.size(), 50) << qPrintable(QString::fromUtf8(p.readAllStandardError()));

    for (const TsMessage& want : found) {
        const auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const TsMessage& m) {
            // Vanished entries do not count, so a text the committed file keeps only as obsolete
            // is reported as missing.
            return m.Context == want.Context && m.Source == want.Source && !m.Vanished;
        });
        ASSERT_NE(it, catalogue.end())
            << "not in the catalogue (build the target vorntone-lupdate): " << qPrintable(want.Context) << " "
            << qPrintable(want.Source);
        EXPECT_TRUE(it->Finished && !it->Translation.isEmpty())
            << "untranslated: " << qPrintable(want.Context) << " " << qPrintable(want.Source);
        EXPECT_FALSE(it->Translation.contains(kChinese))
            << "Chinese in the English text: " << qPrintable(it->Translation);
        // Every placeholder the program fills is kept.
        for (const QString& arg : {QStringLiteral("%1"), QStringLiteral("%2"), QStringLiteral("%3")})
            EXPECT_EQ(want.Source.contains(arg), it->Translation.contains(arg))
                << qPrintable(arg) << " in " << qPrintable(want.Source) << " / "
                << qPrintable(it->Translation);
    }
    // The captions of the window's commands, word for word.
    const QList<std::pair<const char16_t*, const char*>> captions{
        {u"添加歌曲", "Add song"},
        {u"播放歌曲", "Play"},
        {u"保存铃声", "Save ring"},
        {u"搜索铃声", "Search rings"},
        {u"帮助", "Help"},
        {u"设置起点", "Set start"},
        {u"设置终点", "Set end"},
        {u"试听铃声", "Preview ring"},
        {u"推荐片段", "Suggest section"},
        {u" 曲首淡入", " Fade in"},
        {u" 曲尾淡出", " Fade out"},
        {u"保存并发送到手机", "Save and send to phone"},
        {u"标准响度", "Even loudness"},
        {u"试听其他人制作的铃声", "Rings others made"},
        {u" 循环无缝", " Seamless loop"},
        {u" 对齐节拍", " Snap to beat"}};
    // Captions are matched by source text alone across all contexts, and the first match is taken;
    // its translation must equal the English exactly, including the leading space some captions
    // carry.
    for (const auto& [source, english] : captions) {
        const auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const TsMessage& m) {
            return m.Source == QString::fromUtf16(source);
        });
        ASSERT_NE(it, catalogue.end()) << qPrintable(QString::fromUtf16(source));
        EXPECT_EQ(it->Translation, QString::fromLatin1(english));
    }
}

} // namespace
