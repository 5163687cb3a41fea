// What the open dialog lists besides plain songs: playlists, CUE sheets, MIDI, names in an old
// encoding, and the kinds that cannot be songs here.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include "player/SongDecoder.h"
#include "player/SongSource.h"
#include "tests/player/Fixtures.h"

using playertest::ReadAll;
using playertest::Songs;

namespace {

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A native path from raw bytes (names that are not UTF-8 cannot go through QString).
std::string Native(const QByteArray& bytes) {
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// "中文歌" in GBK.
const QByteArray kGbkName("\xD6\xD0\xCE\xC4\xB8\xE8", 6);
const QString kChineseName = QString::fromUtf8("中文歌");

class SongSources : public ::testing::Test {
protected:
    void SetUp() override {
        song_ = Songs::Get().Path("tone_cbr.mp3");
        ASSERT_FALSE(song_.isEmpty());
        dir_ = Songs::Get().Dir() + "/sources";
        QDir(dir_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_ + "/sub"));
        zez::SongDecoder direct;
        ASSERT_TRUE(direct.Open(song_.toStdString()));
        samples_ = direct.TotalSamples();
    }
    QString Copy(const QString& name) {
        const QString path = dir_ + "/" + name;
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(song_, path));
        return path;
    }
    QString song_, dir_;
    int64_t samples_ = 0;
};

} // namespace

TEST_F(SongSources, PlaylistOpensItsFirstPlayableEntry) {
    const QString target = Copy("sub/" + kChineseName + ".mp3");
    struct Case {
        const char* name;
        QByteArray text;
    };
    const QByteArray utf8Entry = ("sub/" + kChineseName + ".mp3").toUtf8();
    const QByteArray gbkEntry = "sub\\" + kGbkName + ".mp3"; // a GBK list with Windows separators
    const Case cases[] = {
        // Comments, a missing song, a web address and an undecodable file come first.
        {"list.m3u8", "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:5,Tone\r\nmissing.mp3\r\nhttp://example.com/a.mp3\r\n"
                      "list.m3u8\r\n\r\n" +
                          utf8Entry + "\r\n"},
        {"gbk.m3u", "#EXTM3U\n" + gbkEntry + "\n"},
        {"absolute.m3u", (QDir(dir_).absolutePath() + "/" + QString::fromUtf8(utf8Entry)).toUtf8() + "\n"},
    };
    for (const Case& c : cases) {
        const QString list = dir_ + "/" + c.name;
        ASSERT_TRUE(WriteBytes(list, c.text));
        zez::SongDecoder d;
        ASSERT_TRUE(d.Open(list.toStdString())) << c.name;
        EXPECT_EQ(QFileInfo(QString::fromStdString(d.Path())), QFileInfo(target)) << c.name;
        EXPECT_EQ(d.TotalSamples(), samples_) << c.name;
        EXPECT_EQ(int64_t(ReadAll(d).size()) / d.Channels(), samples_) << c.name;
    }
}

TEST_F(SongSources, PlaylistsWithNothingPlayableFail) {
    ASSERT_TRUE(WriteBytes(dir_ + "/junk.mp3", QByteArray(3000, 'x')));
    for (const QByteArray& text : {QByteArray(), QByteArray("#EXTM3U\n"), QByteArray("junk.mp3\nnone.mp3\n"),
                                   QByteArray("self.m3u\n"), QByteArray("https://example.com/x.mp3\n")}) {
        ASSERT_TRUE(WriteBytes(dir_ + "/self.m3u", text));
        zez::SongDecoder d;
        EXPECT_FALSE(d.Open((dir_ + "/self.m3u").toStdString())) << text.toStdString();
    }
}

TEST_F(SongSources, CueSheetOpensItsAudioFileWhole) {
    const QString target = Copy("album.mp3");
    ASSERT_TRUE(WriteBytes(dir_ + "/album.cue",
                           "REM GENRE Pop\r\nPERFORMER \"Someone\"\r\nFILE \"album.mp3\" MP3\r\n"
                           "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                           "  TRACK 02 AUDIO\r\n    INDEX 01 00:02:00\r\n"));
    zez::SongDecoder d;
    ASSERT_TRUE(d.Open((dir_ + "/album.cue").toStdString()));
    EXPECT_EQ(QFileInfo(QString::fromStdString(d.Path())), QFileInfo(target));
    EXPECT_EQ(d.TotalSamples(), samples_);

    // A sheet whose file is missing opens nothing.
    ASSERT_TRUE(WriteBytes(dir_ + "/lost.cue", "FILE \"gone.wav\" WAVE\n  TRACK 01 AUDIO\n"));
    zez::SongDecoder lost;
    EXPECT_FALSE(lost.Open((dir_ + "/lost.cue").toStdString()));
}

TEST_F(SongSources, NamesInGbkOpen) {
    // A file whose name is GBK bytes, asked for by its Chinese name or as shown with
    // replacement characters (what becomes of such a name on the way through UTF-16).
    const QByteArray path = QFile::encodeName(dir_) + "/" + kGbkName + ".mp3";
    ASSERT_TRUE(QFile::copy(song_, QFile::decodeName(QFile::encodeName(dir_) + "/tmp.mp3")));
    ASSERT_EQ(std::rename((QFile::encodeName(dir_) + "/tmp.mp3").constData(), path.constData()), 0);
    for (const QString& asked : {dir_ + "/" + kChineseName + ".mp3", QString::fromUtf8(path)}) {
        zez::SongDecoder d;
        ASSERT_TRUE(d.Open(asked.toStdString())) << asked.toStdString();
        EXPECT_EQ(d.Path(), Native(path));
        EXPECT_EQ(d.TotalSamples(), samples_);
    }
    // Qt cannot name it, so it cannot remove it with the temporary folder.
    EXPECT_EQ(std::remove(path.constData()), 0);
}

TEST_F(SongSources, KindsThatCannotBeSongsHereFail) {
    // A CD track shortcut as Windows writes it, and files of the host player's own.
    QByteArray cda("RIFF\x24\x00\x00\x00"
                   "CDDAfmt \x18\x00\x00\x00",
                   20);
    cda += QByteArray(24, '\x01');
    for (const auto& [name, bytes] : {std::pair<QString, QByteArray>{"Track01.cda", cda},
                                      {"song.ztm", QByteArray(4096, '\x11')},
                                      {"song.ztl", QByteArray("[00:01.00]words\n")}}) {
        ASSERT_TRUE(WriteBytes(dir_ + "/" + name, bytes));
        zez::SongDecoder d;
        EXPECT_FALSE(d.Open((dir_ + "/" + name).toStdString())) << name.toStdString();
    }
    // The same bytes as a real song under such a name: still not a song here, opened or listed.
    const QString disguised = Copy("song2.ztm");
    zez::SongDecoder d;
    EXPECT_FALSE(d.Open(disguised.toStdString()));
    ASSERT_TRUE(WriteBytes(dir_ + "/kinds.m3u", "song2.ztm\nTrack01.cda\n"));
    zez::SongDecoder listed;
    EXPECT_FALSE(listed.Open((dir_ + "/kinds.m3u").toStdString()));
}

namespace {

// A small standard MIDI file: four quarter notes at 120 beats a minute (two seconds).
QByteArray MidiSong() {
    QByteArray events;
    auto add = [&](std::initializer_list<int> bytes) {
        for (int b : bytes)
            events.append(char(b));
    };
    for (int note : {60, 64, 67, 72}) {
        add({0x00, 0x90, note, 100});     // at once: note on
        add({0x83, 0x60, 0x80, note, 0}); // 480 ticks later: note off
    }
    add({0x00, 0xFF, 0x2F, 0x00});
    QByteArray file("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14);
    file += "MTrk";
    const uint32_t size = uint32_t(events.size());
    file += char(size >> 24);
    file += char(size >> 16);
    file += char(size >> 8);
    file += char(size);
    return file + events;
}

QByteArray Rmi(const QByteArray& midi) {
    auto le32 = [](uint32_t v) {
        return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24);
    };
    QByteArray data = "data" + le32(uint32_t(midi.size())) + midi;
    if (midi.size() % 2) data += '\0';
    return "RIFF" + le32(uint32_t(4 + data.size())) + "RMID" + data;
}

} // namespace

TEST_F(SongSources, MidiRendersWithExactLengthAndSeek) {
    ASSERT_TRUE(WriteBytes(dir_ + "/song.mid", MidiSong()));
    ASSERT_TRUE(WriteBytes(dir_ + "/song.rmi", Rmi(MidiSong())));
    std::vector<int16_t> first;
    for (const char* name : {"song.mid", "song.rmi"}) {
        zez::SongDecoder d;
        ASSERT_TRUE(d.Open((dir_ + "/" + name).toStdString())) << name;
        EXPECT_EQ(d.SampleRate(), 44100);
        EXPECT_EQ(d.Channels(), 2);
        // Two seconds of notes, then what still sounds; never more than a few seconds of tail.
        EXPECT_GE(d.Duration(), 2.0) << name;
        EXPECT_LT(d.Duration(), 8.0) << name;
        const std::vector<int16_t> whole = ReadAll(d);
        ASSERT_EQ(int64_t(whole.size()) / 2, d.TotalSamples()) << name;
        // Sound while the notes play (the third note from 1 s on).
        int peak = 0;
        for (size_t i = 2 * 44100; i < 2 * 66150; ++i)
            peak = std::max(peak, std::abs(int(whole[i])));
        EXPECT_GT(peak, 1000) << name;
        // A seek lands on the same samples the straight rendering has there.
        d.SeekSample(54321);
        std::vector<int16_t> part(2 * 4096);
        ASSERT_EQ(d.Read(part.data(), 4096), 4096);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + 2 * 54321)) << name;
        // The same song in a RIFF wrapper renders the same.
        if (first.empty())
            first = whole;
        else
            EXPECT_EQ(whole, first);
        const std::string rendering = d.Path();
        d.Close();
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(rendering))) << "rendering left behind";
    }
    for (const auto& [name, bytes] : {std::pair<QString, QByteArray>{"junk.mid", QByteArray(2000, 'm')},
                                      {"cut.mid", MidiSong().left(20)},
                                      {"empty.midi", QByteArray()}}) {
        ASSERT_TRUE(WriteBytes(dir_ + "/" + name, bytes));
        zez::SongDecoder d;
        EXPECT_FALSE(d.Open((dir_ + "/" + name).toStdString())) << name.toStdString();
    }
}

// The player, the window and the scanner open a song together: a MIDI song is rendered once for all
// of them, its file goes with the last, and a changed song is rendered anew.
TEST_F(SongSources, MidiSongOpenedTogetherIsRenderedOnce) {
    const std::string song = (dir_ + "/shared.mid").toStdString();
    ASSERT_TRUE(WriteBytes(dir_ + "/shared.mid", MidiSong()));
    std::vector<std::unique_ptr<zez::SongDecoder>> decoders;
    std::vector<std::thread> openers;
    std::atomic<int> opened{0};
    for (int i = 0; i < 3; ++i)
        decoders.push_back(std::make_unique<zez::SongDecoder>());
    for (auto& d : decoders)
        openers.emplace_back([&d, &song, &opened] { opened += d->Open(song) ? 1 : 0; });
    for (std::thread& t : openers)
        t.join();
    ASSERT_EQ(opened, 3);
    const std::string rendering = decoders[0]->Path();
    EXPECT_EQ(decoders[1]->Path(), rendering);
    EXPECT_EQ(decoders[2]->Path(), rendering);
    decoders[0]->Close();
    decoders[1].reset();
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(rendering))) << "the third still reads it";
    EXPECT_EQ(int64_t(ReadAll(*decoders[2]).size()) / 2, decoders[2]->TotalSamples());
    decoders[2]->Close();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(rendering))) << "rendering left behind";

    zez::SongDecoder before;
    ASSERT_TRUE(before.Open(song));
    ASSERT_TRUE(WriteBytes(dir_ + "/shared.mid", Rmi(MidiSong())));
    zez::SongDecoder after;
    ASSERT_TRUE(after.Open(song));
    EXPECT_NE(after.Path(), before.Path());
}

// ---------------------------------------------------------------------------------------------
// Names in an old encoding, matched by what they show as: the cases worked out by hand from the
// bytes (a replacement character stands for one or more bytes that are not UTF-8).

namespace {

const std::string R = "\xEF\xBF\xBD"; // U+FFFD as UTF-8

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

bool Shows(const std::string& name, const std::string& shown) {
    long budget = 1L << 30;
    return zez::MatchesShownName(name, shown, budget);
}

// A folder of its own holding files with exactly these byte names.
class NameFolder {
public:
    NameFolder() { EXPECT_TRUE(dir_.isValid()); }
    std::string Path() const { return QFile::encodeName(dir_.path()).toStdString(); }
    std::string Add(const std::string& name, const std::string& bytes = "song") {
        const std::string path = Path() + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr) << path;
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }
    // Qt cannot name files whose names are not UTF-8, so they go by their bytes.
    ~NameFolder() { std::filesystem::remove_all(Path()); }

private:
    QTemporaryDir dir_;
};

} // namespace

TEST(ShownNames, MatchTheNamesBytes) {
    // "中文歌.mp3" in GBK: D6 D0 CE C4 B8 E8 .mp3. As UTF-8, D6, D0 and CE start no sequence,
    // C4 B8 is "ĸ" (U+0138), and E8 is cut short by the dot.
    const std::string gbkSong = "\xD6\xD0\xCE\xC4\xB8\xE8.mp3";
    const std::string k = "\xC4\xB8";
    const struct {
        std::string name, shown;
        bool match;
    } cases[] = {
        {gbkSong, R + R + R + k + R + ".mp3", true}, // one replacement per byte
        {gbkSong, R + k + R + ".mp3", true},         // one per run
        {gbkSong, R + R + k + R + ".mp3", true},
        {gbkSong, QString::fromUtf8(QByteArray::fromStdString(gbkSong)).toStdString(),
         true},                                           // as Qt shows it
        {gbkSong, R + R + R + R + k + R + ".mp3", false}, // more replacements than bytes
        {gbkSong, R + k + R + R + ".mp3", false},
        {gbkSong, R + R + R + R + ".mp3", false}, // "ĸ" is text, not replaced
        {gbkSong, k + R + ".mp3", false},         // the first run shown as nothing
        {gbkSong, R + k + R + ".wav", false},
        {gbkSong, R + k + R + ".mp", false},
        {gbkSong, R + k + R + ".mp3x", false},
        {"plain.mp3", "plain.mp3", true},
        {"plain.mp3", "plain" + R + "mp3", false},
        {"", "", true},
        {"a", "", false},
        {"", R, false},
        // A name holding a real U+FFFD beside bytes that are not UTF-8: each needs its own.
        {"\xFF" + R + "a", R + R + "a", true},
        {"\xFF" + R + "a", R + "a", false},
        {"\xFF" + R + "a", R + R + R + "a", false},
        // A sequence cut short at the end of the name.
        {"x\xE4\xB8", "x" + R, true},
        {"x\xE4\xB8", "x" + R + R, true},
        {"x\xE4\xB8", "x" + R + R + R, false},
        // Shown text that is not UTF-8 itself reads as no name.
        {"\xFF", "\xFF", false},
        // A long run shown by fewer replacements, and by too many.
        {Repeat("\x80", 40) + ".mp3", Repeat(R, 16) + ".mp3", true},
        {Repeat("\x80", 40) + ".mp3", Repeat(R, 40) + ".mp3", true},
        {Repeat("\x80", 40) + ".mp3", Repeat(R, 41) + ".mp3", false},
        {Repeat("\x80", 40) + ".mp3", Repeat(R, 16) + ".wav", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shows(c.name, c.shown), c.match)
            << testing::PrintToString(c.name) << " as " << testing::PrintToString(c.shown);
}

TEST(ShownNames, WorkStaysWithinItsBudget) {
    // The hardest shape: every split of a long run is a way to read it, and the ending differs.
    const std::string name = Repeat("\xD6\xD0", 120) + ".mp3";
    const std::string shown = Repeat(R, 80) + ".wav";
    long budget = 1L << 30;
    EXPECT_FALSE(zez::MatchesShownName(name, shown, budget));
    const long used = (1L << 30) - budget;
    EXPECT_GT(used, 0);
    // Bounded by the product of the two lengths.
    EXPECT_LE(used, long(2 * (name.size() + 1) * (shown.size() + 1)));
    // A budget too small to settle it: no match, and nothing is overspent.
    long small = 100;
    EXPECT_FALSE(zez::MatchesShownName(name, Repeat(R, 80) + ".mp3", small));
    EXPECT_LE(small, 0);
    EXPECT_GT(small, -1000);
}

// A list entry of replacement characters with another ending, in a folder holding a song whose
// GBK name is a long run of bytes that are not UTF-8: resolved at once (it once took hours), and the
// songs the list does name are still found.
TEST(ShownNames, ReplacementRunsInAListResolveQuickly) {
    NameFolder folder;
    const std::string longGbk = Repeat("\xD6\xD0\xCE\xC4", 24) + ".mp3";
    const std::string song = folder.Add(longGbk);
    folder.Add(Repeat("\x80", 64) + ".mp3");
    const std::string list = folder.Add("list.m3u", Repeat(R, 16) + ".wav\n" + Repeat(R, 10) + ".wav\n" +
                                                        Repeat(R, 80) + ".mp3\n");
    EXPECT_EQ(zez::SongCandidates(list), std::vector<std::string>{song});
}

// Many hostile entries in a folder of many hostile names: the work for that folder is bounded, and
// a name that reads the same in GBK is found all the same.
TEST(ShownNames, HostileListsInACrowdedFolderFinish) {
    NameFolder folder;
    for (int i = 0; i < 300; ++i)
        folder.Add(Repeat("\x80", 100 + i % 50) + "\xD6\xD0" + std::to_string(i) + ".mp3");
    const std::string song = folder.Add("\xD6\xD0\xCE\xC4\xB8\xE8.mp3"); // "中文歌.mp3"
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += Repeat(R, 12 + i % 20) + ".wav\n";
    text += "中文歌.mp3\n";
    const std::string list = folder.Add("list.m3u8", text);
    EXPECT_EQ(zez::SongCandidates(list), std::vector<std::string>{song});
}

// A GBK list with Windows separators whose song name holds a character ending in the byte of a
// backslash ("昞" is 95 5C): the character stays whole, in the GBK-named file and in the Chinese one.
TEST(ShownNames, GbkCharactersEndingInABackslashStayWhole) {
    NameFolder folder;
    ASSERT_EQ(::mkdir((folder.Path() + "/sub").c_str(), 0755), 0);
    const std::string gbkNamed = folder.Add("sub/\x95\x5C.mp3");
    const std::string list = folder.Add("gbk.m3u", "sub\\\x95\x5C.mp3\r\n");
    EXPECT_EQ(zez::SongCandidates(list), std::vector<std::string>{gbkNamed});
    ASSERT_EQ(std::remove(gbkNamed.c_str()), 0);
    const std::string chineseNamed = folder.Add("sub/昞.mp3");
    EXPECT_EQ(zez::SongCandidates(list), std::vector<std::string>{chineseNamed});
}

// A pipe named like a list is not read (reading it would wait for a writer for ever); a list
// named many ways is read once.
TEST(ShownNames, ListsAreReadOnceAndOnlyFromFiles) {
    NameFolder folder;
    ASSERT_EQ(::mkfifo((folder.Path() + "/pipe.m3u").c_str(), 0644), 0);
    const std::string song = folder.Add("song.mp3");
    const std::string first = folder.Add("first.m3u", "pipe.m3u\nsong.mp3\n");
    EXPECT_EQ(zez::SongCandidates(first), std::vector<std::string>{song});

    std::string inner;
    for (int i = 0; i < 20000; ++i)
        inner += "missing" + std::to_string(i) + ".mp3\n";
    folder.Add("inner.m3u", inner + "song.mp3\n");
    std::string outer;
    for (int i = 0; i < 3000; ++i)
        outer += "." + Repeat("/", 1 + i % 5) + Repeat("./", i % 7) + "inner.m3u\n";
    const std::string list = folder.Add("outer.m3u", outer + "./song.mp3\n");
    const std::vector<std::string> songs = zez::SongCandidates(list);
    ASSERT_EQ(songs.size(), 1u); // one file, however it was named
    EXPECT_TRUE(std::filesystem::equivalent(songs[0], song)) << songs[0];
}
