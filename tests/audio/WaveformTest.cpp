// The waveform overview and the song scanner: columns against a song whose envelope is known, the
// overview filling from the left, cancelling, a song that does not open, and the chorus features
// gathered beside the waveform in the same decode.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <thread>
#include <utility>

#include "audio/uSongScanner.h"
#include "audio/uWaveformPeaks.h"
#include "audio/uZEZadedeDllExport.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/SongSynth.h"

using namespace vt_audio_test;

namespace {

// A square wave whose amplitude rises linearly from 0 to 1 over the song: every column's max is
// the amplitude at its end, its min the negative of that.
std::vector<int16_t> Ramp(int rate, int channels, double seconds) {
    std::vector<int16_t> out;
    const int frames = static_cast<int>(rate * seconds);
    for (int i = 0; i < frames; ++i) {
        const double a = static_cast<double>(i + 1) / frames;
        const int16_t v = static_cast<int16_t>(std::lround((i / 2) % 2 ? -a * 32767 : a * 32767));
        for (int c = 0; c < channels; ++c)
            out.push_back(c == 0 ? v : static_cast<int16_t>(v / 2));
    }
    return out;
}

// Silence with single-sample clicks: (frame, amplitude) pairs, mono. Any column holding a click
// peaks at exactly its amplitude and 0 on the other side; every other column is 0 .. 0.
std::vector<int16_t> Clicks(int frames, std::initializer_list<std::pair<int, double>> clicks) {
    std::vector<int16_t> out(static_cast<size_t>(frames), 0);
    for (const auto& [at, a] : clicks)
        out[static_cast<size_t>(at)] = static_cast<int16_t>(std::lround(a * 32767));
    return out;
}

void Feed(TWaveformPeaks& peaks, const std::vector<int16_t>& song, int chunk = 4099) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(song.data());
    const int total = static_cast<int>(song.size() * 2);
    for (int at = 0; at < total; at += chunk)
        peaks.Add(bytes + at, std::min(chunk, total - at));
}

// Column x of a close look at from .. to: Max > Min means it holds peaks.
bool Empty(const TWaveformPeaks::TColumn& c) {
    return c.Min > c.Max;
}

class Waveform : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadZEZadede(QStringLiteral(VT_PROGRAM_DIR "/"))); }
    QTemporaryDir dir_;
};

} // namespace

TEST(WaveformPeaks, ColumnsFollowTheEnvelopeAtEveryResolution) {
    const std::vector<int16_t> song = Ramp(8000, 2, 20.0);
    TWaveformPeaks peaks;
    peaks.Start(8000, 2, 16, 20.0);
    // Whole frames per column: 10 frames each, 16000 columns.
    EXPECT_EQ(peaks.LevelSize(0), 16000);
    EXPECT_EQ(peaks.LevelSize(1), 4000);
    EXPECT_EQ(peaks.LevelSize(3), 250);
    const auto* bytes = reinterpret_cast<const uint8_t*>(song.data());
    const int total = static_cast<int>(song.size() * 2);
    std::vector<TWaveformPeaks::TColumn> columns;
    for (int at = 0; at < total; at += 3001) {
        peaks.Add(bytes + at, std::min(3001, total - at));
        if (at == 3001 * 50) {
            // Part way: the left part is there, the rest is not yet.
            const int done = peaks.Columns(400, columns);
            EXPECT_GT(done, 0);
            EXPECT_LT(done, 400);
            EXPECT_NEAR(peaks.Filled(), static_cast<double>(done) / 400, 0.01);
        }
    }
    peaks.Finish();
    EXPECT_EQ(peaks.Filled(), 1.0);
    for (int width : {37, 200, 1000, 5000, 16384}) {
        ASSERT_EQ(peaks.Columns(width, columns), width);
        for (int x = 0; x < width; ++x) {
            const double end = static_cast<double>(x + 1) / width;
            ASSERT_NEAR(columns[x].Max, end, 2.0 / width + 0.002) << width << " column " << x;
            ASSERT_NEAR(columns[x].Min, -end, 2.0 / width + 0.002) << width << " column " << x;
        }
    }
}

TEST(WaveformPeaks, UnknownLengthGrowsAndAShortSongEndsEarly) {
    const std::vector<int16_t> song = Ramp(8000, 1, 3.0);
    TWaveformPeaks grown;
    grown.Start(8000, 1, 16, 0.0);
    grown.Add(song.data(), static_cast<int>(song.size() * 2));
    grown.Finish();
    EXPECT_EQ(grown.LevelSize(0), 300); // 10 ms columns
    TWaveformPeaks cut;
    cut.Start(8000, 1, 16, 6.0); // claims twice its length
    cut.Add(song.data(), static_cast<int>(song.size() * 2));
    cut.Finish();
    std::vector<TWaveformPeaks::TColumn> columns;
    ASSERT_EQ(cut.Columns(100, columns), 100);
    EXPECT_NEAR(columns.back().Max, 1.0, 0.02); // the overview covers what there was
    TWaveformPeaks none;
    none.Start(8000, 1, 12, 3.0); // no such width
    none.Add(song.data(), 100);
    none.Finish();
    EXPECT_EQ(none.Columns(10, columns), 0);
}

// 300 s at 8 kHz: the finest overview level holds 147 frames (18 ms) a column, too coarse for 6 s
// across a few hundred pixels; the detail level holds 40 frames (5 ms). Around 100 s, 600 pixels
// over 97 .. 103 s are 80 frames each, starting at frame 776000: a click at frame f lands in
// pixel (f - 776000) / 80.
TEST(WaveformPeaks, DetailShowsEveryClickAroundAPointInItsOwnPixel) {
    const std::vector<int16_t> song =
        Clicks(2400000, {{800000, 0.5}, {804000, -0.75}, {810000, 0.25}, {810079, -0.125}, {810080, 1.0}});
    TWaveformPeaks peaks;
    peaks.Start(8000, 1, 16, 300.0);
    EXPECT_EQ(peaks.FramesPerColumn(), 147);
    EXPECT_EQ(peaks.DetailFramesPerColumn(), 40);
    Feed(peaks, song);
    peaks.Finish();
    EXPECT_EQ(peaks.DetailSize(), 60000);
    // 60000 detail columns of 4 bytes beside the 16327 + 4082 + 1021 + 256 float pairs of the overview.
    EXPECT_EQ(peaks.MemoryBytes(), 60000u * 4 + (16327u + 4082 + 1021 + 256) * 8);

    std::vector<TWaveformPeaks::TColumn> c;
    ASSERT_EQ(peaks.Detail(97.0, 103.0, 600, c), 600);
    const double q = 1.0 / 32767; // the detail level's step
    struct Expect {
        int X;
        double Min, Max;
    };
    for (const Expect& e :
         {Expect{300, 0.0, 0.5}, Expect{350, -0.75, 0.0}, Expect{425, -0.125, 0.25}, Expect{426, 0.0, 1.0}}) {
        EXPECT_NEAR(c[e.X].Min, e.Min, q) << e.X;
        EXPECT_NEAR(c[e.X].Max, e.Max, q) << e.X;
    }
    for (int x = 0; x < 600; ++x)
        if (x != 300 && x != 350 && x != 425 && x != 426) {
            ASSERT_EQ(c[x].Min, 0.0f) << x;
            ASSERT_EQ(c[x].Max, 0.0f) << x;
        }
    // The overview itself is unchanged: its finest level still sees the loudest click.
    std::vector<TWaveformPeaks::TColumn> overview;
    ASSERT_EQ(peaks.Columns(16327, overview), 16327);
    EXPECT_NEAR(overview[810080 / 147].Max, 1.0, 1e-4);
}

// Near the ends the window reaches past the song: those pixels hold nothing. Before the scan has got
// there, the pixels not decoded yet hold nothing either, and before any song nothing at all.
TEST(WaveformPeaks, DetailClipsAtTheSongsEndsAndShowsOnlyWhatIsDecoded) {
    const std::vector<int16_t> song = Clicks(2400000, {{0, 0.5}, {2399999, -0.5}, {16000, 0.25}});
    TWaveformPeaks peaks;
    std::vector<TWaveformPeaks::TColumn> c;
    EXPECT_EQ(peaks.Detail(-3.0, 3.0, 600, c), 0);
    ASSERT_EQ(c.size(), 600u);
    EXPECT_TRUE(std::all_of(c.begin(), c.end(), Empty));

    peaks.Start(8000, 1, 16, 300.0);
    EXPECT_EQ(peaks.Detail(-3.0, 3.0, 600, c), 0); // nothing decoded yet
    // Half of the first 3 s decoded (12000 frames = 300 detail columns = 150 pixels from 0 s).
    const std::vector<int16_t> head(song.begin(), song.begin() + 12000);
    Feed(peaks, head);
    EXPECT_EQ(peaks.Detail(-3.0, 3.0, 600, c), 150);
    for (int x = 0; x < 600; ++x)
        ASSERT_EQ(Empty(c[x]), x < 300 || x >= 450) << x;
    EXPECT_NEAR(c[300].Max, 0.5, 1e-4); // the song's first sample, right at the point
    const std::vector<int16_t> rest(song.begin() + 12000, song.end());
    Feed(peaks, rest);
    peaks.Finish();

    // From 0 s: pixels 0 .. 299 are before the start, 300 on inside; the click at 2 s is pixel 500.
    EXPECT_EQ(peaks.Detail(-3.0, 3.0, 600, c), 300);
    for (int x = 0; x < 600; ++x)
        ASSERT_EQ(Empty(c[x]), x < 300) << x;
    EXPECT_NEAR(c[500].Max, 0.25, 1e-4);
    // To 300 s: the last sample is in pixel 299, past it nothing.
    EXPECT_EQ(peaks.Detail(297.0, 303.0, 600, c), 300);
    for (int x = 0; x < 600; ++x)
        ASSERT_EQ(Empty(c[x]), x >= 300) << x;
    EXPECT_NEAR(c[299].Min, -0.5, 1e-4);
    // A window wholly past the end, and nonsense, hold nothing.
    EXPECT_EQ(peaks.Detail(400.0, 406.0, 600, c), 0);
    EXPECT_EQ(peaks.Detail(10.0, 10.0, 600, c), 0);
    EXPECT_EQ(peaks.Detail(10.0, 16.0, 0, c), 0);
}

// Half a second at 8 kHz: the overview's columns are single frames already (no detail level), so
// each 80-frame pixel is the true peak of its samples; the song fills 50 of the 600 pixels.
TEST(WaveformPeaks, AVeryShortSongIsShownFromItsOwnSamples) {
    TWaveformPeaks peaks;
    peaks.Start(8000, 1, 16, 0.5);
    EXPECT_EQ(peaks.FramesPerColumn(), 1);
    EXPECT_EQ(peaks.DetailFramesPerColumn(), 0);
    Feed(peaks, Clicks(4000, {{2000, 0.5}, {2001, -0.25}, {3999, 0.75}}), 333);
    peaks.Finish();
    std::vector<TWaveformPeaks::TColumn> c;
    // Around 0.25 s: pixels 275 .. 324 hold the song; the clicks at frames 2000 and 2001 are pixel 300.
    EXPECT_EQ(peaks.Detail(-2.75, 3.25, 600, c), 50);
    for (int x = 0; x < 600; ++x)
        ASSERT_EQ(Empty(c[x]), x < 275 || x >= 325) << x;
    EXPECT_FLOAT_EQ(c[300].Max, 0.5f);
    EXPECT_FLOAT_EQ(c[300].Min, -0.25f);
    EXPECT_NEAR(c[324].Max, 0.75, 1e-4);
    EXPECT_EQ(c[301].Max, 0.0f);
}

// A song of unknown length keeps 1/200 s columns until the bound, then every two become one; a
// very long song of known length gets wider columns from the start. Either way at most
// kMaxDetailColumns (4 MiB).
TEST(WaveformPeaks, DetailMemoryStaysBounded) {
    TWaveformPeaks longSong;
    longSong.Start(48000, 2, 16, 3 * 3600.0);
    EXPECT_EQ(longSong.DetailFramesPerColumn(), 495); // ceil(518 400 000 / 2^20)
    EXPECT_LE(longSong.MemoryBytes(), 4u * 1024 * 1024 + 22000u * 8);

    // 200 frames a second: one frame a detail column (10 ms overview columns are two).
    TWaveformPeaks grown;
    grown.Start(200, 1, 16, 0.0);
    EXPECT_EQ(grown.DetailFramesPerColumn(), 1);
    const int frames = TWaveformPeaks::kMaxDetailColumns + 1000;
    Feed(grown, Clicks(frames, {{frames - 7, -1.0}, {100, 0.5}}), 65536);
    grown.Finish();
    EXPECT_EQ(grown.DetailFramesPerColumn(), 2);
    EXPECT_EQ(grown.DetailSize(), TWaveformPeaks::kMaxDetailColumns / 2 + 500);
    std::vector<TWaveformPeaks::TColumn> c;
    // 100 pixels of 2 frames over frames 0 .. 199: the click at frame 100 is pixel 50.
    EXPECT_EQ(grown.Detail(0.0, 1.0, 100, c), 100);
    EXPECT_NEAR(c[50].Max, 0.5, 1e-4);
    EXPECT_EQ(c[49].Max, 0.0f);
    const double last = (frames - 8) / 200.0;
    EXPECT_EQ(grown.Detail(last, last + 0.05, 5, c), 4); // 8 frames left: 4 pixels, then the end
    EXPECT_FLOAT_EQ(c[0].Min, -1.0f);
    EXPECT_TRUE(Empty(c[4]));
}

TEST_F(Waveform, ScannerBuildsTheOverviewAndCancelsAtOnce) {
    const QString song = dir_.filePath("ramp.wav");
    ASSERT_TRUE(WriteWav16(song, 2, 44100, Ramp(44100, 2, 240.0)));
    TSongScanner scanner;
    scanner.Start(song);
    std::vector<TWaveformPeaks::TColumn> columns;
    const auto start = std::chrono::steady_clock::now();
    while (!scanner.Done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(scanner.Done());
    ASSERT_EQ(scanner.Peaks()->Columns(500, columns), 500);
    for (int x = 0; x < 500; x += 7)
        ASSERT_NEAR(columns[x].Max, (x + 1) / 500.0, 0.01) << x;
    // The same decode filled the close-up level: 1/200 s columns (221 frames) over the whole song.
    EXPECT_EQ(scanner.Peaks()->DetailFramesPerColumn(), 221);
    EXPECT_EQ(scanner.Peaks()->DetailSize(), (240 * 44100 + 220) / 221);
    std::vector<TWaveformPeaks::TColumn> close;
    ASSERT_EQ(scanner.Peaks()->Detail(117.0, 123.0, 480, close), 480);
    // The ramp's amplitude at 120 s is a half; the pixel after 120 s peaks at its end's amplitude.
    EXPECT_NEAR(close[240].Max, (120.0 + 6.0 / 480) / 240.0, 1e-3);
    EXPECT_TRUE(scanner.Suggest(30000).Found());

    // A new song cancels the running scan; Cancel returns within a read or two.
    scanner.Start(song);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto before = std::chrono::steady_clock::now();
    scanner.Cancel();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
    EXPECT_FALSE(scanner.Done());
    EXPECT_FALSE(scanner.Failed());
    EXPECT_LT(scanner.Peaks()->Filled(), 1.0);
    EXPECT_FALSE(scanner.Suggest(30000).Found());
}

TEST_F(Waveform, ASongThatDoesNotOpenFails) {
    const QString junk = dir_.filePath("junk.mp3");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    TSongScanner scanner;
    scanner.Start(junk);
    const auto start = std::chrono::steady_clock::now();
    while (!scanner.Failed() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(scanner.Failed());
    EXPECT_FALSE(scanner.Done());
    EXPECT_EQ(scanner.Peaks()->Filled(), 0.0);
}

// The features go to a thread of their own while the waveform is drawn from the same decode: they
// must come out as if the song's samples were fed in order, block by block, on one thread.
TEST_F(Waveform, ScannerGathersTheChorusFeaturesBesideTheWaveform) {
    const TSynthSong synth = SynthSong({.Seed = 2, .Rate = 22050});
    const QString song = dir_.filePath("chorus.wav");
    ASSERT_TRUE(WriteWav16(song, 2, synth.Rate, synth.Samples));
    TChorusFeatures expected;
    expected.Start(synth.Rate, 2, 16);
    expected.Add(synth.Samples.data(), static_cast<int>(synth.Samples.size() * 2));
    expected.Finish();

    TWaveformPeaks peaks;
    TChorusFeatures features;
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(TSongScanner::Scan(song, &peaks, &features, cancel));
    EXPECT_TRUE(peaks.Finished());
    ASSERT_EQ(features.Frames(), expected.Frames());
    EXPECT_EQ(features.Loudness, expected.Loudness);
    EXPECT_EQ(features.Chroma, expected.Chroma);
    const TChorusSuggestion s = FindChorus(features, 30000, static_cast<int>(synth.Seconds * 1000));
    ASSERT_TRUE(s.Found());
    double nearest = 1e9;
    for (double start : synth.ChorusStarts)
        nearest = std::min(nearest, std::abs(start - s.StartMs / 1000.0));
    EXPECT_LE(nearest, 1.0) << "suggested " << s.StartMs << " ms";
}

// The scanner's note onsets for the beat snap, from the same decode as the waveform: a point set
// 50 to 250 ms after a click lands on it; none before a song is started.
TEST_F(Waveform, ScannerOffersTheNoteOnsetsToSnapTo) {
    TSongScanner scanner;
    EXPECT_FALSE(scanner.NearestOnsetMs(1000));
    const TOnsetTrack clicks = ClickTrack(44100, 31, 0.6, 1.0, 0.01);
    std::vector<int16_t> stereo;
    for (int16_t v : clicks.Samples)
        stereo.insert(stereo.end(), {v, v});
    const QString song = dir_.filePath("clicks.wav");
    ASSERT_TRUE(WriteWav16(song, 2, 44100, stereo));
    scanner.Start(song);
    const auto start = std::chrono::steady_clock::now();
    while (!scanner.Done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(scanner.Done());
    for (double onset : clicks.Onsets)
        for (int after : {50, 150, 250}) {
            const auto snapped = scanner.NearestOnsetMs(static_cast<int>(std::lround(onset * 1000)) + after);
            ASSERT_TRUE(snapped) << onset << " s +" << after << " ms";
            EXPECT_NEAR(*snapped / 1000.0, onset, 0.010) << onset << " s +" << after << " ms";
        }
}
