// Even loudness in pieces: the true-peak finder, the limiter's curve, the measuring pass and the plan,
// against values worked out by hand and the EBU's reference levels (EBU Tech 3341: a stereo 1 kHz
// sine whose peaks are at X dBFS in each channel reads X LUFS).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/uLoudness.h"
#include "player/ZEZadedeAbi.h"

namespace {

TStreamFormat Format(int channels, int rate = 48000, int bits = 16) {
    TStreamFormat f{};
    f.BitsPerSample = bits;
    f.Channels = channels;
    f.SampleRate = rate;
    return f;
}

// seconds of a sine at peak level dbfs, in 16-bit frames of the given channels (all alike).
std::vector<int16_t> Sine(double hz, double dbfs, double seconds, int channels, int rate = 48000) {
    const double a = std::pow(10.0, dbfs / 20.0) * 32767.0;
    std::vector<int16_t> out;
    const auto frames = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < frames; ++i) {
        const auto v =
            static_cast<int16_t>(std::lround(a * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
        for (int c = 0; c < channels; ++c)
            out.push_back(v);
    }
    return out;
}

TLoudness Analyse(const std::vector<int16_t>& pcm, const TStreamFormat& f, int ringChannels,
                  TLoudnessTrack* track = nullptr) {
    const int64_t frames = static_cast<int64_t>(pcm.size()) / f.Channels;
    TLoudnessAnalysis a(f, ringChannels, frames);
    // In uneven blocks, as the decoder delivers them.
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    const int frameBytes = 2 * f.Channels;
    int64_t done = 0;
    for (int block = 1000; done < frames; block = block == 1000 ? 4099 : 1000) {
        const int64_t n = std::min<int64_t>(block, frames - done);
        a.Add(bytes + done * frameBytes, static_cast<int>(n * frameBytes));
        done += n;
    }
    const TLoudness r = a.Finish();
    if (track) *track = a.Track();
    return r;
}

} // namespace

TEST(LoudnessTruePeak, SeesThePeakBetweenSamples) {
    // A quarter of the rate, 45 degrees off: every sample is at 0.7071 of the peak, the peak itself
    // falls half-way between two samples.
    const int rate = 48000, frames = 4800;
    std::vector<float> x(static_cast<size_t>(frames + 14), 0.0f);
    for (int i = 0; i < frames; ++i)
        x[static_cast<size_t>(i + 7)] = static_cast<float>(0.8 * std::sin(M_PI / 2 * i + M_PI / 4));
    TTruePeakFinder finder(1);
    const float peak = finder.Peak(x.data(), 7 + 100, 7 + frames - 100);
    EXPECT_NEAR(peak, 0.8f, 0.008f);
    (void)rate;
    // A full-scale step has no peak above its samples' between two equal samples far from it.
    std::vector<float> flat(64, 0.5f);
    EXPECT_NEAR(finder.Peak(flat.data(), 20, 40), 0.5f, 1e-4f);
}

TEST(LoudnessMeasuringPass, StereoAndMonoSinesReadTheirPeakLevel) {
    // EBU Tech 3341, case 1 and 2: 1 kHz stereo sines at -23 and -33 dBFS read -23.0 and -33.0 LUFS.
    for (const double level : {-23.0, -33.0}) {
        const TLoudness stereo = Analyse(Sine(1000, level, 20, 2), Format(2), 2);
        ASSERT_TRUE(stereo.Valid);
        EXPECT_NEAR(stereo.Lufs, level, 0.1);
        EXPECT_NEAR(stereo.TruePeakDb, level, 0.1);
    }
    // A mono ring plays on both sides of a phone: counted twice, it reads what the same sound in
    // stereo reads. From a stereo song (the channels' mean) and from a mono one alike.
    const TLoudness fromStereo = Analyse(Sine(1000, -23, 20, 2), Format(2), 1);
    const TLoudness fromMono = Analyse(Sine(1000, -23, 20, 1), Format(1), 1);
    EXPECT_NEAR(fromStereo.Lufs, -23.0, 0.1);
    EXPECT_NEAR(fromMono.Lufs, -23.0, 0.1);
    // Silence measures nothing.
    EXPECT_FALSE(Analyse(std::vector<int16_t>(96000, 0), Format(2), 2).Valid);
}

TEST(LoudnessMeasuringPass, KeepsTwoNumbersPerHopAndLongerHopsForLongSections) {
    TLoudnessTrack track;
    Analyse(Sine(1000, -23, 2, 2), Format(2), 2, &track);
    EXPECT_EQ(track.HopFrames, 480); // 10 ms at 48 kHz
    EXPECT_EQ(track.Energy.size(), 200u);
    EXPECT_EQ(track.Peak.size(), 200u);
    // Ten hours: never more than 2^20 hops, so the track stays a few MiB whatever the length.
    const int64_t tenHours = int64_t(48000) * 3600 * 10;
    TLoudnessAnalysis longSection(Format(2), 2, tenHours);
    EXPECT_EQ(longSection.Track().HopFrames, 480 * 4);
    EXPECT_LE(tenHours / longSection.Track().HopFrames, int64_t(1) << 20);
}

TEST(LoudnessLimiter, CurveAroundOnePeakAsWorkedOutByHand) {
    // Ceiling 1, one hop at twice it among hops at it: the gain is 0.5 on both boundaries of that
    // hop, comes down 3 dB per hop before it and goes back up 1 dB per hop after it.
    TLimiterCurve curve(1.0);
    std::vector<float> peaks(61, 1.0f);
    peaks[30] = 2.0f;
    std::vector<float> b;
    for (float p : peaks)
        if (curve.Push(p)) b.push_back(curve.Take());
    while (curve.Drain())
        b.push_back(curve.Take());
    ASSERT_EQ(b.size(), 62u); // a boundary before each hop and one after the last
    const double attack = std::pow(10.0, 3.0 / 20), release = std::pow(10.0, 1.0 / 20);
    EXPECT_FLOAT_EQ(b[27], 1.0f);
    EXPECT_NEAR(b[28], 0.5 * attack * attack, 1e-5);
    EXPECT_NEAR(b[29], 0.5 * attack, 1e-5);
    EXPECT_FLOAT_EQ(b[30], 0.5f);
    EXPECT_FLOAT_EQ(b[31], 0.5f);
    EXPECT_NEAR(b[32], 0.5 * release, 1e-5);
    EXPECT_NEAR(b[36], 0.5 * std::pow(release, 5), 1e-5);
    EXPECT_NEAR(b[37], 0.5 * std::pow(release, 6), 1e-5); // 0.9976: still just under 1
    EXPECT_FLOAT_EQ(b[38], 1.0f);
    EXPECT_FLOAT_EQ(b[0], 1.0f);
    EXPECT_FLOAT_EQ(b[61], 1.0f);
}

TEST(LoudnessLimiter, EveryHopIsHeldUnderItsNeedOnBothBoundaries) {
    // Peaks all over the place: no hop's gain (a straight line between its boundaries) lets its peak
    // over the ceiling, and the gain never moves faster than the attack and release allow.
    std::vector<float> peaks;
    uint32_t x = 7;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1664525u + 1013904223u;
        peaks.push_back(0.1f + 3.0f * static_cast<float>(x >> 8) / 16777216.0f);
    }
    const float ceiling = 0.8f;
    TLimiterCurve curve(ceiling);
    std::vector<float> b;
    for (float p : peaks)
        if (curve.Push(p)) b.push_back(curve.Take());
    while (curve.Drain())
        b.push_back(curve.Take());
    ASSERT_EQ(b.size(), peaks.size() + 1);
    const float release = std::pow(10.0f, 1.0f / 20);
    for (size_t j = 0; j < peaks.size(); ++j) {
        EXPECT_LE(std::max(b[j], b[j + 1]) * peaks[j], ceiling * 1.0001f) << "hop " << j;
        EXPECT_LE(b[j + 1], b[j] * release * 1.0001f) << "hop " << j;
    }
}

TEST(LoudnessPlan, GainMakesUpForWhatTheLimiterTakes) {
    // A steady section 6 dB under the target needs +6 dB; with peaks that the gain would push over
    // the ceiling, the limiter takes some loudness and the gain makes up for it.
    const TStreamFormat f = Format(2);
    TLoudnessTrack steady;
    const TLoudness quiet = Analyse(Sine(1000, -20, 10, 2), f, 2, &steady);
    ASSERT_TRUE(quiet.Valid);
    const TLoudnessPlan plain = PlanLoudness(quiet, steady, quiet.Lufs + 6, -1.0);
    EXPECT_NEAR(plain.GainDb, 6.0, 0.01);
    EXPECT_NEAR(plain.PredictedLufs, quiet.Lufs + 6, 0.02);
    for (float g : PlanBoundaries(plain))
        EXPECT_FLOAT_EQ(g, 1.0f);

    // The same sine with a burst at full scale every second.
    std::vector<int16_t> bursts = Sine(1000, -20, 10, 2);
    for (size_t i = 0; i < bursts.size() / 2; ++i)
        if (i % 48000 < 480)
            bursts[2 * i] = bursts[2 * i + 1] = static_cast<int16_t>((i % 2 ? 1 : -1) * 30000);
    TLoudnessTrack track;
    const TLoudness loud = Analyse(bursts, f, 2, &track);
    const TLoudnessPlan plan = PlanLoudness(loud, track, loud.Lufs + 6, -1.0);
    EXPECT_GT(plan.GainDb, 6.0);
    EXPECT_NEAR(plan.PredictedLufs, loud.Lufs + 6, 0.02);
    const float ceiling = static_cast<float>(std::pow(10.0, -1.0 / 20));
    const float gain = static_cast<float>(std::pow(10.0, plan.GainDb / 20));
    const std::vector<float> b = PlanBoundaries(plan);
    ASSERT_EQ(b.size(), track.Hops() + 1);
    bool limited = false;
    for (size_t j = 0; j < track.Hops(); ++j) {
        EXPECT_LE(std::max(b[j], b[j + 1]) * track.PeakAt(j) * gain, ceiling * 1.0001f);
        limited = limited || b[j] < 1.0f;
    }
    EXPECT_TRUE(limited);
}

TEST(LoudnessStage, AppliesThePlanAndMakesAMonoRingAlike) {
    // A plan of +6 dB with peaks far under the ceiling doubles the samples; a mono ring gets the mean
    // on both sides.
    TLoudnessPlan plan;
    plan.Section.Valid = true;
    plan.GainDb = 20.0 * std::log10(2.0);
    plan.CeilingDbtp = -1.0;
    plan.PredictedLufs = -14.0;
    plan.HopFrames = 4;
    plan.Peak.assign(2, TLoudnessTrack::EncodeDb(-30.0, true));
    TLoudnessStage stereo(plan, Format(2), 2);
    std::vector<int16_t> pcm{1000, -2000, 3000, 500, -100, 100, 7, 8};
    stereo.Process(reinterpret_cast<uint8_t*>(pcm.data()), static_cast<int>(pcm.size() * 2));
    EXPECT_EQ(pcm, (std::vector<int16_t>{2000, -4000, 6000, 1000, -200, 200, 14, 16}));
    TLoudnessStage mono(plan, Format(2), 1, -0.5);
    std::vector<int16_t> mixed{1000, -2000, 3000, 500};
    mono.Process(reinterpret_cast<uint8_t*>(mixed.data()), static_cast<int>(mixed.size() * 2));
    EXPECT_EQ(mixed, (std::vector<int16_t>{-1000, -1000, 3500, 3500}));
    // What the ring holds: the plan's figure and what the encoder does to the level.
    EXPECT_NEAR(mono.Output().Lufs, -14.5, 1e-9);

    // Unity gain, ceiling at 0 dBTP, the second hop's peak 6 dB over it: that hop is held at
    // 10^(-6/20) = 0.5012, and the first comes down to it from 0.5012 * 10^(3/20) = 0.7080 in a
    // straight line over its four frames.
    plan.GainDb = 0;
    plan.CeilingDbtp = 0;
    plan.Peak = {TLoudnessTrack::EncodeDb(-10.0, true), TLoudnessTrack::EncodeDb(6.0, true)};
    TLoudnessStage ramp(plan, Format(1), 1);
    std::vector<int16_t> ones(9, 10000);
    ramp.Process(reinterpret_cast<uint8_t*>(ones.data()), static_cast<int>(ones.size() * 2));
    const double held = std::pow(10.0, -6.0 / 20), start = held * std::pow(10.0, 3.0 / 20);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(ones[static_cast<size_t>(k)], 10000 * (start + (held - start) * k / 4), 1.0) << k;
    for (int k = 4; k < 8; ++k)
        EXPECT_NEAR(ones[static_cast<size_t>(k)], 10000 * held, 1.0) << k;
    // Past what was measured: held under the ceiling at the last gain.
    EXPECT_NEAR(ones[8], 10000 * held, 1.0);
}
