#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/uGlobalDef.h"

TEST(Settings, ReadsSectionKlingmoOfTheProgramFolder) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    EXPECT_EQ(ReadSetting(folder, "UpLoad"), QByteArray()); // no file yet
    QFile f(folder + QStringLiteral("optionv5.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[KLINGMO]\r\nUPLOAD=http://ring.example/up\r\nRecommand=" + QByteArray(300, 'r') + "\r\n");
    f.close();
    EXPECT_EQ(ReadSetting(folder, "UpLoad"), QByteArray("http://ring.example/up"));
    EXPECT_EQ(ReadSetting(folder, "Recommand"), QByteArray(259, 'r'));
    EXPECT_EQ(ReadSetting(folder, "PhoneNum"), QByteArray());
}

TEST(Settings, TemplatesFillTextDirectives) {
    const struct {
        QByteArray pattern;
        QList<QByteArray> args;
        QByteArray want;
    } cases[] = {
        {"http://s/?n=%s&y=%s", {"abc", "2009"}, "http://s/?n=abc&y=2009"},
        {"100%% %s", {"x"}, "100% x"},
        {"%1:s-%0:s-%s", {"a", "b"}, "b-a-b"}, // an index moves the argument pointer
        {"[%5s][%-5s][%.2s]", {"ab", "cd", "efgh"}, "[   ab][cd   ][ef]"},
        {"%S", {"up"}, "up"},
        {"no directives", {}, "no directives"},
        {"%s", {"a", "unused"}, "a"},
    };
    for (const auto& c : cases) {
        QByteArray out;
        QString error;
        EXPECT_TRUE(FillTemplate(c.pattern, c.args, out, error))
            << c.pattern.constData() << error.toStdString();
        EXPECT_EQ(out, c.want) << c.pattern.constData();
    }
}

TEST(Settings, TemplatesAskingForMoreOrOtherValuesFail) {
    const struct {
        QByteArray pattern;
        QList<QByteArray> args;
    } cases[] = {
        {"%s %s %s", {"a", "b"}}, // more values than given
        {"%d", {"1"}},            // a number is not given
        {"%x%s", {"a"}},
        {"%n", {"a"}},
        {"%*s", {"5", "a"}}, // '*' takes a number
        {"%.*s", {"5", "a"}},
        {"%3:s", {"a", "b"}}, // index beyond the values
        {"ends with %", {}},
        {"%-", {"a"}},
    };
    for (const auto& c : cases) {
        QByteArray out = "stale";
        QString error;
        EXPECT_FALSE(FillTemplate(c.pattern, c.args, out, error)) << c.pattern.constData();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(out.isEmpty());
    }
}
