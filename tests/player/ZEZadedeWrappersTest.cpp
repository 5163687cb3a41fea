// The wrappers over the player library, against a scripted stand-in library and with none at all.
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <dlfcn.h>

#include "audio/uDecoderEx.h"
#include "audio/uZEZadede.h"
#include "audio/uZEZadedeDllExport.h"
#include "tests/player/PlayerTestSupport.h"

using playertest::Pump;
using playertest::WaitFor;

namespace {

// Both folders end in a slash because library paths are made by appending the library's file name
// directly, as SetUp does with ZEZADEDE_LIBRARY_NAME.
const QString kFakeFolder = QStringLiteral(FAKE_ZEZADEDE_DIR "/");
const QString kFakeWithoutFactoriesFolder = QStringLiteral(FAKE_ZEZADEDE_BROKEN_DIR "/");

// The stand-in's controls, looked up in the copy the loader opened.
struct Fake {
    // A second reference to the copy the loader already opened, so the controls change the same
    // globals the wrappers' calls reach; TearDown closes it.
    void* handle = nullptr;
    template <typename Fn> Fn Get(const char* name) { return reinterpret_cast<Fn>(dlsym(handle, name)); }
    std::string Log() { return Get<const char* (*)()>("FakeLog")(); }
    void ClearLog() { Get<void (*)()>("FakeClearLog")(); }
    void Post(uint32_t msg, uintptr_t wParam) { Get<void (*)(uint32_t, uintptr_t)>("FakePost")(msg, wParam); }
    void SetPlayerFormat(TStreamFormat f) { Get<void (*)(const TStreamFormat*)>("FakeSetPlayerFormat")(&f); }
    void SetDecoderFormat(TStreamFormat f) {
        Get<void (*)(const TStreamFormat*)>("FakeSetDecoderFormat")(&f);
    }
    void SetOpenResult(int32_t r) { Get<void (*)(int32_t)>("FakeSetOpenResult")(r); }
    void SetPosition(double p) { Get<void (*)(double)>("FakeSetPosition")(p); }
    // The control takes an int, so the flag crosses as 1 or 0.
    void SetPostOnRelease(bool on) { Get<void (*)(int)>("FakeSetPostOnRelease")(on ? 1 : 0); }
    // Players created minus players released; zero after a test means every wrapper released its
    // player.
    int LivePlayers() { return Get<int (*)()>("FakeLivePlayers")(); }
};

// Bits per sample are fixed at 16, and value-initialisation zeroes every field not set here. With
// 44100 Hz and 2 channels the PCM rate is 44100 × 2 × 16 = 1411200 bit/s, the 1411 kbps expected
// in BitRateFallsBackToThePcmRate.
TStreamFormat MakeFormat(int rate, int channels, int bitRate, double duration) {
    TStreamFormat f{};
    f.BitsPerSample = 16;
    f.Channels = channels;
    f.SampleRate = rate;
    f.BitRate = bitRate;
    f.Duration = duration;
    return f;
}

class WithFakeLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        playertest::App();
        ASSERT_TRUE(LoadZEZadede(kFakeFolder));
        const QByteArray path = (kFakeFolder + QStringLiteral(ZEZADEDE_LIBRARY_NAME)).toUtf8();
        // RTLD_NOLOAD returns a handle only for a library already in the process, so this checks
        // that LoadZEZadede loaded this very file and never brings in a second copy with separate
        // globals.
        fake.handle = dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(fake.handle, nullptr);
        // Resetting does not touch the log, so it is cleared afterwards and expected logs begin
        // with the test's own calls.
        fake.Get<void (*)()>("FakeReset")();
        fake.ClearLog();
    }
    void TearDown() override {
        // Drops only the test's reference; the loader's reference is dropped by UnloadZEZadede.
        if (fake.handle) dlclose(fake.handle);
        UnloadZEZadede();
    }
    // Posts a state as the library would and lets the event loop deliver it.
    void Notify(TZEZadede& player, uint8_t state) {
        // Count must already be installed on the player; otherwise notices never rises and WaitFor
        // fails.
        const int before = notices;
        fake.Post(WM_PLAYERSTATE, state);
        ASSERT_TRUE(WaitFor([&] { return notices > before; }));
        EXPECT_EQ(player.State, state);
    }
    void Count(TZEZadede& player) {
        // Records each delivered state in order and checks that the sender is the player it was
        // installed on.
        player.OnStateChange = [this, &player](TZEZadede* sender, uint8_t s) {
            EXPECT_EQ(sender, &player);
            ++notices;
            states.push_back(s);
        };
    }
    Fake fake;
    int notices = 0;
    std::vector<uint8_t> states;
};

} // namespace

// With no library every call must return an empty answer, and no notice may arrive.
TEST(WithoutLibrary, EveryOperationIsAHarmlessNoOp) {
    playertest::App();
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // The temporary folder is empty, so there is no library file to load.
    EXPECT_FALSE(LoadZEZadede(empty.path() + "/"));
    EXPECT_FALSE(ZEZadedeLoaded());
    EXPECT_EQ(CreateDecoder(), nullptr);
    EXPECT_EQ(CreatePlayer(nullptr), nullptr);

    TDecoderEx decoder;
    EXPECT_FALSE(decoder.Open(QStringLiteral("/tmp/song.mp3")));
    decoder.Seek(1.5);
    char buffer[64];
    // -1 is the wrappers' answer for a read with no decoder behind it.
    EXPECT_EQ(decoder.Read(buffer, sizeof buffer), -1);
    EXPECT_EQ(decoder.Format.SampleRate, 0);
    EXPECT_EQ(decoder.Format.Duration, 0.0);

    TZEZadede player;
    int notices = 0;
    player.OnStateChange = [&](TZEZadede*, uint8_t) { ++notices; };
    player.SetOption(1, 0);
    player.SetVolume(100);
    player.Open(QStringLiteral("/tmp/song.mp3"), 0, 0);
    // Open without a library must not keep the name.
    EXPECT_TRUE(player.FileName.isEmpty());
    player.Play();
    player.Seek(0.5);
    player.Pause();
    EXPECT_EQ(player.Position(), 0.0);
    EXPECT_EQ(player.PositionFraction(), 0.0);
    // Gives any queued notice time to be delivered before the count is checked.
    Pump(50);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(player.State, 0);
    EXPECT_EQ(SongBitRateKbps(QStringLiteral("/tmp/song.mp3")), 0);
    UnloadZEZadede(); // nothing loaded: nothing happens
}

// The library file exists here, yet the load must still fail and leave no decoder factory behind.
TEST(WithoutLibrary, ALibraryLackingTheFactoriesIsNotUsed) {
    EXPECT_FALSE(LoadZEZadede(kFakeWithoutFactoriesFolder));
    EXPECT_FALSE(ZEZadedeLoaded());
    EXPECT_EQ(CreateDecoder(), nullptr);
}

TEST_F(WithFakeLibrary, UnloadWritesTheFinalizationLine) {
    // Static because the message handler is a lambda without captures, which is what allows it to
    // convert to the function pointer qInstallMessageHandler takes.
    static QStringList lines;
    lines.clear();
    // The category is named "vorntone.debug": a rule naming it alone would be read as category
    // "vorntone", message type debug.
    QLoggingCategory::setFilterRules(QStringLiteral("vorntone.debug.debug=true"));
    // The previous handler is kept so the test can restore it before checking.
    auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { lines << text; });
    // Closed and nulled first so that TearDown does not close it a second time.
    dlclose(fake.handle);
    fake.handle = nullptr;
    UnloadZEZadede();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(lines.contains(QStringLiteral("uZEZadedeDllExport finalization")))
        << lines.join('|').toStdString();
    EXPECT_FALSE(ZEZadedeLoaded());
}

TEST_F(WithFakeLibrary, PlayerOperationsReachTheirSlots) {
    {
        TZEZadede player;
        player.SetOption(1, 0);
        player.SetVolume(100);
        player.Open(QStringLiteral("D:/歌 \"q\" it's.mp3"), 1500, 2500);
        EXPECT_EQ(player.FileName, QStringLiteral("D:/歌 \"q\" it's.mp3"));
        player.Play();
        player.Pause();
        // Set before the "opened" notice, because that notice is what makes the wrapper read the
        // format (GetFormat in the log).
        fake.SetPlayerFormat(MakeFormat(44100, 2, 128, 200.0));
        Count(player);
        Notify(player, ZPS_OPENED);
        // With a duration of 200 s, a fraction of 0.25 reaches the library as Seek(50).
        player.Seek(0.25);
        // The position is read back from the library: 50 of 200 s gives a fraction of 0.25.
        fake.SetPosition(50.0);
        EXPECT_DOUBLE_EQ(player.Position(), 50.0);
        EXPECT_DOUBLE_EQ(player.PositionFraction(), 0.25);
    }
    EXPECT_EQ(fake.Log(),
              "CreatePlayer;SetOption(1,0);SetVolume(100);Open(D:/\\u6b4c \"q\" it's.mp3,1.5,2.5);"
              "Play;Pause;GetFormat;Seek(50);Release;");
    EXPECT_EQ(fake.LivePlayers(), 0);
}

TEST_F(WithFakeLibrary, DecoderOperationsReachTheirSlots) {
    fake.SetDecoderFormat(MakeFormat(22050, 1, 64, 3.5));
    {
        TDecoderEx decoder;
        EXPECT_TRUE(decoder.Open(QStringLiteral("/music/歌.mp3")));
        EXPECT_EQ(decoder.Format.SampleRate, 22050);
        EXPECT_EQ(decoder.Format.Duration, 3.5);
        decoder.Seek(12.25);
        char buffer[100];
        EXPECT_EQ(decoder.Read(buffer, 100), 50);
    }
    // DGetFormat follows DOpen: a successful open reads the format at once.
    EXPECT_EQ(fake.Log(),
              "CreateDecoder;DOpen(/music/\\u6b4c.mp3);DGetFormat;DSeek(12.25);DRead(100);DRelease;");
}

// Only the low byte of the open result counts: 0x100 and 0x7F00 have a low byte of 0 and fail like
// 0, while 0x101 has a low byte of 1 and succeeds.
TEST_F(WithFakeLibrary, DecoderOpenLooksOnlyAtTheLowByte) {
    fake.SetDecoderFormat(MakeFormat(44100, 2, 128, 1.0));
    for (const int32_t answer : {0x100, 0x7F00, 0}) {
        fake.SetOpenResult(answer);
        TDecoderEx decoder;
        EXPECT_FALSE(decoder.Open(QStringLiteral("a.mp3"))) << answer;
        EXPECT_EQ(decoder.Format.SampleRate, 0) << "no format after a failed open";
    }
    fake.SetOpenResult(0x101);
    TDecoderEx decoder;
    EXPECT_TRUE(decoder.Open(QStringLiteral("a.mp3")));
}

// No "opened" notice is delivered, so the duration stays 0: Seek is not passed on, the fraction is
// 0 rather than a division by zero, and the position still comes from the library.
TEST_F(WithFakeLibrary, SeekDoesNothingWhileTheDurationIsUnknown) {
    TZEZadede player;
    player.Open(QStringLiteral("a.mp3"), 0, 0);
    player.Seek(0.5);
    fake.SetPosition(3.0);
    EXPECT_EQ(player.PositionFraction(), 0.0);
    EXPECT_DOUBLE_EQ(player.Position(), 3.0);
    EXPECT_EQ(fake.Log().find("Seek"), std::string::npos);
}

TEST_F(WithFakeLibrary, DurationIsTakenOncePerOpen) {
    TZEZadede player;
    Count(player);
    player.Open(QStringLiteral("a.mp3"), 0, 0);
    fake.SetPlayerFormat(MakeFormat(44100, 2, 128, 200.0));
    Notify(player, ZPS_OPENED);
    EXPECT_EQ(player.Format.Duration, 200.0);
    // A "playing" notice between the two "opened" notices must not affect the duration.
    Notify(player, ZPS_PLAYING);
    // A later "opened" notice refreshes the format but keeps the duration.
    fake.SetPlayerFormat(MakeFormat(48000, 1, 96, 999.0));
    Notify(player, ZPS_OPENED);
    EXPECT_EQ(player.Format.Duration, 200.0);
    EXPECT_EQ(player.Format.SampleRate, 48000);
    // A new Open zeroes it; the next "opened" sets it afresh.
    player.Open(QStringLiteral("b.mp3"), 0, 0);
    EXPECT_EQ(player.Format.Duration, 0.0);
    EXPECT_EQ(player.Format.SampleRate, 0);
    Notify(player, ZPS_OPENED);
    EXPECT_EQ(player.Format.Duration, 999.0);
}

// 0x7F stands for a state the wrapper does not handle; like the ordinary states, it keeps the
// name.
TEST_F(WithFakeLibrary, StatesKeepOrClearTheFileName) {
    struct Case {
        uint8_t state;
        bool keepsName;
    };
    for (const Case c :
         {Case{ZPS_PLAYING, true}, Case{ZPS_STOPPED, true}, Case{ZPS_PAUSED, true}, Case{ZPS_END, true},
          Case{ZPS_OPEN_FAILED, false}, Case{ZPS_FILE_DROPPED, false}, Case{0x7F, true}}) {
        TZEZadede player;
        Count(player);
        player.Open(QStringLiteral("a.mp3"), 0, 0);
        Notify(player, ZPS_OPENED);
        Notify(player, c.state);
        EXPECT_EQ(player.FileName.isEmpty(), !c.keepsName) << int(c.state);
    }
}

TEST_F(WithFakeLibrary, ADropBeforeTheOutcomeOfAnOpenIsTheEarlierFilesAndKeepsTheName) {
    TZEZadede player;
    Count(player);
    player.Open(QStringLiteral("a.mp3"), 0, 0);
    Notify(player, ZPS_OPENED);
    // a.mp3 vanishes while b.mp3 is chosen: its drop arrives after b.mp3's Open, before its outcome.
    player.Open(QStringLiteral("b.mp3"), 0, 0);
    // Posted without Notify because a swallowed drop raises no notice; the "opened" posted after
    // it does, and only once that has arrived is the check made.
    fake.Post(WM_PLAYERSTATE, ZPS_FILE_DROPPED);
    Notify(player, ZPS_OPENED);
    // The drop posted between b.mp3's Open and its outcome never reaches OnStateChange.
    EXPECT_EQ(states, (std::vector<uint8_t>{ZPS_OPENED, ZPS_OPENED})); // the stale drop is not passed on
    EXPECT_EQ(player.FileName, QStringLiteral("b.mp3"));
    // Once b.mp3 is open, a drop is its own.
    Notify(player, ZPS_FILE_DROPPED);
    EXPECT_TRUE(player.FileName.isEmpty());
}

// Messages other than WM_PLAYERSTATE are ignored even when they carry ZPS_OPENED, and the state is
// the low byte of wParam: 0x0305 is delivered as 5.
TEST_F(WithFakeLibrary, OnlyThePlayerStateMessageIsHandled) {
    TZEZadede player;
    Count(player);
    for (const uint32_t msg : {0x2412u, 0x2413u, 0x2416u, 0x2417u})
        fake.Post(msg, ZPS_OPENED);
    fake.Post(WM_PLAYERSTATE, 0x0305); // only the low byte is the state
    ASSERT_TRUE(WaitFor([&] { return notices == 1; }));
    // Extra pumping so that any stray notice from the other messages would be counted.
    Pump(30);
    EXPECT_EQ(states, std::vector<uint8_t>{5});
    // None of the other messages made the wrapper read the format.
    EXPECT_EQ(fake.Log().find("GetFormat"), std::string::npos);
}

TEST_F(WithFakeLibrary, NothingArrivesAfterThePlayerIsGone) {
    fake.SetPostOnRelease(true);
    int late = 0;
    {
        TZEZadede player;
        player.OnStateChange = [&](TZEZadede*, uint8_t) { ++late; };
        fake.Post(WM_PLAYERSTATE, ZPS_PLAYING); // queued, not yet delivered
    }
    Pump(50);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(fake.LivePlayers(), 0);
    // Set back so that later players are released without a post.
    fake.SetPostOnRelease(false);
}

TEST_F(WithFakeLibrary, BitRateFallsBackToThePcmRate) {
    struct Case {
        TStreamFormat format;
        int32_t openResult;
        int expected;
    };
    for (const Case& c :
         {Case{MakeFormat(44100, 2, -1, 10), 1, 1411}, Case{MakeFormat(22050, 1, -1, 10), 1, 353},
          Case{MakeFormat(44100, 2, 128, 10), 1, 128}, Case{MakeFormat(44100, 2, 0, 10), 1, 0},
          Case{MakeFormat(44100, 2, -1, 10), 0, 0}}) {
        fake.SetDecoderFormat(c.format);
        fake.SetOpenResult(c.openResult);
        EXPECT_EQ(SongBitRateKbps(QStringLiteral("a.mp3")), c.expected)
            << c.format.SampleRate << " " << c.openResult;
    }
}

// "slot" catches any call that reached a table entry without its own function.
TEST_F(WithFakeLibrary, NumberedEntriesOneFourFiveAreNeverCalled) {
    {
        TZEZadede player;
        TDecoderEx decoder;
        decoder.Open(QStringLiteral("a.mp3"));
    }
    const std::string log = fake.Log();
    for (const char* entry : {"Export1", "Export4", "Export5", "slot"})
        EXPECT_EQ(log.find(entry), std::string::npos) << entry << " in " << log;
}
