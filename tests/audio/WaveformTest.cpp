// The waveform overview and the song scanner: columns against a song whose envelope is known, the
// overview filling from the left, cancelling, a song that does not open, and the chorus features
// gathered beside the waveform in the same decode.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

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
