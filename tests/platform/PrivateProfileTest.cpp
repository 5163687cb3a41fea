/*
 * Checks GetPrivateProfileString against an INI file written into a temporary folder. It covers
 * case-blind section and key matching, trimmed blanks, one pair of quotes removed and bytes
 * returned unconverted. It also covers values cut to fit the buffer and the default returned for a
 * missing file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/PrivateProfile.h"

namespace {
QString WriteIni(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("optionv5.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}
} // namespace

TEST(PrivateProfile, ReadsLikeTheProfileReader) {
    QTemporaryDir dir;
    // The [Other] section holds the same key earlier, so a reader that ignored sections would
    // return "wrong".
    const QString ini = WriteIni(dir, "; comment\r\n[Other]\r\nUpLoad=wrong\r\n"
                                      "[kLiNgMo]\r\n  upload =  http://a/b?x=1  \r\nQuoted=\"  spaced \"\r\n"
                                      "Empty=\r\nGbk=\xC1\xE5\xC9\xF9\r\n[Later]\r\nPinda=later\r\n");
    const struct {
        const char* key;
        QByteArray want;
    } cases[] = {
        {"UpLoad", "http://a/b?x=1"}, // case-insensitive section and key, blanks trimmed
        {"Quoted", "  spaced "},      // one pair of quotes dropped
        {"Empty", ""},
        {"Gbk", "\xC1\xE5\xC9\xF9"}, // bytes as stored
        {"Pinda", ""},               // a key of another section
        {"Missing", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::GetPrivateProfileString("Klingmo", c.key, "", ini, 260), c.want) << c.key;
}

TEST(PrivateProfile, CutsLongValuesToTheBuffer) {
    QTemporaryDir dir;
    const QByteArray longValue(400, 'x');
    const QString ini = WriteIni(dir, "[Klingmo]\nRecommand=" + longValue + "\n");
    // A buffer size of 260 yields at most 259 bytes of the 400-byte value.
    EXPECT_EQ(platform::GetPrivateProfileString("Klingmo", "Recommand", "", ini, 260), longValue.left(259));
}

TEST(PrivateProfile, MissingFileGivesTheDefault) {
    QTemporaryDir dir;
    EXPECT_EQ(platform::GetPrivateProfileString("Klingmo", "UpLoad", "", dir.filePath("none.ini"), 260),
              QByteArray());
    // With no file at all, whatever default is passed comes back unchanged.
    EXPECT_EQ(platform::GetPrivateProfileString("Klingmo", "UpLoad", "dflt", dir.filePath("none.ini"), 260),
              "dflt");
}
