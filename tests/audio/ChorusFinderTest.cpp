// The chorus suggestion on generated songs whose chorus starts are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/uChorusFinder.h"
#include "tests/audio/SongSynth.h"

using namespace vt_audio_test;

namespace {

TChorusFeatures FeaturesOf(const TSynthSong& song, int blockBytes = 4099) {
    TChorusFeatures f;
    f.Start(song.Rate, 2, 16);
    const auto* bytes = reinterpret_cast<const uint8_t*>(song.Samples.data());
    const int total = static_cast<int>(song.Samples.size() * 2);
    // Odd block sizes split frames between blocks, as a decoder's reads do.
    for (int at = 0; at < total; at += blockBytes)
        f.Add(bytes + at, std::min(blockBytes, total - at));
    f.Finish();
    return f;
}

double NearestChorus(const TSynthSong& song, double seconds) {
    double best = 1e9;
    for (double s : song.ChorusStarts)
        best = std::min(best, std::abs(s - seconds));
    return best;
}

} // namespace

TEST(ChorusFinder, SuggestionStartsAtAChorus) {
    const TSongPlan plans[] = {
        {.Seed = 1},
        {.Seed = 2, .BarSeconds = 2.4, .VerseBars = 8, .ChorusBars = 6},
        {.Seed = 3, .BarSeconds = 1.8, .IntroBars = 4, .VerseBars = 12, .ChorusBars = 8, .BridgeBars = 8},
        {.Seed = 4, .BarSeconds = 2.2, .IntroBars = 1, .ChorusBars = 10, .Rate = 44100},
        {.Seed = 5, .BarSeconds = 1.6, .VerseBars = 16, .ChorusBars = 12, .BridgeBars = 4},
    };
    for (const TSongPlan& plan : plans) {
        const TSynthSong song = SynthSong(plan);
        const TChorusFeatures features = FeaturesOf(song);
        const int songMs = static_cast<int>(song.Seconds * 1000);
        const TChorusSuggestion s = FindChorus(features, 30000, songMs);
        ASSERT_TRUE(s.Found()) << "seed " << plan.Seed;
        EXPECT_TRUE(s.Repeated) << "seed " << plan.Seed;
        EXPECT_LE(NearestChorus(song, s.StartMs / 1000.0), 1.0)
            << "seed " << plan.Seed << ": suggested " << s.StartMs << " ms";
        EXPECT_EQ(s.EndMs - s.StartMs, 30000) << "seed " << plan.Seed;
    }
}

TEST(ChorusFinder, StartsOnTheChorusesFirstNoteAcrossTwelveForms) {
    std::vector<double> offsets;
    for (const TForm& form : TwelveForms()) {
        const TSynthSong song = SynthSong(form.Plan);
        const TChorusFeatures features = FeaturesOf(song, 16381);
        const TChorusSuggestion s = FindChorus(features, 30000, static_cast<int>(song.Seconds * 1000));
        ASSERT_TRUE(s.Found()) << form.Name;
        const double offset = NearestChorus(song, s.StartMs / 1000.0);
        offsets.push_back(offset);
        // Every equally loud and every transposed form among them: the choice must not lean on loudness.
        const bool demanding = form.Plan.VerseGain == 1.0 || form.Plan.LastChorusUp != 0;
        EXPECT_TRUE(offset <= 1.0 || !demanding) << form.Name << ": suggested " << s.StartMs << " ms";
        EXPECT_TRUE(s.Repeated) << form.Name;
        // On a note: the suggestion starts where a beat's note starts, not between notes.
        double note = 1e9;
        for (double start : song.NoteStarts)
            note = std::min(note, std::abs(start - s.StartMs / 1000.0));
        EXPECT_LE(note, 0.015) << form.Name << ": suggested " << s.StartMs << " ms";
    }
    const auto within = std::count_if(offsets.begin(), offsets.end(), [](double o) { return o <= 1.0; });
    EXPECT_GE(within, 11);
    std::sort(offsets.begin(), offsets.end());
    EXPECT_LT((offsets[5] + offsets[6]) / 2, 0.3);
}

TEST(ChorusFinder, LengthForTheTargetAndShortSongs) {
    const TSynthSong song = SynthSong({.Seed = 1});
    const TChorusFeatures features = FeaturesOf(song);
    const int songMs = static_cast<int>(song.Seconds * 1000);
    const TChorusSuggestion m4r = FindChorus(features, 29000, songMs);
    EXPECT_EQ(m4r.EndMs - m4r.StartMs, 29000);
    EXPECT_LE(NearestChorus(song, m4r.StartMs / 1000.0), 1.0);

    // A song shorter than the ring: all of it.
    const TChorusSuggestion whole = FindChorus(features, songMs + 5000, songMs);
    EXPECT_EQ(whole.StartMs, 0);
    EXPECT_EQ(whole.EndMs, songMs);
    // Nothing to go on.
    EXPECT_FALSE(FindChorus(TChorusFeatures(), 30000, 0).Found());
}

TEST(ChorusFinder, WithoutRepeatsTheLoudestStretchIsOffered) {
    // Quiet noise with one loud stretch from 40 s to 70 s, nothing repeated.
    const int rate = 8000;
    std::vector<int16_t> samples;
    uint32_t x = 7;
    for (int i = 0; i < rate * 100; ++i) {
        x = x * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / rate;
        const double level = t >= 40 && t < 70 ? 0.8 : 0.05;
        const double tone = std::sin(2 * M_PI * (200 + t * 13) * t);
        const int16_t v = static_cast<int16_t>(level * 20000 * tone + static_cast<int16_t>(x >> 16) / 64);
        samples.push_back(v);
    }
    TChorusFeatures f;
    f.Start(rate, 1, 16);
    f.Add(samples.data(), static_cast<int>(samples.size() * 2));
    f.Finish();
    EXPECT_EQ(f.Frames(), static_cast<int>(100 / TChorusFeatures::kFrameSeconds));
    const TChorusSuggestion s = FindChorus(f, 30000, 100000);
    ASSERT_TRUE(s.Found());
    EXPECT_NEAR(s.StartMs, 40000, 1000);
}
