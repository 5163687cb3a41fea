#include <gtest/gtest.h>

#include <QStringList>

#include "app/uParseFileName.h"
#include "platform/CodePage.h"

namespace {

QStringList Keywords(const QByteArray& gbk) {
    TTitleKeywords r;
    ParseSongTitle(gbk.constData(), static_cast<int>(gbk.size()), &r);
    QStringList out;
    for (int i = 0; i < r.KeywordCount; ++i)
        out << platform::FromGbk(r.Keywords[i]);
    for (int i = r.KeywordCount; i < int(r.Keywords.size()); ++i)
        EXPECT_TRUE(r.Keywords[i].isEmpty()) << "slot " << i << " of " << gbk.toHex().constData();
    return out;
}

QStringList Keywords(const QString& name) {
    return Keywords(platform::ToGbk(name));
}

} // namespace

// Each expectation was worked out by hand from the byte rules of the scan.
TEST(SongTitleKeywords, DownloadNames) {
    const struct {
        const char16_t* name;
        QStringList want;
    } cases[] = {
        {u"ABC - 中文", {"ABC", "中文"}},
        {u"01-ABC - 中文", {"ABC", "中文"}},     // track number: digits shorter than 4
        {u"ABC - 中文(remix)", {"ABC", "中文"}}, // bracketed note never becomes a keyword
        {u"ABC - 中文.mp3", {"ABC", "中文"}},    // an extension left on the name
        {u"周杰伦 - 稻香", {"周杰伦", "稻香"}},
        {u"【高清】周杰伦 - 稻香", {"周杰伦", "稻香"}},
        {u"周杰伦 - 稻香（Live版）", {"周杰伦", "稻香"}},
        {u"周杰伦《稻香》", {"周杰伦", "稻香"}},
        {u"周杰伦、蔡依林 - 布拉格广场", {"周杰伦", "蔡依林", "布拉格广场"}},
        {u"Beyond - 海阔天空 [320kbps]", {"Beyond", "海阔天空"}},
        {u"Michael Jackson - Beat  It", {"Michael Jackson", "Beat It"}}, // one space kept, two collapse
        {u"Michael_Jackson-Thriller", {"Michael Jackson", "Thriller"}},  // underscore reads as a space
        {u"周杰伦 - 2004 - 七里香", {"周杰伦", "2004", "七里香"}},       // a year is kept
        {u"20040101 七里香", {"七里香"}},                                // eight digits are not
        {u"ABC - 中文 - dj", {"ABC", "中文"}},
        {u"ABC - 中文 - DJ", {"ABC", "中文", "DJ"}}, // the word list is case-sensitive
        {u"王菲 - 流行", {"王菲"}},
        {u"王菲-流行金曲", {"王菲"}},                         // at most 8 bytes containing a listed word
        {u"王菲-流行金曲精选集", {"王菲", "流行金曲精选集"}}, // longer ones skip the list
        {u"王菲 - 红豆 - 英文版", {"王菲", "红豆"}},
        {u"ABC - ABC - 中文", {"ABC", "中文"}}, // a repeat of a kept keyword
        {u"中A文", {"中A文"}},                  // a lone letter stays in the Chinese run
        {u"中AB文", {"中", "AB", "文"}},
        {u"ABC (中文", {"ABC", "中文"}}, // an opener without its closer only separates
        {u"aa-bb-cc-dd-ee-ff", {"aa", "bb", "cc", "dd"}},
        {u"S.H.E - 不想长大", {"S.H.E", "不想长大"}},
        {u"A-Lin - 给我一个理由忘记", {"Lin", "给我一个理由忘记"}}, // a one-byte run is dropped
        {u"3.5 - 中文", {"中文"}},                                  // "3.5" is one short number
        {u"ABC - 中文[廬山", {"ABC", "中文", "山"}},                // 廬's second byte is ']' (0x5D)
        {u"", {}},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(Keywords(name), c.want) << name.toStdString();
    }
}

TEST(SongTitleKeywords, ByteLevelRules) {
    const struct {
        QByteArray gbk;
        QList<QByteArray> want;
    } cases[] = {
        // 【啊颗】: the pair A1 BF is found across 啊 and 颗, so the scan resumes on 颗's second byte.
        {"\xA1\xBE\xB0\xA1\xBF\xC5\xA1\xBF"
         "ABC - \xD6\xD0\xCE\xC4",
         {"\xC5\xA1\xBF"
          "A",
          "BC", "\xD6\xD0\xCE\xC4"}},
        {"ABC - \xD6\xD0\xCE\xC4\xD6", {"ABC", "\xD6\xD0\xCE\xC4"}}, // a lone lead byte at the end
        {QByteArray("ABC\0DEF - GHI", 13), {}},                      // a zero byte ends the name
        {QByteArray("ABCD - EF\0GH", 12), {"ABCD"}},
        {"AB\x01\x1F"
         "CD",
         {"ABCD"}}, // control bytes are skipped
        {"AB?CD", {"ABCD"}},
        {QByteArray(250, '\x01') + "ABCDEFG", {"ABCDE"}}, // only 255 bytes are scanned
    };
    for (const auto& c : cases) {
        TTitleKeywords r;
        ParseSongTitle(c.gbk.constData(), static_cast<int>(c.gbk.size()), &r);
        QList<QByteArray> got(r.Keywords.begin(), r.Keywords.begin() + r.KeywordCount);
        EXPECT_EQ(got, c.want) << c.gbk.toHex().constData();
    }
}

TEST(SongTitleKeywords, MissingInputs) {
    ParseSongTitle("ABC - DEF", 9, nullptr); // no result: nothing to fill, no crash
    TTitleKeywords r;
    r.KeywordCount = 3;
    r.Keywords[0] = "stale";
    ParseSongTitle(nullptr, 9, &r);
    EXPECT_EQ(r.KeywordCount, 0);
    EXPECT_TRUE(r.Keywords[0].isEmpty());
    ParseSongTitle("ABC - DEF", 0, &r);
    EXPECT_EQ(r.KeywordCount, 0);
}

TEST(SongTitleKeywords, ClosingBrackets) {
    const struct {
        QByteArray data;
        uint8_t opener;
        int want;
    } cases[] = {
        {"abc)d)", '(', 3},     {"abc]", '[', 3},          {"}", '{', 0},
        {"abc", '(', -1},       {"abc)", '[', -1},         {"abc)", '<', -1},
        {"", '(', -1},          {"x\xA1\xBFy", 0xA1, 1},   {"\xA1", 0xA1, -1},
        {"\xA3\xA9", 0xA3, 0},  {"\xB0\xA3\xA9", 0xA3, 1}, // any byte position
        {"\xA1\xBF", 0xA3, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindClosingBracket(c.data.constData(), static_cast<int>(c.data.size()), c.opener), c.want)
            << c.data.toHex().constData();
    EXPECT_EQ(FindClosingBracket("abc)", 3, '('), -1); // the length bounds the search
}

TEST(SongTitleKeywords, NoiseRules) {
    const auto noise = [](const QByteArray& word, int kind, const QList<QByteArray>& before = {}) {
        TTitleKeywords r;
        for (const QByteArray& b : before)
            r.Keywords[r.KeywordCount++] = b;
        r.Keywords[r.KeywordCount] = word;
        return IsNoiseKeyword(&r, r.KeywordCount, kind);
    };
    EXPECT_TRUE(noise("123", 2));
    EXPECT_FALSE(noise("1234", 2));
    EXPECT_FALSE(noise("1234567", 2));
    EXPECT_TRUE(noise("12345678", 2));
    EXPECT_TRUE(noise(QByteArray(40, '\xB0'), 0));
    EXPECT_FALSE(noise(QByteArray(38, '\xB0'), 0));
    EXPECT_TRUE(noise(QByteArray(60, 'a'), 1));
    EXPECT_FALSE(noise(QByteArray(59, 'a'), 1));
    EXPECT_TRUE(noise("mp3", 1));
    EXPECT_FALSE(noise("MP3", 1));
    EXPECT_TRUE(noise("TV", 1));
    EXPECT_FALSE(noise("TVB", 1)); // whole words only
    EXPECT_TRUE(noise("my remix", 1));
    EXPECT_FALSE(noise("the remix", 1));                              // 9 bytes skip the list
    EXPECT_TRUE(noise(platform::ToGbk(QStringLiteral("主題曲")), 0)); // traditional form in the list too
    EXPECT_TRUE(noise("Abc", 1, {"Abc"}));
    EXPECT_FALSE(noise("abc", 1, {"Abc"}));
    TTitleKeywords r;
    EXPECT_FALSE(IsNoiseKeyword(nullptr, 0, 2));
    EXPECT_FALSE(IsNoiseKeyword(&r, -1, 2));
    EXPECT_FALSE(IsNoiseKeyword(&r, 5, 2));
    EXPECT_TRUE(IsNoiseKeyword(&r, 4, 2)); // the working slot is in range; empty digits are noise
}

TEST(SongTitleKeywords, SplitGivesSingerAndSong) {
    const struct {
        const char16_t* file;
        const char16_t* singer;
        const char16_t* song;
    } cases[] = {
        {u"周杰伦 - 稻香.mp3", u"周杰伦", u"稻香"},
        {u"01. Beyond - 海阔天空 (Live).flac", u"Beyond", u"海阔天空"},
        {u"稻香.mp3", u"", u"稻香"},         // one keyword: the whole name is the song
        {u"01.wav", u"", u"01"},             // none
        {u"Track 05.mp3", u"", u"Track 05"}, // "Track 05" is one noise run
    };
    for (const auto& c : cases) {
        const TSongTitle t = SplitSongTitle(QString::fromUtf16(c.file));
        EXPECT_EQ(t.Singer, QString::fromUtf16(c.singer)) << QString::fromUtf16(c.file).toStdString();
        EXPECT_EQ(t.Song, QString::fromUtf16(c.song)) << QString::fromUtf16(c.file).toStdString();
    }
}
