// What the open dialog lists besides plain songs: playlists, CUE sheets, MIDI, names in an old
// encoding, and the kinds that cannot be songs here.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "player/SongDecoder.h"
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
    // The same bytes as a real song under such a name: still not a song here.
    const QString disguised = Copy("song2.ztm");
    zez::SongDecoder d;
    EXPECT_FALSE(d.Open(disguised.toStdString()));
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
