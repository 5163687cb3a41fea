// The ring maker and its worker on real songs through the player library and LAME.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <unistd.h>

#include "audio/uDecoderEx.h"
#include "audio/uLameExport.h"
#include "audio/uM4REncoder.h"
#include "audio/uMP3Encoder.h"
#include "audio/uRingMaker.h"
#include "audio/uWAVEncoder.h"
#include "audio/uZEZadedeDllExport.h"
#include "platform/MainThread.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/support/TestApp.h"

using namespace vt_audio_test;

namespace {

// Sample rate of every generated song here. The byte counts below come from it: one stereo 16-bit
// frame is 4 bytes, so a second is 44100 × 4 = 176400 bytes.
constexpr int kRate = 44100;

// Gives each format code its ring file name. Any code other than the wave, MP3 and M4R codes gets
// ".ogg". The cancel and full-disk tests use it so they can compare a directory listing against
// one known name.
QString RingName(uint8_t format) {
    switch (format) {
    case kFormatWave:
        return QStringLiteral("ring.wav");
    case kFormatMp3:
        return QStringLiteral("ring.mp3");
    case kFormatM4r:
        return QStringLiteral("ring.m4r");
    default:
        return QStringLiteral("ring.ogg");
    }
}

// Runs once before any test in this file. It creates the core application and loads the decoding
// library, LAME and the AAC plugin from the program directory. Every test below relies on these
// being loaded.
class RingMakerEnv : public ::testing::Environment {
public:
    void SetUp() override {
        vt_test::CoreApp();
        ASSERT_TRUE(LoadZEZadede(QStringLiteral(VT_PROGRAM_DIR "/")));
        ASSERT_TRUE(LoadLame(QStringLiteral(VT_PROGRAM_DIR "/")));
        ASSERT_TRUE(LoadAacPlugin(QStringLiteral(VT_PROGRAM_DIR "/")));
    }
};
// Registered during static initialization. GoogleTest takes ownership of the environment, so it is
// never deleted here.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new RingMakerEnv);

// What one render produced. made is Make's return value. done and failed count OnDone and OnFail
// events. progress holds every reported percent, in the order they arrived.
struct TOutcome {
    bool made = false;
    int done = 0;
    int failed = 0;
    std::vector<int> progress;
};

// Binds counting handlers, runs Make and waits, running the worker's hand-offs, until the job ended.
TOutcome Render(TRingMaker& maker, const QString& out, int startMs, int endMs, int fadeInMs, int fadeOutMs,
                int volume, int channels, std::function<void(TRingMaker&)> onFirstProgress = {}) {
    // Held in a shared_ptr because the handlers capture it by value. Each stored copy of a handler
    // keeps the counts alive while it exists.
    auto outcome = std::make_shared<TOutcome>();
    maker.OnDone = [outcome](TRingMaker*) { ++outcome->done; };
    maker.OnFail = [outcome](TRingMaker*) { ++outcome->failed; };
    // onFirstProgress runs only on the first progress event. The cancel test uses it to call
    // Cancel partway through a job.
    maker.OnProgress = [outcome, onFirstProgress](TRingMaker* m, uint16_t percent) {
        outcome->progress.push_back(percent);
        if (outcome->progress.size() == 1 && onFirstProgress) onFirstProgress(*m);
    };
    // The job's fields in order are output file, start and end in ms, fade-in and fade-out in ms,
    // volume and channels. Make may return false without starting anything, and the caller checks
    // for that through made.
    outcome->made = maker.Make({out, startMs, endMs, fadeInMs, fadeOutMs, volume, channels});
    // Done, fail and progress events reach the test as hand-offs. If this wait did not run them,
    // done, failed and progress would stay at zero even after the worker finished.
    platform::WaitRunningHandOffs([&] { return !maker.Busy(); });
    // Clears the handlers so a later Render or a handler set by a test does not count into this
    // finished outcome. Clearing them also releases the handlers' copies of the outcome pointer.
    maker.OnDone = nullptr;
    maker.OnFail = nullptr;
    maker.OnProgress = nullptr;
    return *outcome;
}

// Returns an empty array when the file cannot be opened. A missing ring then shows up as a size
// mismatch rather than an error here.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything the decoder delivers from the start.
std::vector<int16_t> DecodeAll(const QString& path, TStreamFormat& format) {
    // format is filled in only when Open succeeds. On failure the caller gets an empty vector and
    // its own format value, which is why the MP3 test zero-initializes its format.
    TDecoderEx decoder;
    std::vector<int16_t> out;
    if (!decoder.Open(path)) return out;
    format = decoder.Format;
    std::vector<int16_t> buffer(16384);
    for (;;) {
        // Read takes and returns a count of bytes, not samples. Here it asks for 16384 × 2 = 32768
        // bytes, and n / 2 samples are appended. Zero or a negative count ends the loop.
        const int n = decoder.Read(buffer.data(), static_cast<int>(buffer.size() * 2));
        if (n <= 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + n / 2);
    }
    return out;
}

// An encoder that only records what Make hands it.
class TRecordingEncoder : public TEncoderModule {
public:
    // Records only the byte total and the fades it receives. The volume and channels are ignored.
    // Returning true lets the job start.
    bool Open(TDecoderEx* decoder, const QString&, int64_t totalBytes, int fadeInMs, int fadeOutMs,
              int volume, int channels) override {
        Decoder = decoder;
        TotalBytes = totalBytes;
        FadeIn = fadeInMs;
        FadeOut = fadeOutMs;
        return true;
    }
    // Only forgets the decoder pointer, which this class never owned.
    void Close() override { Decoder = nullptr; }
    // Reports no bytes and false at once, so no sound is written. The test reads only what Open
    // received.
    bool Encode(bool, int& bytes) override {
        bytes = 0;
        return false;
    }
    QString GetDescription() const override { return {}; }
    // -1 tells "Open was never called" apart from a real zero.
    int64_t TotalBytes = -1;
    int FadeIn = -1;
    int FadeOut = -1;
};

class RingMaker : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    // A stereo 16-bit song of noise, louder than full scale once amplified.
    QString NoiseSong(const QString& name, double seconds, int channels = 2) {
        const QString path = Path(name);
        EXPECT_TRUE(
            WriteWav16(path, channels, kRate, NoiseSamples(static_cast<size_t>(seconds * kRate) * channels)));
        return path;
    }
    QTemporaryDir dir_;
};

} // namespace

// Prepare runs once. Each case swaps in a fresh recorder, and the decoder from Prepare is reused
// throughout.
TEST_F(RingMaker, SectionBytesAndFadesHandedToTheEncoder) {
    const QString song = NoiseSong("song.wav", 1);
    TRingMaker maker;
    maker.Prepare(song, 0);
    maker.Decoder->Format.Duration = 100; // a song long enough for the sections below
    struct Case {
        int start, end, fadeIn, fadeOut;
        int64_t totalBytes;
        int expectFadeIn, expectFadeOut;
    };
    // 30000 ms gives 30 × 176400 = 5292000 bytes, plus one 4-byte frame makes 5292004. 3000 ms
    // gives 529200 + 4. Fades of 2000 + 2000 exceed 3000, so each becomes 1500. 1000 + 2000 equals
    // 3000 and is kept.
    const Case cases[] = {
        {10000, 40000, 0, 0, 5292004, 0, 0},       // 5292000 rounded up with one more frame
        {0, 3000, 2000, 2000, 529204, 1500, 1500}, // fades longer than the section: half each
        {0, 3000, 1000, 2000, 529204, 1000, 2000}, // they fit exactly: kept
        {0, 1, 0, 0, 180, 0, 0},                   // MulDiv(1, 176400, 1000) = 176 -> 44 + 1 frames
    };
    for (const Case& c : cases) {
        // reset hands ownership to the maker. recorder stays valid as long as the maker holds it,
        // that is until the next case replaces it.
        auto* recorder = new TRecordingEncoder;
        maker.Encoder.reset(recorder);
        const TOutcome o = Render(maker, Path("ring.wav"), c.start, c.end, c.fadeIn, c.fadeOut, 10000, 2);
        EXPECT_TRUE(o.made);
        // The maker's own total must agree with the total handed to the encoder.
        EXPECT_EQ(maker.TotalBytes, c.totalBytes) << c.start << ".." << c.end;
        EXPECT_EQ(recorder->TotalBytes, c.totalBytes);
        EXPECT_EQ(recorder->FadeIn, c.expectFadeIn);
        EXPECT_EQ(recorder->FadeOut, c.expectFadeOut);
    }
}

// Every case must make Make answer false, send neither OnDone nor OnFail, and leave no ring file
// behind.
TEST_F(RingMaker, SectionsWithoutBytesAnswerFalseWithNoEvent) {
    const QString song = NoiseSong("song.wav", 2);
    TRingMaker maker;
    struct Case {
        const char* what;
        QString source;
        int start, end;
    };
    const Case cases[] = {{"end before start", song, 1500, 1000},
                          {"zero length", song, 1000, 1000},
                          {"starts after the song", song, 2000, 3000},
                          {"negative start", song, -1, 1000},
                          {"song that does not open", Path("missing.wav"), 0, 1000},
                          {"not a song", Path("text.wav"), 0, 1000}};
    // The case list holds only this file's path. The file just has to exist before the loop
    // prepares it.
    QFile text(Path("text.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not audio at all");
    text.close();
    // Prepare runs for each case because the source changes. "Starts after the song" begins at
    // 2000 ms, which is exactly the end of the 2-second song.
    for (const Case& c : cases) {
        maker.Prepare(c.source, 0);
        const TOutcome o = Render(maker, Path("ring.wav"), c.start, c.end, 0, 0, 10000, 2);
        EXPECT_FALSE(o.made) << c.what;
        EXPECT_EQ(o.failed + o.done, 0) << c.what;
        EXPECT_FALSE(QFile::exists(Path("ring.wav"))) << c.what;
    }
}

TEST_F(RingMaker, FormatCodesChooseTheEncoder) {
    const QString song = NoiseSong("song.wav", 1);
    TRingMaker maker;
    // The same maker is prepared again for each code, so Prepare must replace the encoder it made
    // before. Of the codes 0, 1, 7 and 255, only 1 may give the MP3 encoder, and the others must
    // give the WAV encoder.
    for (auto [format, mp3] : {std::pair{0, false}, {1, true}, {7, false}, {255, false}}) {
        maker.Prepare(song, static_cast<uint8_t>(format));
        EXPECT_EQ(dynamic_cast<TMP3Encoder*>(maker.Encoder.get()) != nullptr, mp3) << format;
        EXPECT_EQ(dynamic_cast<TWAVEncoder*>(maker.Encoder.get()) != nullptr, !mp3) << format;
    }
}

// The section computed here independently: volume pass, then fades per frame, then mix-down.
TEST_F(RingMaker, WaveRingMatchesTheSectionSampleForSample) {
    const int seconds = 5;
    const std::vector<int16_t> source = NoiseSamples(static_cast<size_t>(seconds) * kRate * 2);
    const QString song = Path("song.wav");
    ASSERT_TRUE(WriteWav16(song, 2, kRate, source));
    const QByteArray songDigest = FileDigest(song);
    const int startMs = 1000, endMs = 3500, fadeInMs = 500, fadeOutMs = 700, volume = 15000;

    for (int channels : {2, 1}) {
        TRingMaker maker;
        maker.Prepare(song, 0);
        const QString out = Path(QStringLiteral("ring%1.wav").arg(channels));
        const TOutcome o = Render(maker, out, startMs, endMs, fadeInMs, fadeOutMs, volume, channels);
        ASSERT_TRUE(o.made);
        ASSERT_EQ(o.done, 1);
        ASSERT_EQ(o.failed, 0);
        // Progress must never go backwards and never pass 100.
        for (size_t i = 1; i < o.progress.size(); ++i)
            EXPECT_LE(o.progress[i - 1], o.progress[i]);
        for (int p : o.progress)
            EXPECT_LE(p, 100);

        // 2500 ms × 44100 / 1000 = 110250 frames, plus 1 makes 110251. total is in bytes: 441004.
        const int64_t frames = 2500LL * kRate / 1000 + 1; // the section plus the one extra frame
        const int64_t total = frames * 4;
        // The fade lengths are in bytes, truncated to whole 4-byte frames. 176.4 × 500 = 88200 and
        // 176.4 × 700 = 123480.
        const int64_t fadeIn = static_cast<int64_t>(kRate * 4 / 1000.0 * fadeInMs) / 4 * 4;
        const int64_t fadeOut = static_cast<int64_t>(kRate * 4 / 1000.0 * fadeOutMs) / 4 * 4;
        // The section starts at frame 1000 × 44100 / 1000 = 44100.
        const int64_t first = static_cast<int64_t>(startMs) * kRate / 1000;
        std::vector<int16_t> expected;
        for (int64_t k = 0; k < frames; ++k) {
            int32_t lr[2];
            for (int c = 0; c < 2; ++c) {
                int32_t v = source[static_cast<size_t>((first + k) * 2 + c)];
                // Volume 15000 on a 10000 scale is × 1.5. The noise goes past full scale after
                // this step, so the clamp comes into play.
                v = std::clamp(v * volume / 10000, -32768, 32767);
                // The fade factor is turned into an integer in ten-thousandths before it
                // multiplies the sample. The test requires exactly this truncation, and a factor
                // kept as a double would give different samples.
                const double in = std::min(1.0, static_cast<double>(k * 4) / static_cast<double>(fadeIn));
                const int inFactor = static_cast<int>(in * 10000);
                v = std::clamp(v * inFactor / 10000, -32768, 32767);
                // Bytes left from this frame to the end. The last frame has remaining = 4, so its
                // factor is 4 / 123480 × 10000, which truncates to 0, and the ring ends on
                // silence.
                const int64_t remaining = total - k * 4;
                if (remaining <= fadeOut) {
                    const int outFactor = static_cast<int>(static_cast<double>(remaining) / fadeOut * 10000);
                    v = std::clamp(v * outFactor / 10000, -32768, 32767);
                }
                lr[c] = v;
            }
            // Mono mixes down after the volume and fades. It averages the two processed channels
            // with integer division, which truncates toward zero.
            if (channels == 1) {
                expected.push_back(static_cast<int16_t>((lr[0] + lr[1]) / 2));
            } else {
                expected.push_back(static_cast<int16_t>(lr[0]));
                expected.push_back(static_cast<int16_t>(lr[1]));
            }
        }
        const QByteArray ring = ReadAll(out);
        // The sample data is taken to start after a 44-byte WAV header.
        ASSERT_EQ(ring.size(), 44 + static_cast<qsizetype>(expected.size() * 2)) << channels << " channels";
        std::vector<int16_t> got(expected.size());
        std::memcpy(got.data(), ring.constData() + 44, got.size() * 2);
        // Finds the first sample that differs, so a failure reports one position instead of
        // printing two whole vectors.
        size_t firstDifference = 0;
        while (firstDifference < got.size() && got[firstDifference] == expected[firstDifference])
            ++firstDifference;
        EXPECT_EQ(firstDifference, got.size())
            << channels << " channels: first difference at sample " << firstDifference;
    }
    // Rendering both rings must leave the song file byte for byte unchanged.
    EXPECT_EQ(FileDigest(song), songDigest);
}

namespace {

// count is set to -1 when a header is refused. The sets gather every bit rate and mode seen.
struct TMp3Frames {
    int count = 0;
    std::set<int> bitRates;
    std::set<int> modes;
};

// Walks the MPEG-1 Layer III frames of a file from its first byte.
TMp3Frames WalkMp3(const QByteArray& b) {
    // Header indices whose entry is 0 are refused below.
    static const int kKbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kRates[4] = {44100, 48000, 32000, 0};
    TMp3Frames f;
    qsizetype at = 0;
    while (at + 4 <= b.size()) {
        const auto* h = reinterpret_cast<const uint8_t*>(b.constData() + at);
        // The mask ignores the lowest bit of the second byte, so frames with or without a CRC both
        // pass. A file that begins with anything but a frame, such as a leading tag, gives -1.
        if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA) {
            f.count = -1; // not a frame where one should start
            return f;
        }
        const int kbps = kKbps[h[2] >> 4];
        const int rate = kRates[(h[2] >> 2) & 3];
        if (kbps == 0 || rate == 0) {
            f.count = -1;
            return f;
        }
        f.bitRates.insert(kbps);
        // The mode is the top two bits of the fourth header byte, compared with the Case values.
        f.modes.insert(h[3] >> 6);
        ++f.count;
        // Frame length is 144000 × kbps / rate, plus the padding bit. At 128 kbps and 44100 Hz
        // that is 417 bytes (417.96 truncated), or 418 when padded.
        at += 144000 * kbps / rate + ((h[2] >> 1) & 1);
    }
    return f;
}

} // namespace

TEST_F(RingMaker, Mp3RingHasTheLengthRateAndModeAskedFor) {
    // A tone rather than noise, as a ring would be.
    std::vector<int16_t> tone(static_cast<size_t>(10) * kRate * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i) {
        tone[2 * i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / kRate));
        tone[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 660 * i / kRate));
    }
    const QString song = Path("tone.wav");
    ASSERT_TRUE(WriteWav16(song, 2, kRate, tone));

    struct Case {
        int kbps;
        int channels;
        int mode; // header mode bits: 0 stereo, 3 mono
    };
    // Each case needs every frame to carry the asked bit rate and the asked mode, with no other
    // values.
    for (const Case c : {Case{64, 1, 3}, Case{128, 2, 0}, Case{320, 2, 0}}) {
        TRingMaker maker;
        maker.Prepare(song, 1);
        // The bit-rate code is set after Prepare and before Make. An unknown rate falls back to
        // the default code.
        maker.SetBitRateCode(BitrateToCode(c.kbps, kDefaultBitRateCode));
        const QString out = Path(QStringLiteral("ring%1.mp3").arg(c.kbps));
        const TOutcome o = Render(maker, out, 2000, 7000, 300, 300, 10000, c.channels);
        ASSERT_TRUE(o.made);
        ASSERT_EQ(o.done, 1);

        const TMp3Frames frames = WalkMp3(ReadAll(out));
        ASSERT_GT(frames.count, 0) << c.kbps;
        EXPECT_EQ(frames.bitRates, std::set<int>{c.kbps});
        EXPECT_EQ(frames.modes, std::set<int>{c.mode});

        TStreamFormat format{};
        const std::vector<int16_t> decoded = DecodeAll(out, format);
        ASSERT_EQ(format.Channels, c.channels);
        EXPECT_EQ(format.SampleRate, kRate);
        // The 5000 ms section is 220500 frames, plus the one extra frame makes 220501.
        const int64_t asked = 5 * kRate + 1;
        const int64_t got = static_cast<int64_t>(decoded.size()) / c.channels;
        // The ring's Info tag states LAME's encoder delay and padding, so a gapless decoder gives
        // back exactly the section: anything more (priming, padding, a blank frame, a repeated
        // chunk) is sound nobody asked for.
        EXPECT_EQ(got, asked) << c.kbps;
    }
}

TEST_F(RingMaker, CancelRemovesTheRingAndTheNextJobRuns) {
    const QString song = NoiseSong("long.wav", 40);
    // Slow enough for progress to be reported; each encodes on a thread of its own.
    for (const uint8_t format : {kFormatMp3, kFormatM4r, kFormatOgg}) {
        TRingMaker maker;
        maker.Prepare(song, format);
        const QString out = Path(RingName(format));
        // Cancel is called from inside the first progress handler, so the job is stopped partway
        // through encoding.
        const TOutcome cancelled =
            Render(maker, out, 0, 40000, 0, 0, 10000, 2, [](TRingMaker& m) { m.Cancel(); });
        ASSERT_TRUE(cancelled.made) << int(format);
        EXPECT_GE(cancelled.progress.size(), 1u) << int(format);
        EXPECT_EQ(cancelled.done, 0) << int(format);
        EXPECT_EQ(cancelled.failed, 0) << int(format);
        // Hidden files are listed too, so no temporary file may remain after a cancel. Only the
        // song is allowed.
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"long.wav"})
            << int(format);

        maker.Cancel(); // a Cancel while idle does not reach the next job
        maker.Prepare(song, format);
        const TOutcome next = Render(maker, out, 1000, 2000, 0, 0, 10000, 2);
        EXPECT_TRUE(next.made) << int(format);
        EXPECT_EQ(next.done, 1) << int(format);
        EXPECT_TRUE(QFile::exists(out)) << int(format);
        QFile::remove(out);
    }
}

// The job sets only the output, start and end. LoudnessLufs turns on the measuring pass, which
// runs before encoding.
TEST_F(RingMaker, EvenLoudnessMovesTheProgressWhileItMeasuresAndCancelsThere) {
    // Four minutes: the measuring pass alone takes several progress intervals.
    const QString song = NoiseSong("long.wav", 240);
    TRingMaker maker;
    maker.Prepare(song, kFormatMp3);
    std::vector<int> progress;
    int done = 0;
    // The handlers capture locals by reference and stay set across all three jobs. This lets done
    // count events from every job.
    maker.OnProgress = [&](TRingMaker*, uint16_t percent) { progress.push_back(percent); };
    maker.OnDone = [&](TRingMaker*) { ++done; };
    TRingJob job{Path("even.mp3"), 0, 240000};
    job.LoudnessLufs = -14.0;
    ASSERT_TRUE(maker.Make(job));
    platform::WaitRunningHandOffs([&] { return !maker.Busy(); });
    EXPECT_EQ(done, 1);
    ASSERT_FALSE(progress.empty());
    // The measuring pass is the first 15 % of the bar, and the bar moves within it (a slow build may
    // report 0 % first).
    EXPECT_LE(progress.front(), 15);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](int p) { return p > 0 && p <= 15; }));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.back(), 15);
    // After an even-loudness job, both measurements are marked valid. The ring must land within
    // 0.05 LU of the target.
    EXPECT_TRUE(maker.SectionLoudness.Valid);
    ASSERT_TRUE(maker.RingLoudness.Valid);
    EXPECT_NEAR(maker.RingLoudness.Lufs, -14.0, 0.05);

    // Cancelled while it measures: no ring, no event, and the next job runs.
    maker.Prepare(song, kFormatWave);
    bool cancelled = false;
    maker.OnProgress = [&](TRingMaker* m, uint16_t) {
        m->Cancel();
        cancelled = true;
    };
    job.OutputFile = Path("cancelled.wav");
    ASSERT_TRUE(maker.Make(job));
    platform::WaitRunningHandOffs([&] { return !maker.Busy(); });
    EXPECT_TRUE(cancelled);
    // done is still 1, counted from the first job only.
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(QFile::exists(Path("cancelled.wav")));
    maker.OnProgress = nullptr;
    job.OutputFile = Path("next.wav");
    // Shortening the section makes the next job quick. It still measures, because LoudnessLufs
    // stays set.
    job.EndMs = 3000;
    ASSERT_TRUE(maker.Make(job));
    platform::WaitRunningHandOffs([&] { return !maker.Busy(); });
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(QFile::exists(Path("next.wav")));
}

TEST_F(RingMaker, PrepareRightAfterCancelWaitsForTheWorker) {
    const QString song = NoiseSong("long.wav", 40);
    TRingMaker maker;
    maker.Prepare(song, 1);
    bool cancelled = false;
    int done = 0;
    maker.OnProgress = [&](TRingMaker* m, uint16_t) {
        m->Cancel();
        cancelled = true;
    };
    maker.OnDone = [&](TRingMaker*) { ++done; };
    ASSERT_TRUE(maker.Make({Path("a.mp3"), 0, 40000}));
    // Waits only for the flag, not for the worker to go idle, so the cancelled job may still be
    // running afterwards.
    platform::WaitRunningHandOffs([&] { return cancelled; });
    // The progress window closes on Cancel, and the next save may come at once: the worker is still
    // finishing the cancelled job, so Prepare must wait before it replaces the encoder and decoder.
    EXPECT_TRUE(maker.Busy());
    // Must block until the worker has finished before it replaces the encoder and decoder. That is
    // why Busy is false right after this call.
    maker.Prepare(song, 0);
    EXPECT_FALSE(maker.Busy());
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(QFile::exists(Path("a.mp3")));
    maker.OnProgress = nullptr;
    const TOutcome next = Render(maker, Path("b.wav"), 0, 1000, 0, 0, 10000, 2);
    EXPECT_EQ(next.done, 1);
}

// Unlike the empty sections, a bad output makes Make return false and also send one OnFail. The
// missing directory is not created.
TEST_F(RingMaker, OutputThatCannotBeOpenedFailsFromMake) {
    const QString song = NoiseSong("song.wav", 2);
    const QByteArray digest = FileDigest(song);
    TRingMaker maker;

    maker.Prepare(song, 0);
    TOutcome o = Render(maker, Path("missing/ring.wav"), 0, 1000, 0, 0, 10000, 2);
    EXPECT_FALSE(o.made);
    EXPECT_EQ(o.failed, 1);
    EXPECT_FALSE(QDir(Path("missing")).exists());

    // The ring over the song it is cut from, by its own name and through a hard link.
    ASSERT_EQ(::link(QFile::encodeName(song).constData(), QFile::encodeName(Path("alias.wav")).constData()),
              0);
    // The same file reached by its own path, by a hard link, and by a path with "./" in it must
    // all be refused as a target.
    for (const QString& target : {song, Path("alias.wav"), Path("./song.wav")}) {
        maker.Prepare(song, 0);
        o = Render(maker, target, 0, 1000, 0, 0, 10000, 2);
        EXPECT_FALSE(o.made) << target;
        EXPECT_EQ(o.failed, 1) << target;
    }
    EXPECT_EQ(FileDigest(song), digest);

    // Without LAME an MP3 job fails from Make with one OnFail and no file. LAME is loaded again
    // afterwards because the global environment loaded it for every test.
    UnloadLame();
    maker.Prepare(song, 1);
    o = Render(maker, Path("ring.mp3"), 0, 1000, 0, 0, 10000, 2);
    EXPECT_FALSE(o.made);
    EXPECT_EQ(o.failed, 1);
    EXPECT_FALSE(QFile::exists(Path("ring.mp3")));
    ASSERT_TRUE(LoadLame(QStringLiteral(VT_PROGRAM_DIR "/")));
}

TEST_F(RingMaker, ReadOnlyAndFullDisksLeaveNoFile) {
    const QString song = NoiseSong("song.wav", 5);
    const QByteArray digest = FileDigest(song);
    {
        // A read-only file system. If it cannot be mounted, the whole test is skipped.
        TSmallFileSystem readOnly(QStringLiteral("ro,size=64k"));
        if (!readOnly.Mounted()) GTEST_SKIP() << "cannot mount a small file system here";
        TRingMaker maker;
        maker.Prepare(song, 0);
        const TOutcome o = Render(maker, readOnly.Path("ring.wav"), 0, 4000, 0, 0, 10000, 2);
        EXPECT_FALSE(o.made);
        EXPECT_EQ(o.failed, 1);
    }
    // MP3, M4R and OGG fail on their encoders' own threads: the failure still reaches the job.
    for (uint8_t format : {kFormatWave, kFormatMp3, kFormatM4r, kFormatOgg}) {
        // A 4900 ms stereo WAV ring is about 4.9 × 176400 = 864360 bytes, far more than 256 KiB.
        // Here Make returns true, and the failure arrives later as an event.
        TSmallFileSystem full(QStringLiteral("size=%1k").arg(format == kFormatWave ? 256 : 16));
        ASSERT_TRUE(full.Mounted());
        TRingMaker maker;
        maker.Prepare(song, format);
        const QString out = full.Path(RingName(format));
        // The ring already there survives a render that fails.
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the ring from before");
        old.close();
        const TOutcome o = Render(maker, out, 0, 4900, 500, 500, 20000, 2);
        EXPECT_TRUE(o.made);
        EXPECT_EQ(o.done, 0) << int(format);
        EXPECT_EQ(o.failed, 1) << int(format);
        // Every format reports a full disk through the same reason.
        EXPECT_EQ(maker.FailReason(), QStringLiteral("disk full")) << int(format);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "the ring from before") << int(format);
        old.close();
        EXPECT_EQ(QDir(full.Path(".")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{old.fileName().section('/', -1)});
        // The worker is ready for the next job.
        maker.Prepare(song, 0);
        const TOutcome next = Render(maker, Path("after.wav"), 0, 500, 0, 0, 10000, 2);
        EXPECT_EQ(next.done, 1);
    }
    EXPECT_EQ(FileDigest(song), digest);
}

TEST_F(RingMaker, DestructionDuringAJobRunsPendingHandOffsAndRemovesTheFile) {
    const QString song = NoiseSong("long.wav", 40);
    const QString out = Path("ring.mp3");
    // Held in a unique_ptr so it can be destroyed while its job is still running.
    auto maker = std::make_unique<TRingMaker>();
    maker->Prepare(song, 1);
    int progress = 0, done = 0;
    maker->OnProgress = [&](TRingMaker*, uint16_t) { ++progress; };
    maker->OnDone = [&](TRingMaker*) { ++done; };
    ASSERT_TRUE(maker->Make({out, 0, 40000}));
    // Not running events: the worker blocks in its first progress hand-off.
    QThread::msleep(400);
    EXPECT_EQ(progress, 0);
    // Destroying the maker runs the pending hand-off once. It sends no done event and removes the
    // unfinished file.
    maker.reset();
    EXPECT_EQ(progress, 1); // the pending hand-off ran while the destructor waited
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(QFile::exists(out));
}
