// vorntone-cut: its arguments, and the program run as a process on generated songs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "audio/uEncoderModule.h"
#include "cli/CutOptions.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/SongSynth.h"

using namespace vt_audio_test;

TEST(CutTimes, SecondsAndClockForms) {
    const std::pair<const char*, int64_t> good[] = {
        {"75", 75000},       {"75.5", 75500},         {"0.0004", 0},   {"0.0005", 1},  {"1:15", 75000},
        {"1:15.250", 75250}, {"01:02:03.5", 3723500}, {"0:00.001", 1}, {" 12 ", 12000}};
    for (auto [text, ms] : good) {
        const auto t = ParseCutTime(QString::fromLatin1(text));
        ASSERT_TRUE(t.has_value()) << text;
        EXPECT_EQ(*t, ms) << text;
    }
    for (const char* bad : {"", "-1", "1:60", "1:75.0", "a", "1::2", "1:2:3:4", "1:-5", "nan", "inf", "1e12"})
        EXPECT_FALSE(ParseCutTime(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(CutOptionsParsing, DefaultsAndFormatFromTheExtension) {
    QString error;
    auto o = ParseCutOptions({"song.flac", "-o", "ring.MP3"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->Format, 1);
    EXPECT_EQ(o->Channels, 2);
    EXPECT_EQ(o->Volume, 10000);
    EXPECT_EQ(o->BitRateKbps, 128);
    EXPECT_FALSE(o->StartMs);
    EXPECT_FALSE(o->EndMs);

    o = ParseCutOptions({"-o", "ring.wav", "--start", "1:00", "--end", "90", "--fade-in", "2000",
                         "--fade-out", "1500", "--volume", "1.5", "--mono", "song.mp3"},
                        error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->Song, "song.mp3");
    EXPECT_EQ(o->Format, 0);
    EXPECT_EQ(*o->StartMs, 60000);
    EXPECT_EQ(*o->EndMs, 90000);
    EXPECT_EQ(o->FadeInMs, 2000);
    EXPECT_EQ(o->FadeOutMs, 1500);
    EXPECT_EQ(o->Volume, 15000);
    EXPECT_EQ(o->Channels, 1);

    o = ParseCutOptions({"song.mp3", "-o", "ring.bin", "--format", "mp3", "--bitrate", "320"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->Format, 1);
    EXPECT_EQ(o->BitRateKbps, 320);
}

TEST(CutOptionsParsing, DoubleDashEndsTheOptions) {
    QString error;
    auto o = ParseCutOptions({"-o", "ring.wav", "--", "-song.mp3"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->Song, "-song.mp3");
    EXPECT_EQ(o->Output, "ring.wav");
    o = ParseCutOptions({"-o", "ring.wav", "--mono", "--", "--help"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_FALSE(o->Help);
    EXPECT_EQ(o->Song, "--help");
    EXPECT_EQ(o->Channels, 1);
    o = ParseCutOptions({"-", "-o", "ring.wav"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->Song, "-");
}

TEST(CutOptionsParsing, BadArgumentsAreRefusedWithAReason) {
    const QStringList cases[] = {
        {},
        {"song.mp3"},
        {"-o", "ring.mp3"},
        {"song.mp3", "-o", "ring.flac"},                   // no format for that extension
        {"song.mp3", "-o", "ring.mp3", "--bitrate", "48"}, // no code for 48 kbit/s
        {"song.mp3", "-o", "ring.mp3", "--bitrate", "24"}, // would become 32 kbit/s
        {"song.mp3", "-o", "ring.wav", "--bitrate", "128"},
        {"song.mp3", "-o", "ring.mp3", "--start", "10", "--end", "5"},
        {"song.mp3", "-o", "ring.mp3", "--fade-in", "-5"},
        {"song.mp3", "-o", "ring.mp3", "--volume", "-1"},
        {"song.mp3", "-o", "ring.mp3", "--mono", "--stereo"},
        {"song.mp3", "-o", "ring.mp3", "--format", "flac"},
        {"song.mp3", "-o", "ring.mp3", "--start"},
        {"song.mp3", "-o", "ring.mp3", "--frobnicate"},
        {"song.mp3", "other.mp3", "-o", "ring.mp3"},
        {"-o", "ring.mp3", "--", "a.mp3", "b.mp3"},
        {"song.mp3", "--", "-o", "ring.mp3"}, // after "--", -o is a song: two songs
    };
    for (const QStringList& args : cases) {
        QString error;
        EXPECT_FALSE(ParseCutOptions(args, error)) << args.join(' ');
        EXPECT_FALSE(error.isEmpty()) << args.join(' ');
    }
}

TEST(CutOptionsParsing, NewFormatsLoudnessAndSuggest) {
    QString error;
    auto o = ParseCutOptions({"song.mp3", "-o", "ring.m4r"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->Format, kFormatM4r);
    o = ParseCutOptions({"song.mp3", "-o", "ring.bin", "--format", "OGG", "--loudness", "-14"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->Format, kFormatOgg);
    EXPECT_EQ(*o->LoudnessLufs, -14.0);
    o = ParseCutOptions({"--suggest", "song.mp3"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->Suggest);
    EXPECT_EQ(o->Format, kFormatMp3);
    o = ParseCutOptions({"--suggest", "song.mp3", "--format", "m4r"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->Format, kFormatM4r);
    EXPECT_FALSE(o->Snap);
    o = ParseCutOptions({"song.mp3", "-o", "r.wav", "--start", "10", "--snap"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->Snap);
    for (const QStringList& bad :
         {QStringList{"song.mp3", "-o", "r.mp3", "--loudness", "0"},
          QStringList{"song.mp3", "-o", "r.mp3", "--loudness", "x"},
          QStringList{"song.mp3", "-o", "r.mp3", "--loudness", "-14", "--volume", "2"},
          QStringList{"song.mp3", "-o", "r.ogg", "--bitrate", "128"}, QStringList{"--suggest"}}) {
        EXPECT_FALSE(ParseCutOptions(bad, error)) << bad.join(' ');
    }
    o = ParseCutOptions({"song.mp3", "-o", "r.wav", "--loop", "--loudness", "-14"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->Loop);
    EXPECT_FALSE(ParseCutOptions({"song.mp3", "-o", "r.mp3"}, error)->Loop);
    // The loop's cross-fade takes the place of the fades.
    for (const QStringList& bad : {QStringList{"song.mp3", "-o", "r.mp3", "--loop", "--fade-in", "500"},
                                   QStringList{"song.mp3", "-o", "r.mp3", "--fade-out", "1", "--loop"}}) {
        EXPECT_FALSE(ParseCutOptions(bad, error)) << bad.join(' ');
        EXPECT_TRUE(error.contains("--loop")) << error;
    }
    EXPECT_EQ(FormatCutTime(62500), "1:02.500");
    EXPECT_EQ(FormatCutTime(3723005), "1:02:03.005");
    EXPECT_EQ(*ParseCutTime(FormatCutTime(3723005)), 3723005);
}

namespace {

struct TRun {
    int exitCode = -1;
    QString err;
    QByteArray rawErr;
    QString out;
};

TRun Cut(const QStringList& args, const QString& program = QStringLiteral(VT_PROGRAM_DIR "/vorntone-cut")) {
    QProcess p;
    p.start(program, args);
    TRun r;
    if (!p.waitForFinished(120000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return r;
}

// Runs the program with arguments given as bytes, as a shell passes them.
TRun CutRaw(const std::vector<QByteArray>& args) {
    TRun r;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return r;
    const QByteArray program = VT_PROGRAM_DIR "/vorntone-cut";
    std::vector<char*> argv{const_cast<char*>(program.constData())};
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::execv(program.constData(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        r.rawErr.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = QString::fromUtf8(r.rawErr);
    return r;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The ring maker's temporary files in folder.
QStringList TemporaryFiles(const QString& folder) {
    return QDir(folder).entryList({".vorntone-*"}, QDir::Files | QDir::Hidden);
}

class CutProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        song_ = dir_.filePath("song.wav");
        ASSERT_TRUE(WriteWav16(song_, 2, 44100, NoiseSamples(44100 * 2 * 20)));
        digest_ = FileDigest(song_);
    }
    void TearDown() override { EXPECT_EQ(FileDigest(song_), digest_) << "the song was touched"; }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
    QString song_;
    QByteArray digest_;
};

} // namespace

TEST_F(CutProgram, HelpListsTheExitCodes) {
    QProcess p;
    p.start(QStringLiteral(VT_PROGRAM_DIR "/vorntone-cut"), {"--help"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Usage: vorntone-cut SONG -o OUT"));
    EXPECT_TRUE(out.contains("Exit status"));
}

TEST_F(CutProgram, WritesTheRingAndExitsZero) {
    const TRun wav = Cut({song_, "-o", Path("ring.wav"), "--start", "0:02", "--end", "3.5", "--mono"});
    EXPECT_EQ(wav.exitCode, 0) << wav.err;
    // 1.5 s of mono 16-bit: 66150 frames plus the extra frame, after the 44-byte header.
    EXPECT_EQ(QFileInfo(Path("ring.wav")).size(), 44 + (66150 + 1) * 2);
    const TRun mp3 = Cut({song_, "-o", Path("ring.mp3"), "--end", "2", "--bitrate", "96"});
    EXPECT_EQ(mp3.exitCode, 0) << mp3.err;
    EXPECT_GT(QFileInfo(Path("ring.mp3")).size(), 2 * 96000 / 8 * 9 / 10);
}

TEST_F(CutProgram, FailuresHaveTheirOwnExitCodes) {
    QFile junk(Path("junk.mp3"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    ASSERT_TRUE(QFile::link(song_, Path("link.wav")));
    struct Case {
        const char* what;
        QStringList args;
        int code;
        QString leftBehind;
    };
    const Case cases[] = {
        {"bad arguments", {song_, "-o", Path("r.wav"), "--volume", "x"}, kCutBadArguments, Path("r.wav")},
        {"missing song", {Path("none.mp3"), "-o", Path("r.wav")}, kCutUnreadableSong, Path("r.wav")},
        {"not a song", {Path("junk.mp3"), "-o", Path("r.wav")}, kCutUnreadableSong, Path("r.wav")},
        {"over the song", {song_, "-o", song_}, kCutBadArguments, {}},
        {"over the song by a link", {song_, "-o", Path("link.wav")}, kCutBadArguments, {}},
        {"section after the end",
         {song_, "-o", Path("r.wav"), "--start", "25"},
         kCutBadArguments,
         Path("r.wav")},
        {"missing folder", {song_, "-o", Path("no/r.wav")}, kCutWriteFailed, Path("no")},
    };
    for (const Case& c : cases) {
        const TRun r = Cut(c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.what << ": " << r.err;
        EXPECT_FALSE(r.err.isEmpty()) << c.what;
        if (!c.leftBehind.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.leftBehind)) << c.what;
        }
    }
}

TEST_F(CutProgram, AFullDiskFailsWithoutAPartialFile) {
    TSmallFileSystem full(QStringLiteral("size=128k"));
    if (!full.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    const TRun r = Cut({song_, "-o", full.Path("ring.wav")});
    EXPECT_EQ(r.exitCode, kCutWriteFailed) << r.err;
    EXPECT_FALSE(QFileInfo::exists(full.Path("ring.wav")));
}

TEST_F(CutProgram, MissingLameHasItsOwnCode) {
    // A program folder whose AudioPlugins/ holds a LAME lacking an entry point.
    const QString folder = Path("program");
    ASSERT_TRUE(QDir().mkpath(folder + "/AudioPlugins"));
    ASSERT_TRUE(QFile::copy(VT_PROGRAM_DIR "/vorntone-cut", folder + "/vorntone-cut"));
    ASSERT_TRUE(QFile::copy(VT_PROGRAM_DIR "/libZEZadede.so", folder + "/libZEZadede.so"));
    ASSERT_TRUE(QFile::copy(VT_FAKE_LAME_PARTIAL, folder + "/AudioPlugins/libmp3lame.so.0"));
    const TRun r = Cut({song_, "-o", Path("ring.mp3")}, folder + "/vorntone-cut");
    EXPECT_EQ(r.exitCode, kCutNoLame) << r.err;
    EXPECT_FALSE(QFileInfo::exists(Path("ring.mp3")));
    // WAVE needs no LAME.
    EXPECT_EQ(Cut({song_, "-o", Path("ring.wav"), "--end", "1"}, folder + "/vorntone-cut").exitCode, 0);
}

TEST_F(CutProgram, SignalsCancelAndKeepTheRingThatWasThere) {
    const QString longSong = Path("long.wav");
    ASSERT_TRUE(WriteWav16(longSong, 2, 44100, NoiseSamples(44100 * 2 * 120, 7)));
    const QString out = Path("ring.mp3");
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        ASSERT_TRUE(WriteFile(out, "the ring from before"));
        QProcess p;
        p.start(QStringLiteral(VT_PROGRAM_DIR "/vorntone-cut"), {longSong, "-o", out});
        ASSERT_TRUE(p.waitForStarted());
        // Wait until the job is writing, then interrupt it.
        for (int i = 0; i < 400 && TemporaryFiles(dir_.path()).isEmpty(); ++i)
            QThread::msleep(5);
        ASSERT_FALSE(TemporaryFiles(dir_.path()).isEmpty()) << "signal " << signal;
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "signal " << signal;
        EXPECT_EQ(p.exitCode(), 128 + signal);
        EXPECT_EQ(ReadFile(out), "the ring from before") << "signal " << signal;
        EXPECT_TRUE(TemporaryFiles(dir_.path()).isEmpty()) << "signal " << signal;
    }
}

TEST_F(CutProgram, Mp3RingStartsAtTheMarkedSampleInAGaplessDecoder) {
    // Silence with one click 123 samples after 3 s; the ring from 2 s must have it at 44100 + 123
    // when ffmpeg decodes it (which trims the encoder delay and padding the ring's tag states),
    // and be exactly as long as the same section written as WAVE.
    constexpr int kClick = 3 * 44100 + 123;
    std::vector<int16_t> samples(size_t(2) * 44100 * 8, 0);
    samples[size_t(2) * kClick] = samples[size_t(2) * kClick + 1] = 20000;
    const QString song = Path("click.wav");
    ASSERT_TRUE(WriteWav16(song, 2, 44100, samples));
    const TRun wav = Cut({song, "-o", Path("click_ring.wav"), "--start", "2", "--end", "5"});
    ASSERT_EQ(wav.exitCode, 0) << wav.err;
    const int64_t ringFrames = (QFileInfo(Path("click_ring.wav")).size() - 44) / 4;
    const TRun mp3 = Cut({song, "-o", Path("click_ring.mp3"), "--start", "2", "--end", "5"});
    ASSERT_EQ(mp3.exitCode, 0) << mp3.err;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-nostdin", "-loglevel", "error", "-i", Path("click_ring.mp3"), "-f", "s16le", "-"});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    const auto* s = reinterpret_cast<const int16_t*>(pcm.constData());
    const int64_t frames = pcm.size() / 4;
    int64_t loudest = 0;
    for (int64_t i = 0; i < frames; ++i)
        if (std::abs(s[2 * i]) > std::abs(s[2 * loudest])) loudest = i;
    EXPECT_EQ(loudest, 44100 + 123);
    EXPECT_EQ(frames, ringFrames);
}

TEST_F(CutProgram, AKilledRunLeavesOnlyItsTemporaryFileAndTheNextRunClearsIt) {
    const QString longSong = Path("long.wav");
    ASSERT_TRUE(WriteWav16(longSong, 2, 44100, NoiseSamples(44100 * 2 * 120, 7)));
    const QString out = Path("ring.mp3");
    ASSERT_TRUE(WriteFile(out, "the ring from before"));
    QProcess p;
    p.start(QStringLiteral(VT_PROGRAM_DIR "/vorntone-cut"), {longSong, "-o", out});
    ASSERT_TRUE(p.waitForStarted());
    for (int i = 0; i < 400 && TemporaryFiles(dir_.path()).isEmpty(); ++i)
        QThread::msleep(5);
    p.kill();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(ReadFile(out), "the ring from before");
    EXPECT_EQ(TemporaryFiles(dir_.path()).size(), 1);

    const TRun next = Cut({song_, "-o", Path("other.wav"), "--end", "1"});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_TRUE(TemporaryFiles(dir_.path()).isEmpty());
    EXPECT_EQ(ReadFile(out), "the ring from before");
}

TEST_F(CutProgram, OutputsThatAreNotRegularFilesAreRefusedUntouched) {
    const QString fifo = Path("pipe.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    for (const QString& out : {QStringLiteral("/dev/null"), fifo, dir_.path()}) {
        const TRun r = Cut({song_, "-o", out, "--format", "wav", "--end", "1"});
        EXPECT_EQ(r.exitCode, kCutWriteFailed) << r.err;
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("vorntone-cut: cannot create %1: ").arg(out))) << r.err;
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(CutProgram, OutputNamesThatAreNotUtf8KeepTheirBytes) {
    const QByteArray out = QFile::encodeName(dir_.path()) + "/ring\xe9\xff.wav";
    const TRun r = CutRaw({QFile::encodeName(song_), "-o", out, "--end", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(out.constData(), &st), 0);
    EXPECT_EQ(st.st_size, 44 + (44100 + 1) * 4);
    EXPECT_EQ(::unlink(out.constData()), 0);
    // Nothing else was written (no name with replacement characters).
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"song.wav"});

    // A failure names the file with the bytes it was given.
    const QByteArray missing = QFile::encodeName(dir_.path()) + "/no\xe9/ring.wav";
    const TRun failed = CutRaw({QFile::encodeName(song_), "-o", missing});
    EXPECT_EQ(failed.exitCode, kCutWriteFailed);
    EXPECT_EQ(failed.rawErr, "vorntone-cut: cannot create " + missing + ": no such folder\n");
}

TEST_F(CutProgram, UndecodableSongsAreNamedWithTheReasonAndNothingElse) {
    QFile wav(song_);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray song = wav.readAll();
    wav.close();
    QByteArray unknownCodec = song;
    unknownCodec[20] = 0x34; // the format tag of the fmt chunk
    unknownCodec[21] = 0x12;
    QProcess flac;
    flac.start(QStringLiteral("ffmpeg"),
               {"-loglevel", "error", "-y", "-i", song_, "-t", "2", Path("song.flac")});
    ASSERT_TRUE(flac.waitForFinished(60000));
    QFile flacFile(Path("song.flac"));
    ASSERT_TRUE(flacFile.open(QIODevice::ReadOnly));
    const QByteArray flacHead = flacFile.read(100);
    flacFile.close();
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"junk.mp3", QByteArray(4096, 'x'), "not an audio file"},
        {"empty.mp3", QByteArray(), "empty file"},
        {"cut.wav", song.left(40), "truncated"},
        {"cut.flac", flacHead, "truncated"},
        {"odd.wav", unknownCodec, "unsupported codec with tag 0x1234"},
    };
    for (const auto& c : cases) {
        const QString path = Path(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteFile(path, c.bytes));
        const TRun r = Cut({path, "-o", Path("r.wav")});
        EXPECT_EQ(r.exitCode, kCutUnreadableSong) << c.name;
        // One line of ours: no warnings of the libraries underneath.
        EXPECT_EQ(r.err, QStringLiteral("vorntone-cut: cannot decode the song %1: %2\n")
                             .arg(path, QLatin1String(c.reason)));
        EXPECT_FALSE(QFileInfo::exists(Path("r.wav"))) << c.name;
    }
}

TEST_F(CutProgram, MessagesNameTheReason) {
    TSmallFileSystem readOnly(QStringLiteral("ro,size=64k"));
    TSmallFileSystem full(QStringLiteral("size=128k"));
    struct Case {
        QString out;
        QString reason;
    };
    std::vector<Case> cases = {{Path("no/r.wav"), "no such folder"}, {"/dev/null", "not a regular file"}};
    if (readOnly.Mounted()) cases.push_back({readOnly.Path("r.wav"), "read-only file system"});
    if (full.Mounted()) cases.push_back({full.Path("r.wav"), "disk full"});
    for (const Case& c : cases) {
        const TRun r = Cut({song_, "-o", c.out, "--format", "wav"});
        EXPECT_EQ(r.exitCode, kCutWriteFailed);
        EXPECT_EQ(r.err, QStringLiteral("vorntone-cut: cannot create %1: %2\n").arg(c.out, c.reason));
    }
    const TRun missing = Cut({Path("none.mp3"), "-o", Path("r.wav")});
    EXPECT_EQ(missing.err,
              QStringLiteral("vorntone-cut: cannot read the song %1: no such file\n").arg(Path("none.mp3")));
}

// --start and --end set 50 to 250 ms after a click move onto it: the ring, decoded by ffmpeg, starts
// with the first click and is as long as from it to the second.
TEST_F(CutProgram, SnapMovesTheSectionOntoTheNotes) {
    const TOnsetTrack clicks = ClickTrack(44100, 21, 0.6, 1.0, 0.01);
    ASSERT_GE(clicks.Onsets.size(), 12u);
    std::vector<int16_t> stereo;
    for (int16_t v : clicks.Samples)
        stereo.insert(stereo.end(), {v, v});
    const QString song = Path("clicks.wav");
    ASSERT_TRUE(WriteWav16(song, 2, 44100, stereo));
    const double first = clicks.Onsets[2], last = clicks.Onsets[10];
    for (const auto& [after, format] : {std::pair{50, "wav"}, std::pair{250, "mp3"}}) {
        const QString ring = Path(QStringLiteral("snapped.%1").arg(format));
        const TRun r =
            Cut({song, "-o", ring, "--snap", "--start", FormatCutTime(std::llround(first * 1000) + after),
                 "--end", FormatCutTime(std::llround(last * 1000) + after)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(r.err.contains("the start moves to the note at")) << r.err;
        EXPECT_TRUE(r.err.contains("the end moves to the note at")) << r.err;
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg",
                     {"-nostdin", "-loglevel", "error", "-i", ring, "-ac", "1", "-f", "s16le", "-"});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        const QByteArray pcm = ffmpeg.readAllStandardOutput();
        const auto* s = reinterpret_cast<const int16_t*>(pcm.constData());
        const int64_t frames = pcm.size() / 2;
        EXPECT_NEAR(frames / 44100.0, last - first, 0.010) << format << ", points +" << after << " ms";
        // The first click: the first sample well above the hiss.
        int64_t click = 0;
        while (click < frames && std::abs(s[click]) < 3000)
            ++click;
        EXPECT_LE(click / 44100.0, 0.010) << format << ", points +" << after << " ms";
    }
    // A melody (notes that swell in over 5 ms and ring on under the next): where each point went, as
    // the program reports it, against the notes' known starts.
    const TOnsetTrack melody = Melody(44100, 5, 0.6, 1.0, false);
    const QString tune = Path("melody.wav");
    ASSERT_TRUE(WriteWav16(tune, 1, 44100, melody.Samples));
    const QRegularExpression moved(
        QStringLiteral("the (start|end) moves to the note at (\\d+):(\\d+\\.\\d+)"));
    for (const auto& [note, after] : {std::pair{2, 50}, std::pair{5, 150}, std::pair{9, 250}}) {
        const int64_t start = std::llround(melody.Onsets[note] * 1000) + after;
        const int64_t end = std::llround(melody.Onsets[note + 6] * 1000) + after;
        const TRun r = Cut({tune, "-o", Path("tune.wav"), "--snap", "--start", FormatCutTime(start), "--end",
                            FormatCutTime(end)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        int found = 0;
        for (auto m = moved.globalMatch(r.err); m.hasNext();) {
            const QRegularExpressionMatch at = m.next();
            const double seconds = at.captured(2).toInt() * 60 + at.captured(3).toDouble();
            const double expected = melody.Onsets[at.captured(1) == QLatin1String("start") ? note : note + 6];
            EXPECT_NEAR(seconds, expected, 0.010)
                << at.captured(0).toStdString() << ", points +" << after << " ms";
            ++found;
        }
        EXPECT_EQ(found, 2) << r.err;
    }
    // Halfway between clicks over 0.7 s apart no note is near: the points stay.
    std::vector<int64_t> between;
    for (size_t i = 0; i + 1 < clicks.Onsets.size(); ++i)
        if (clicks.Onsets[i + 1] - clicks.Onsets[i] > 0.7)
            between.push_back(std::llround((clicks.Onsets[i] + clicks.Onsets[i + 1]) * 500));
    ASSERT_GE(between.size(), 2u);
    const TRun stay = Cut({song, "-o", Path("stay.wav"), "--snap", "--start", FormatCutTime(between.front()),
                           "--end", FormatCutTime(between.back())});
    ASSERT_EQ(stay.exitCode, 0) << stay.err;
    EXPECT_FALSE(stay.err.contains("moves")) << stay.err;
    EXPECT_NEAR((QFileInfo(Path("stay.wav")).size() - 44) / 4 / 44.1, between.back() - between.front(), 1.0);
}

TEST_F(CutProgram, SuggestPrintsTheChorus) {
    const TSynthSong synth = SynthSong({.Seed = 11, .BarSeconds = 2.1});
    const QString song = Path("form.wav");
    ASSERT_TRUE(WriteWav16(song, 2, synth.Rate, synth.Samples));
    for (const char* format : {"mp3", "m4r"}) {
        const TRun r = Cut({"--suggest", song, "--format", format});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QStringList times = r.out.trimmed().split(' ');
        ASSERT_EQ(times.size(), 2) << r.out;
        const auto start = ParseCutTime(times[0]), end = ParseCutTime(times[1]);
        ASSERT_TRUE(start && end) << r.out;
        double nearest = 1e9;
        for (double s : synth.ChorusStarts)
            nearest = std::min(nearest, std::abs(s - *start / 1000.0));
        EXPECT_LE(nearest, 1.0) << r.out;
        EXPECT_EQ(*end - *start, QByteArray(format) == "m4r" ? 29000 : 30000) << r.out;
    }
    const TRun junk = Cut({"--suggest", Path("none.mp3")});
    EXPECT_EQ(junk.exitCode, kCutUnreadableSong);
}
