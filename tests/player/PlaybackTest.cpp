// The real player through TZEZadede, with notifications arriving through the Qt event loop. The
// tests run with SDL's dummy output, which takes samples in real time.
#include <gtest/gtest.h>

#include <QFile>
#include <chrono>

#include "audio/uZEZadede.h"
#include "audio/uZEZadedeDllExport.h"
#include "tests/player/Fixtures.h"

using playertest::Pump;
using playertest::Songs;
using playertest::WaitFor;

namespace {

// Makes the Qt application before loading the library, because the player's notifications travel
// through that application's event loop; a failed load stops the environment's setup with a fatal
// assertion.
class Library : public ::testing::Environment {
public:
    void SetUp() override {
        playertest::App();
        ASSERT_TRUE(LoadZEZadede(QStringLiteral(VT_PROGRAM_DIR "/")));
    }
    void TearDown() override { UnloadZEZadede(); }
};
// Exists only so the environment is registered during static initialisation; gtest owns the object
// and runs SetUp before the first test and TearDown after the last.
const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(new Library);

class Playback : public ::testing::Test {
protected:
    // Each test gets a fresh player whose callback appends every reported state in order, so tests
    // can check the exact sequence as well as whether a state arrived.
    void SetUp() override {
        player = std::make_unique<TZEZadede>();
        player->OnStateChange = [this](TZEZadede* sender, uint8_t s) {
            EXPECT_EQ(sender, player.get());
            states.push_back(s);
        };
    }
    // Searches the whole recorded history, not just the latest state, so a test that waits for a
    // state seen earlier must clear states first; WaitFor runs the event loop, which is what lets
    // the callback append.
    bool WaitState(uint8_t s, int ms = 10000) {
        return WaitFor([&] { return std::find(states.begin(), states.end(), s) != states.end(); }, ms);
    }
    // A private copy, so a test may delete it.
    QString Copy(const char* fixture, const QString& name) {
        // An earlier copy is removed first because QFile::copy does not overwrite an existing
        // file.
        const QString path = Songs::Get().Dir() + "/" + name;
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(Songs::Get().Path(fixture), path));
        return path;
    }
    std::unique_ptr<TZEZadede> player;
    std::vector<uint8_t> states;
};

} // namespace

TEST_F(Playback, OpenPlayPauseSeekAndEnd) {
    // The name mixes non-ASCII characters, double quotes and an apostrophe, and FileName must come
    // back unchanged.
    const QString path = Copy("tone_cbr.mp3", QString::fromUtf8("播放 \"test\" it's.mp3"));
    player->SetOption(1, 0);
    player->SetVolume(100);
    player->Open(path, 0, 0);
    ASSERT_TRUE(WaitState(ZPS_OPENED));
    EXPECT_EQ(player->FileName, path);
    EXPECT_EQ(player->Format.Duration, 5.0);
    EXPECT_EQ(player->Format.SampleRate, 44100);
    EXPECT_EQ(player->Format.Channels, 2);
    EXPECT_EQ(player->Position(), 0.0);

    player->Play();
    ASSERT_TRUE(WaitState(ZPS_PLAYING));
    ASSERT_TRUE(WaitFor([&] { return player->Position() > 0.2; }));

    player->Pause();
    ASSERT_TRUE(WaitState(ZPS_PAUSED));
    const double paused = player->Position();
    Pump(300);
    EXPECT_EQ(player->Position(), paused) << "the position stands still while paused";

    // Seek takes a fraction of the duration, and Position reflects it immediately, before any
    // events are pumped.
    player->Seek(0.9); // 4.5 s
    EXPECT_EQ(player->Position(), 4.5);
    EXPECT_DOUBLE_EQ(player->PositionFraction(), 0.9);
    Pump(100);
    EXPECT_EQ(player->Position(), 4.5);

    states.clear();
    player->Play();
    ASSERT_TRUE(WaitState(ZPS_END, 5000));
    // Only the last 0.5 s remains, so playing must report exactly PLAYING and then END.
    EXPECT_EQ(states, (std::vector<uint8_t>{ZPS_PLAYING, ZPS_END}));
    EXPECT_EQ(player->Position(), 5.0) << "everything up to the end was played";
    EXPECT_EQ(player->FileName, path) << "the end keeps the file";
}

TEST_F(Playback, PlayRightAfterOpenStartsOnceOpened) {
    player->Open(Songs::Get().Path("tone.flac"), 0, 0);
    player->Play();
    ASSERT_TRUE(WaitState(ZPS_PLAYING));
    EXPECT_EQ(states, (std::vector<uint8_t>{ZPS_OPENED, ZPS_PLAYING}));
    ASSERT_TRUE(WaitFor([&] { return player->Position() > 0.1; }));

    // Opening again (as the window does after the end) starts from the top.
    states.clear();
    player->Open(Songs::Get().Path("tone.m4a"), 0, 0);
    // A second Open resets the duration synchronously, before OPENED arrives.
    EXPECT_EQ(player->Format.Duration, 0.0);
    ASSERT_TRUE(WaitState(ZPS_OPENED));
    EXPECT_EQ(player->Position(), 0.0);
    EXPECT_EQ(player->Format.Duration, 5.0);
}

TEST_F(Playback, SeekIsExactWhilePlaying) {
    player->Open(Songs::Get().Path("markers.wav"), 0, 0);
    ASSERT_TRUE(WaitState(ZPS_OPENED));
    player->Play();
    ASSERT_TRUE(WaitState(ZPS_PLAYING));
    for (const double fraction : {0.5, 0.1234, 0.99}) {
        player->Seek(fraction);
        // markers.wav is 80000 samples at 8 kHz, or 10 s; for 0.1234 this gives 9872 samples,
        // which is 1.234 s, and the 0.5 s upper bound allows for playback moving on.
        const double expected = std::nearbyint(10.0 * fraction * 8000) / 8000;
        EXPECT_GE(player->Position(), expected);
        EXPECT_LT(player->Position(), expected + 0.5);
        Pump(100);
    }
}

TEST_F(Playback, RemovedFileIsDropped) {
    const QString path = Copy("tone.wav", QStringLiteral("to be removed.wav"));
    player->Open(path, 0, 0);
    player->Play();
    ASSERT_TRUE(WaitState(ZPS_PLAYING));
    // Deleting the file under a playing player must produce FILE_DROPPED, clear FileName and
    // freeze the position.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(WaitState(ZPS_FILE_DROPPED, 3000));
    EXPECT_TRUE(player->FileName.isEmpty());
    const double at = player->Position();
    Pump(200);
    EXPECT_EQ(player->Position(), at);
}

TEST_F(Playback, BadInputReportsOpenFailed) {
    const QString dir = Songs::Get().Dir();
    // The three inputs are a zero-byte file, a directory with a song extension, and a path that
    // does not exist; the temporary QFile closes when the statement ends.
    QFile(dir + "/empty.mp3").open(QIODevice::WriteOnly);
    QDir(dir).mkpath(QStringLiteral("dir.mp3"));
    for (const QString& path : {dir + "/empty.mp3", dir + "/dir.mp3", dir + "/missing.flac"}) {
        states.clear();
        player->Open(path, 0, 0);
        player->Play();
        ASSERT_TRUE(WaitState(ZPS_OPEN_FAILED)) << path.toStdString();
        EXPECT_TRUE(player->FileName.isEmpty());
        Pump(50);
        // The Play call after a failed open must add no further state.
        EXPECT_EQ(states, std::vector<uint8_t>{ZPS_OPEN_FAILED}) << "nothing plays";
        EXPECT_EQ(player->Position(), 0.0);
    }
}

TEST_F(Playback, ReleaseWhileOpeningReturnsPromptly) {
    player->Open(Songs::Get().Path("tone_vbr_noxing.mp3"), 0, 0);
    player->Play();
    const auto start = std::chrono::steady_clock::now();
    // Destroying the player while its open may still be running must not block for long.
    player.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    Pump(100); // anything still queued goes nowhere
}
