// SDL is only for playing: the library loads it when a player first opens its output. A child
// process (zez_sound_probe) reports after each step whether SDL is mapped, so every case starts
// from a fresh process and its own library path.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <map>

#include "player/ZEZadedeAbi.h"
#include "tests/player/Fixtures.h"

using playertest::Songs;

namespace {

// 5 s of 44.1 kHz stereo 16-bit.
constexpr qint64 kSongBytes = 5 * 44100 * 4;

// Holds whether the probe exited normally in time, its exit code, and the key=value pairs it
// printed; Value gives an empty string for a key never printed, so a missing report fails the
// comparison instead of throwing.
struct ProbeResult {
    bool finished = false;
    int exitCode = -1;
    std::map<QString, QString> values;
    QString Value(const char* key) const {
        auto it = values.find(QString::fromLatin1(key));
        return it == values.end() ? QString() : it->second;
    }
};

// Runs the probe on the CBR tone; libraryPath, when given, is searched before the system's.
ProbeResult RunProbe(const QString& libraryPath = QString()) {
    const QString song = Songs::Get().Path("tone_cbr.mp3");
    EXPECT_FALSE(song.isEmpty());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child sees this path, and the loader searches it first, so a folder holding another
    // libSDL2 shadows the system's copy for that one run.
    if (!libraryPath.isEmpty()) env.insert("LD_LIBRARY_PATH", libraryPath);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VT_SOUND_PROBE), {QStringLiteral(VT_PROGRAM_DIR), song});
    ProbeResult r;
    // False on the 60 s time-out or a crash, in which case the exit code means nothing, so callers
    // check finished first.
    r.finished = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    // The probe prints some pairs on one line ("playing-1=1 position-1=0.250"), so each line is
    // split on spaces too; a field with no '=' or starting with one is skipped, and a repeated key
    // keeps its last value.
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        for (const QByteArray& field : line.split(' ')) {
            const qsizetype eq = field.indexOf('=');
            if (eq > 0)
                r.values[QString::fromLatin1(field.left(eq))] = QString::fromLatin1(field.mid(eq + 1));
        }
    return r;
}

// Decoding must still give every byte (5 × 44100 × 4 = 882000), while both open attempts report
// ZPS_OPEN_FAILED, nothing playing and position 0.
void ExpectPlayingFailsCleanly(const ProbeResult& r) {
    ASSERT_TRUE(r.finished) << "the probe crashed or hung";
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.Value("decoded-bytes").toLongLong(), kSongBytes) << "decoding does not need SDL";
    for (const char* attempt : {"1", "2"}) {
        EXPECT_EQ(r.Value((std::string("open-") + attempt).c_str()), QString::number(ZPS_OPEN_FAILED))
            << "attempt " << attempt << ": without a sound output the song cannot be opened for playing";
        EXPECT_EQ(r.Value((std::string("playing-") + attempt).c_str()), "0");
        EXPECT_EQ(r.Value((std::string("position-") + attempt).c_str()).toDouble(), 0.0);
    }
}

} // namespace

TEST(SoundLoading, DecodingNeverMapsSdlPlayingDoes) {
    const ProbeResult r = RunProbe();
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.Value("sdl-after-load"), "0") << "loading the library must not map SDL";
    EXPECT_EQ(r.Value("decoded-bytes").toLongLong(), kSongBytes);
    EXPECT_EQ(r.Value("sdl-after-decode"), "0") << "decoding must not map SDL";
    EXPECT_EQ(r.Value("open-1"), QString::number(ZPS_OPENED));
    EXPECT_EQ(r.Value("playing-1"), "1");
    // A position past 0.1 s shows that the output really consumed samples.
    EXPECT_GT(r.Value("position-1").toDouble(), 0.1) << "the output takes samples";
    EXPECT_EQ(r.Value("open-2"), QString::number(ZPS_OPENED));
    // SDL is mapped only here, after playing has run.
    EXPECT_EQ(r.Value("sdl-after-play"), "1");
}

TEST(SoundLoading, SdlWithoutItsEntryPointsFailsPlayingCleanly) {
    ExpectPlayingFailsCleanly(RunProbe(QStringLiteral(VT_STUB_SDL_DIR)));
}

TEST(SoundLoading, UnloadableSdlFailsPlayingCleanly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Named like the SDL library so the loader picks it first and then fails to load it.
    QFile broken(dir.path() + "/libSDL2-2.0.so.0");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a shared library\n");
    broken.close();
    ExpectPlayingFailsCleanly(RunProbe(dir.path()));
}
