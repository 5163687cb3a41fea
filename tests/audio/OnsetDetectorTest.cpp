// Note onsets for the beat snap, on generated click tracks and melodies whose note starts are known
// to the sample; and the power spectrum they are found from, against the transform's definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

#include "audio/uChorusFinder.h"
#include "audio/uOnsetDetector.h"
#include "audio/uRealFft.h"
#include "tests/audio/SongSynth.h"

using namespace vt_audio_test;

namespace {

// The onsets of a track as the song scanner finds them: through the chorus features, fed in odd
// blocks as a decoder's reads come (stereo tracks have the same signal on both sides).
TChorusFeatures FeaturesOf(const TOnsetTrack& track, int channels = 1, size_t upTo = SIZE_MAX) {
    std::vector<int16_t> pcm;
    for (size_t i = 0; i < std::min(upTo, track.Samples.size()); ++i)
        for (int c = 0; c < channels; ++c)
            pcm.push_back(track.Samples[i]);
    TChorusFeatures f;
    f.Start(track.Rate, channels, 16);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    const int total = static_cast<int>(pcm.size() * 2);
    for (int at = 0; at < total; at += 4099)
        f.Add(bytes + at, std::min(4099, total - at));
    return f;
}

} // namespace

TEST(RealFft, PowerIsTheDiscreteFourierTransformsSquaredMagnitude) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (int n : {4, 8, 64, 512, 4096}) {
        std::vector<float> in(static_cast<size_t>(n));
        for (float& x : in)
            x = sample(random);
        TRealFft fft(n);
        std::vector<float> power(static_cast<size_t>(n / 2 + 1));
        fft.Power(in.data(), power.data());
        for (int k = 0; k <= n / 2; k += std::max(1, n / 64)) {
            std::complex<double> x = 0;
            for (int i = 0; i < n; ++i)
                x += static_cast<double>(in[static_cast<size_t>(i)]) *
                     std::polar(1.0, -2.0 * M_PI * k * i / n);
            EXPECT_NEAR(power[static_cast<size_t>(k)], std::norm(x), 1e-3 * n) << "n " << n << " bin " << k;
        }
    }
    EXPECT_EQ(TRealFft(100).Size(), 0); // not a power of two
}

// A point set 50 to 250 ms after a note's start (nearer to it than to the next) moves to within
// 10 ms of that start.
TEST(OnsetDetector, PointsSetJustAfterANoteSnapToItsStart) {
    struct Case {
        const char* Name;
        TOnsetTrack Track;
        int Channels;
    };
    const Case cases[] = {
        {"clicks, 8 kHz", ClickTrack(8000, 1, 0.55, 1.0, 0.0), 1},
        {"clicks in hiss, 22.05 kHz", ClickTrack(22050, 2, 0.55, 1.0, 0.02), 2},
        {"clicks in hiss, 48 kHz", ClickTrack(48000, 3, 0.55, 1.0, 0.02), 1},
        {"melody, 16 kHz", Melody(16000, 4, 0.55, 1.0, false), 1},
        {"melody, 44.1 kHz", Melody(44100, 5, 0.55, 1.0, false), 2},
        {"melody over a held chord, 32 kHz", Melody(32000, 6, 0.55, 1.0, true), 1},
        {"melody over a held chord, 44.1 kHz", Melody(44100, 7, 0.55, 1.0, true), 2},
    };
    for (const Case& c : cases) {
        TChorusFeatures f = FeaturesOf(c.Track, c.Channels);
        f.Finish();
        const std::vector<double>& onsets = c.Track.Onsets;
        int checked = 0;
        for (size_t i = 0; i < onsets.size(); ++i) {
            const double next =
                i + 1 < onsets.size() ? onsets[i + 1] : c.Track.Samples.size() / double(c.Track.Rate);
            for (int after = 50; after <= 250; after += 50) {
                const int ms = static_cast<int>(std::lround(onsets[i] * 1000)) + after;
                if (ms / 1000.0 > (onsets[i] + next) / 2 - 0.02) continue; // the next note is nearer
                const auto snapped = f.Onsets.NearestMs(ms);
                ASSERT_TRUE(snapped) << c.Name << ": note at " << onsets[i] << " s, point +" << after
                                     << " ms";
                EXPECT_NEAR(*snapped / 1000.0, onsets[i], 0.010)
                    << c.Name << ": note at " << onsets[i] << " s, point +" << after << " ms";
                ++checked;
            }
        }
        EXPECT_GE(checked, 80) << c.Name;
    }
}

// Notes 150 to 300 ms apart, each ringing on under the next: most are found to within 10 ms. (Notes
// this close beat with the ones still ringing, which moves a few.)
TEST(OnsetDetector, FastNotesAreMostlyFoundToTheirStart) {
    for (int rate : {22050, 44100}) {
        const TOnsetTrack track = Melody(rate, 8, 0.15, 0.3, true);
        TChorusFeatures f = FeaturesOf(track);
        f.Finish();
        const std::vector<TOnsetDetector::TOnset> found = f.Onsets.Onsets();
        int close = 0;
        for (double onset : track.Onsets)
            close += std::any_of(found.begin(), found.end(), [&](const TOnsetDetector::TOnset& o) {
                return std::abs(o.Seconds - onset) <= 0.010;
            });
        EXPECT_GE(close, 0.8 * track.Onsets.size())
            << rate << " Hz: " << close << " of " << track.Onsets.size();
    }
}

// Far from any note, or beyond what has been scanned so far, a point stays where it is.
TEST(OnsetDetector, NoOnsetNearOrNotScannedYetLeavesThePoint) {
    // One note at 0.5 s ringing for two seconds, another at 4 s.
    TOnsetTrack track;
    track.Rate = 22050;
    for (int i = 0; i < track.Rate * 6; ++i) {
        const double t = static_cast<double>(i) / track.Rate;
        double v = 0;
        for (double start : {0.5, 4.0})
            if (t >= start) v += 0.5 * std::sin(2 * M_PI * 440 * t) * std::exp(-(t - start) / 1.0);
        track.Samples.push_back(ToSample(v));
    }
    TChorusFeatures half = FeaturesOf(track, 1, track.Samples.size() / 2);
    EXPECT_NEAR(*half.Onsets.NearestMs(700), 500, 10);
    EXPECT_LE(half.Onsets.DecidedSeconds(), 3.0);
    EXPECT_FALSE(half.Onsets.NearestMs(3800)); // not scanned that far: the point stays
    for (size_t i = track.Samples.size() / 2; i < track.Samples.size(); i += 1000)
        half.Add(track.Samples.data() + i,
                 static_cast<int>(std::min<size_t>(1000, track.Samples.size() - i)) * 2);
    half.Finish();
    EXPECT_NEAR(*half.Onsets.NearestMs(3800), 4000, 10);
    EXPECT_FALSE(half.Onsets.NearestMs(2000)); // the note rings on: nothing starts near
    EXPECT_FALSE(half.Onsets.NearestMs(4400)); // 400 ms after the note: beyond reach
    EXPECT_NEAR(*half.Onsets.NearestMs(4400, 500), 4000, 10);
    EXPECT_FALSE(TOnsetDetector().NearestMs(500)); // nothing started
}
