// The section and ring settings of the main window, without a window: every expected value below
// was worked out by hand from the marking rules (halves round to even, integer division truncates).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/RingSection.h"

namespace {

TRingSection Opened(double seconds, int sourceKbps = 128, int channels = 2, int rate = 44100) {
    TRingSection s;
    s.SetSong({true, seconds, channels, rate});
    s.SongOpened(sourceKbps);
    return s;
}

struct TBoxes {
    int startMin, startSec, endMin, endSec;
};

TBoxes Boxes(const TRingSection& s) {
    return {s.Box(TCutPoint::Start, TTimeField::Minute).Value,
            s.Box(TCutPoint::Start, TTimeField::Second).Value,
            s.Box(TCutPoint::End, TTimeField::Minute).Value, s.Box(TCutPoint::End, TTimeField::Second).Value};
}

#define EXPECT_BOXES(s, a, b, c, d)                                                                          \
    do {                                                                                                     \
        const TBoxes got = Boxes(s);                                                                         \
        EXPECT_EQ(got.startMin, a);                                                                          \
        EXPECT_EQ(got.startSec, b);                                                                          \
        EXPECT_EQ(got.endMin, c);                                                                            \
        EXPECT_EQ(got.endSec, d);                                                                            \
    } while (0)

// A box stepped as the spin edit does it: asked first, then told.
bool Step(TRingSection& s, TCutPoint p, TTimeField f, int value, TSectionChange* out = nullptr) {
    TSectionChange change;
    if (!s.AllowBoxChange(p, f, value, change)) {
        if (out) *out = change;
        return false;
    }
    const bool minute = f == TTimeField::Minute;
    s.SetBoxes(p, minute ? value : s.Box(p, TTimeField::Minute).Value,
               minute ? s.Box(p, TTimeField::Second).Value : value);
    change = s.BoxChanged(p, f);
    if (out) *out = change;
    return true;
}

} // namespace

TEST(RingSection, ThumbsAndTimesRoundHalvesToEven) {
    // 0.5 s song: a thumb is half a millisecond.
    TRingSection half;
    half.SetSong({true, 0.5, 2, 44100});
    const std::pair<int, int> msOfThumb[] = {{0, 0}, {1, 0}, {3, 2}, {5, 2}, {7, 4}, {1000, 500}};
    for (auto [thumb, ms] : msOfThumb)
        EXPECT_EQ(half.MsOfThumb(thumb), ms) << thumb;
    // 240 s song: 240 ms a thumb.
    TRingSection four;
    four.SetSong({true, 240, 2, 44100});
    const std::pair<int, int> thumbOfMs[] = {{60000, 250}, {90000, 375}, {120, 0},
                                             {360, 2},     {600, 2},     {240000, 1000}};
    for (auto [ms, thumb] : thumbOfMs)
        EXPECT_EQ(four.ThumbOfMs(ms), thumb) << ms;
}

TEST(RingSection, OpeningMarksTheWholeSong) {
    TRingSection s = Opened(210);
    EXPECT_EQ(s.CutStart(), 0);
    EXPECT_EQ(s.CutEnd(), 210000);
    EXPECT_BOXES(s, 0, 0, 3, 30000);
    EXPECT_EQ(s.Box(TCutPoint::End, TTimeField::Minute).MaxValue, 3);
    const TRingInfo info = s.UpdateRingInfo();
    EXPECT_EQ(info.Kind, TRingInfo::TKind::Length);
    EXPECT_EQ(info.LengthText, QStringLiteral("03:30"));
    EXPECT_EQ(info.SizeKB, 3281); // 210 s x 16 kB/s x 1000/1024 = 3281.25
    EXPECT_TRUE(info.Usable);
}

TEST(RingSection, DefaultQualityFollowsTheSongsRate) {
    const std::pair<int, int> cases[] = {{24, 32}, {96, 96}, {100, 128}, {320, 320}};
    for (auto [source, ring] : cases)
        EXPECT_EQ(Opened(60, source).RingBitrate(), ring) << source;
}

TEST(RingSection, BoxesOfAThreeAndAHalfMinuteSong) {
    TRingSection s = Opened(210);
    // At 03:30.0 the end cannot step further: refused, and the end stays at the song's end.
    EXPECT_FALSE(Step(s, TCutPoint::End, TTimeField::Second, 30100));
    EXPECT_BOXES(s, 0, 0, 3, 30000);
    EXPECT_EQ(s.CutEnd(), 210000);
    // A minute step beyond the song puts the point at the song's end.
    EXPECT_FALSE(Step(s, TCutPoint::Start, TTimeField::Minute, 4));
    EXPECT_EQ(s.CutStart(), 210000);
    EXPECT_BOXES(s, 3, 30000, 3, 30000);

    TRingSection t = Opened(210);
    // Down from 00.0 at minute 0: back to 00.0.
    EXPECT_TRUE(Step(t, TCutPoint::Start, TTimeField::Second, -100));
    EXPECT_BOXES(t, 0, 0, 3, 30000);
    EXPECT_EQ(t.CutStart(), 0);
    // Down from 00.0 at minute 2: 01:59.9.
    EXPECT_TRUE(Step(t, TCutPoint::Start, TTimeField::Minute, 2));
    EXPECT_TRUE(Step(t, TCutPoint::Start, TTimeField::Second, -100));
    EXPECT_BOXES(t, 1, 59900, 3, 30000);
    EXPECT_EQ(t.CutStart(), 119900);
    // Up from 59.9: the minute grows and the seconds show 00.0.
    EXPECT_TRUE(Step(t, TCutPoint::Start, TTimeField::Second, 60000));
    EXPECT_BOXES(t, 2, 0, 3, 30000);
    EXPECT_EQ(t.CutStart(), 120000);
}

TEST(RingSection, ASongShorterThanAMinuteLeavesTheMinuteBoxUnlimited) {
    TRingSection s = Opened(20);
    EXPECT_EQ(s.Box(TCutPoint::Start, TTimeField::Minute).MaxValue, 0);
    TSectionChange change;
    EXPECT_FALSE(Step(s, TCutPoint::Start, TTimeField::Minute, 1, &change));
    EXPECT_EQ(s.CutStart(), 20000);
    EXPECT_BOXES(s, 0, 20000, 0, 20000);
    EXPECT_TRUE(change.SectionMoved);
    EXPECT_EQ(change.Info.LengthText, QStringLiteral("00:00"));
    EXPECT_FALSE(change.Info.Usable);
}

TEST(RingSection, AStartMovedPastTheEndSwapsAndTheThumbsFollow) {
    TRingSection s = Opened(210);
    ASSERT_TRUE(Step(s, TCutPoint::End, TTimeField::Minute, 1));
    ASSERT_TRUE(Step(s, TCutPoint::End, TTimeField::Second, 40000)); // end 01:40.0
    TSectionChange change;
    ASSERT_TRUE(Step(s, TCutPoint::Start, TTimeField::Minute, 2, &change)); // start 02:00.0
    EXPECT_EQ(s.CutStart(), 100000);
    EXPECT_EQ(s.CutEnd(), 120000);
    EXPECT_BOXES(s, 1, 40000, 2, 0);
    ASSERT_TRUE(change.Thumbs.End && change.Thumbs.Start);
    EXPECT_EQ(*change.Thumbs.End, 571);   // 1000 x 120/210 = 571.43
    EXPECT_EQ(*change.Thumbs.Start, 476); // 1000 x 100/210 = 476.19
}

TEST(RingSection, AnEndBeforeTheStartVoidsTheSectionUntilTheStartIsSetAgain) {
    TRingSection s = Opened(8);
    s.ThumbsDragged(625, 875); // 5.000 s to 7.000 s
    ASSERT_EQ(s.CutStart(), 5000);
    ASSERT_EQ(s.CutEnd(), 7000);
    TSectionChange change = s.SetEndAt(2.0);
    EXPECT_EQ(change.Info.Kind, TRingInfo::TKind::Void);
    EXPECT_EQ(s.CutStart(), -1);
    EXPECT_BOXES(s, 0, 0, 0, 2000);
    ASSERT_TRUE(change.Thumbs.End);
    EXPECT_EQ(*change.Thumbs.End, 250);
    // A new end keeps it void ...
    ASSERT_TRUE(Step(s, TCutPoint::End, TTimeField::Second, 2100, &change));
    EXPECT_EQ(change.Info.Kind, TRingInfo::TKind::Unchanged);
    EXPECT_EQ(s.CutStart(), -1);
    EXPECT_EQ(s.RenderStart(), 0);
    // ... a new start ends it.
    ASSERT_TRUE(Step(s, TCutPoint::Start, TTimeField::Second, 100, &change));
    EXPECT_EQ(s.CutStart(), 100);
    EXPECT_EQ(change.Info.Kind, TRingInfo::TKind::Length);
    EXPECT_EQ(change.Info.LengthText, QStringLiteral("00:02"));
    EXPECT_TRUE(change.Info.Usable);
}

TEST(RingSection, AStartAfterTheEndCollapsesTheSection) {
    TRingSection s = Opened(8);
    s.SetEndAt(3.0);
    const TSectionChange change = s.SetStartAt(5.0);
    EXPECT_EQ(s.CutStart(), 5000);
    EXPECT_EQ(s.CutEnd(), 5000);
    EXPECT_BOXES(s, 0, 5000, 0, 5000);
    ASSERT_TRUE(change.Thumbs.End && change.Thumbs.Start);
    EXPECT_EQ(*change.Thumbs.End, 625);
    EXPECT_EQ(*change.Thumbs.Start, 625);
    EXPECT_EQ(change.Info.LengthText, QStringLiteral("00:00"));
    EXPECT_FALSE(change.Info.Usable);
}

TEST(RingSection, AMarkedSectionSetsBothPointsWithinTheSong) {
    TRingSection s = Opened(210);
    TSectionChange change = s.MarkSection(95500, 125500);
    EXPECT_EQ(s.CutStart(), 95500);
    EXPECT_EQ(s.CutEnd(), 125500);
    EXPECT_BOXES(s, 1, 35500, 2, 5500);
    ASSERT_TRUE(change.Thumbs.End && change.Thumbs.Start);
    EXPECT_EQ(*change.Thumbs.Start, 455); // 1000 x 95.5/210 = 454.76
    EXPECT_EQ(*change.Thumbs.End, 598);   // 1000 x 125.5/210 = 597.62
    EXPECT_EQ(change.Info.Kind, TRingInfo::TKind::Length);
    EXPECT_EQ(change.Info.LengthText, QStringLiteral("00:30"));
    EXPECT_TRUE(change.Info.Usable);
    EXPECT_TRUE(change.SectionMoved);

    // Past the song's end the end stops there; points given the wrong way round are swapped.
    change = s.MarkSection(200000, 230000);
    EXPECT_EQ(s.CutStart(), 200000);
    EXPECT_EQ(s.CutEnd(), 210000);
    EXPECT_EQ(change.Info.LengthText, QStringLiteral("00:10"));
    s.MarkSection(5000, 2000);
    EXPECT_EQ(s.CutStart(), 2000);
    EXPECT_EQ(s.CutEnd(), 5000);
    EXPECT_BOXES(s, 0, 2000, 0, 5000);
}

TEST(RingSection, NoSectionIsMarkedWithoutASong) {
    TRingSection s;
    const TSectionChange change = s.MarkSection(1000, 31000);
    EXPECT_EQ(change.Info.Kind, TRingInfo::TKind::Unchanged);
    EXPECT_FALSE(change.SectionMoved);
    EXPECT_EQ(s.CutStart(), 0);
    EXPECT_EQ(s.CutEnd(), 0);
}

TEST(RingSection, SizeEstimates) {
    struct Case {
        int format, quality, channelChoice, lengthMs, kb;
    };
    const Case cases[] = {
        {0, 2, 1, 65536, 1024},                   // 128 kbit/s: 15.625 KB a second
        {0, 2, 1, 65600, 1025}, {0, 2, 1, 32, 0}, // 0.5, 1.5 and 2.5 round to even
        {0, 2, 1, 96, 2},       {0, 2, 1, 160, 2},
        {0, 1, 0, 10000, 78},   // 64 kbit/s, mono changes nothing for MP3
        {0, 1, 1, 10000, 78},   //
        {1, 0, 1, 10000, 1722}, // WAVE 44100 Hz stereo: 1411 kbit/s
        {1, 0, 0, 10000, 861},  // WAVE to mono: half
    };
    for (const Case& c : cases) {
        TRingSection s = Opened(120);
        s.SetQuality(c.quality);
        s.SetFormat(c.format);
        s.SetChannelChoice(c.channelChoice);
        s.ThumbsDragged(0, 0);
        ASSERT_TRUE(Step(s, TCutPoint::End, TTimeField::Minute, c.lengthMs / 60000));
        ASSERT_TRUE(Step(s, TCutPoint::End, TTimeField::Second, c.lengthMs % 60000));
        EXPECT_EQ(s.CutEnd() - s.CutStart(), c.lengthMs);
        EXPECT_EQ(s.EstimateRingSizeKB(), c.kb) << c.format << " " << c.quality << " " << c.lengthMs;
    }
}

TEST(RingSection, M4rAndOggEstimatesBoundWhatTheirEncodersWrite) {
    struct Case {
        int format, channels, rate, channelChoice, lengthMs, kb;
    };
    const Case cases[] = {
        // OGG at 44.1 kHz: 88 kbit/s mono, 156 stereo, and 8 KB of headers.
        {3, 2, 44100, 0, 29000, 320}, // 29 x 88 / 8 x 0.9765625 = 311.52, + 8
        {3, 2, 44100, 1, 10000, 198}, // 10 x 156 / 8 x 0.9765625 = 190.43, + 8
        {3, 2, 8000, 0, 10000, 47},   // 8 kHz mono: 32 kbit/s -> 39.06, + 8
        {3, 1, 22050, 1, 10000, 86},  // a mono song stays mono: 64 kbit/s -> 78.125, + 8
        {3, 2, 96000, 1, 10000, 208}, // above 50 kHz: 164 kbit/s -> 200.20, + 8
        // M4R: 140 kbit/s whatever the song and the channels, and 1 KB.
        {2, 2, 44100, 1, 29000, 497}, // 29 x 140 / 8 x 0.9765625 = 495.61, + 1
        {2, 1, 8000, 0, 29000, 497},
    };
    for (const Case& c : cases) {
        TRingSection s = Opened(120, 128, c.channels, c.rate);
        s.SetFormat(c.format);
        s.SetChannelChoice(c.channelChoice);
        s.ThumbsDragged(0, 0);
        ASSERT_TRUE(Step(s, TCutPoint::End, TTimeField::Second, c.lengthMs));
        EXPECT_EQ(s.EstimateRingSizeKB(), c.kb) << c.format << " " << c.rate << " " << c.channelChoice;
    }
}

TEST(RingSection, WaveFromAMonoSongIsNotHalved) {
    TRingSection s = Opened(60, 128, 1, 8000);
    s.SetFormat(TRingSection::kFormatWaveIndex);
    s.SetChannelChoice(TRingSection::kMonoIndex);
    EXPECT_EQ(s.RingBitrate(), 128);        // 8000 x 1 x 16 / 1000
    EXPECT_EQ(s.EstimateRingSizeKB(), 938); // 60 x 16 x 0.9765625 = 937.5
}

TEST(RingSection, TypedSecondsCarryWholeMinutesIntoTheMinuteBox) {
    TRingSection s = Opened(210);
    ASSERT_TRUE(Step(s, TCutPoint::End, TTimeField::Minute, 1));
    ASSERT_TRUE(Step(s, TCutPoint::End, TTimeField::Second, 45500));
    ASSERT_EQ(s.CutEnd(), 105500);
    // 75 s typed at minute 1: 2:15.0 (1 min + 75 s), the thumb at 135 / 210 of 1000 = 642.86 -> 643.
    TSectionChange c = s.SecondsTyped(TCutPoint::End, 75000);
    EXPECT_EQ(s.CutEnd(), 135000);
    EXPECT_BOXES(s, 0, 0, 2, 15000);
    ASSERT_TRUE(c.Thumbs.End.has_value());
    EXPECT_EQ(*c.Thumbs.End, 643);
    EXPECT_TRUE(c.SectionMoved);
    // 190.2 s typed at minute 0 of the start: 3:10.2, past the end 2:15.0, so the points swap.
    s.SecondsTyped(TCutPoint::Start, 190200);
    EXPECT_EQ(s.CutStart(), 135000);
    EXPECT_EQ(s.CutEnd(), 190200);
    // Beyond the song's 3:30: its end.
    s.SecondsTyped(TCutPoint::End, 100000); // minute 3 + 100 s
    EXPECT_EQ(s.CutEnd(), 210000);
    EXPECT_BOXES(s, 2, 15000, 3, 30000);
    // Without a song nothing moves.
    TRingSection none;
    EXPECT_FALSE(none.SecondsTyped(TCutPoint::End, 75000).SectionMoved);
}

TEST(RingSection, NothingHappensWithoutASong) {
    TRingSection s;
    TSectionChange change;
    EXPECT_FALSE(s.AllowBoxChange(TCutPoint::Start, TTimeField::Second, 100, change));
    EXPECT_EQ(s.UpdateRingInfo().Kind, TRingInfo::TKind::Unchanged);
    EXPECT_FALSE(s.BoxChanged(TCutPoint::Start, TTimeField::Second).SectionMoved);
}

TEST(RingSection, TypedTimesAreWholeMinutesOrSecondsWithUpToThreeDecimals) {
    struct Case {
        TTimeField field;
        const char* text;
        bool ok;
        int value;
    };
    const TTimeField m = TTimeField::Minute, s = TTimeField::Second;
    const Case cases[] = {
        {m, "3", true, 3},
        {m, "03", true, 3},
        {m, "3.0", false, 0},
        {m, "", false, 0},
        {m, "abc", false, 0},
        {s, "38.7", true, 38700},
        {s, "38", true, 38000},
        {s, "38.", true, 38000},
        {s, ".5", true, 500},
        {s, "5.25", true, 5250},
        {s, "5.125", true, 5125},
        {s, "5.1255", false, 0},
        {s, "1:5", false, 0},
        {s, "1.2.3", false, 0},
        {s, ".", false, 0},
        {s, "", false, 0},
        {s, "-1", false, 0},
        {s, " 5", false, 0},
        {s, "999999", true, 999999000},
        {s, "1000000", false, 0},
    };
    for (const Case& c : cases) {
        int value = 0;
        EXPECT_EQ(ParseTimeBoxText(c.field, QString::fromUtf8(c.text), value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Snapping with notes at 10.0, 10.6, 11.4 and 40.0 s of a 60 s song (a thumb is 60 ms): each way of
// setting a point lands on the nearest note within 0.3 s, or leaves the point where it was set.
TEST(RingSection, SnappedPointsLandOnTheNearestNote) {
    const auto snap = [](int32_t ms) -> std::optional<int32_t> {
        std::optional<int32_t> best;
        for (int32_t note : {10000, 10600, 11400, 40000})
            if (std::abs(note - ms) <= 300 && (!best || std::abs(note - ms) < std::abs(*best - ms)))
                best = note;
        return best;
    };
    TRingSection s = Opened(60);
    EXPECT_FALSE(s.Snapping());
    s.SetStartAt(10.15);
    EXPECT_EQ(s.CutStart(), 10150); // off: exactly where it is set
    s.SetSnap(snap);
    ASSERT_TRUE(s.Snapping());

    // The set-start and set-end buttons.
    const std::pair<double, int32_t> buttons[] = {
        {10.15, 10000}, {10.45, 10600}, {11.0, 11000}, {9.65, 9650}};
    for (auto [seconds, ms] : buttons) {
        s.SetStartAt(seconds);
        EXPECT_EQ(s.CutStart(), ms) << seconds;
        EXPECT_BOXES(s, 0, ms, 1, 0);
    }
    TSectionChange change = s.SetEndAt(40.25);
    EXPECT_EQ(s.CutEnd(), 40000);
    ASSERT_TRUE(change.Thumbs.End);
    EXPECT_EQ(*change.Thumbs.End, 667); // 1000 x 40/60 = 666.67

    // A suggested section: both points.
    s.MarkSection(10150, 40150);
    EXPECT_EQ(s.CutStart(), 10000);
    EXPECT_EQ(s.CutEnd(), 40000);

    // A dragged thumb: the thumb that moved snaps, the other point keeps its time.
    s.MarkSection(11800, 30000); // no note near either: both stay
    EXPECT_EQ(s.CutStart(), 11800);
    s.ThumbsDragged(169, s.ThumbOfMs(30000)); // 169 x 60 = 10140 ms
    EXPECT_EQ(s.CutStart(), 10000);
    EXPECT_EQ(s.CutEnd(), 30000);
    s.ThumbsDragged(s.ThumbOfMs(10000), 671); // 40260 ms
    EXPECT_EQ(s.CutStart(), 10000);
    EXPECT_EQ(s.CutEnd(), 40000);

    // The boxes: a typed time snaps; the arrows' 0.1 s steps never snap back onto the note the point
    // left, so they can step off it, and snap to the next note ahead.
    s.MarkSection(5000, 30000);
    const std::pair<int, int32_t> steps[] = {
        {10150, 10000},                 // typed 10.15 s, coming from 5 s
        {10100, 10100},                 // up off the note
        {10200, 10200}, {10400, 10600}, // up to 10.4: the next note is 0.2 s ahead
        {10500, 10500},                 // down off it
        {10200, 10000},                 // down to 10.2: the note behind
    };
    for (auto [value, ms] : steps) {
        ASSERT_TRUE(Step(s, TCutPoint::Start, TTimeField::Second, value)) << value;
        EXPECT_EQ(s.CutStart(), ms) << value;
        EXPECT_BOXES(s, 0, ms, 0, 30000);
    }
    // Off again: every point stays where it is set.
    s.SetSnap({});
    s.SetStartAt(10.15);
    EXPECT_EQ(s.CutStart(), 10150);
    s.MarkSection(10150, 40150);
    EXPECT_EQ(s.CutEnd(), 40150);
    ASSERT_TRUE(Step(s, TCutPoint::Start, TTimeField::Second, 10450));
    EXPECT_EQ(s.CutStart(), 10450);
}
