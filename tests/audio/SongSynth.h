#pragma once
// Generated songs with a known form (by default verse / chorus / verse' / chorus / bridge / chorus
// between an intro and an outro): chords, bass, a melody and a beat, optionally drums and a sustained
// pad. Where each chorus starts is known exactly, so a suggestion can be checked against it. Also
// click tracks and melodies whose note onsets are known to the sample.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vt_audio_test {

struct TSongPlan {
    uint32_t Seed = 1;
    double BarSeconds = 2.0; // one chord per bar
    int IntroBars = 2;
    int VerseBars = 8;
    int ChorusBars = 8;
    int BridgeBars = 6;
    int Rate = 22050;
    // The defaults below give the first forms the suggestion was written against, sample for sample.
    double Bpm = 0;                // when set, the bar is BeatsPerBar beats of this tempo
    int BeatsPerBar = 4;           // 4/4 or 3/4
    std::string Form = "IVCVCBCO"; // I intro, V verse, C chorus, B bridge, O outro (the intro's chords)
    double ChorusGain = 0.9;
    double VerseGain = 0.5; // the verse's level relative to the chorus: 0.5 is 6 dB below, 1 equal
    double BridgeGain = 0.35;
    double IntroGain = 0.25;
    double VerseHat = 0.2;     // the hi-hat outside the chorus (0.5 in it)
    bool Drums = false;        // kick and snare besides the hi-hat
    bool SustainedPad = false; // the chords swell into each other instead of changing on the bar line
    int LastChorusUp = 0;      // the last chorus this many semitones higher
};

struct TSynthSong {
    std::vector<int16_t> Samples; // interleaved stereo
    int Rate = 0;
    std::vector<double> ChorusStarts; // seconds
    std::vector<double> NoteStarts;   // every beat's melody note, seconds
    double Seconds = 0;
};

inline double DbOfGain(double gain) {
    return 20.0 * std::log10(gain);
}

inline TSynthSong SynthSong(const TSongPlan& plan) {
    std::mt19937 random(plan.Seed);
    // Diatonic triads of C major as MIDI roots and qualities (0 major, 1 minor).
    const int roots[6] = {48, 50, 52, 53, 55, 57};
    const int minor[6] = {0, 1, 1, 0, 0, 1};
    auto cycle = [&] {
        std::vector<int> chords;
        std::uniform_int_distribution<int> pick(0, 5);
        for (int i = 0; i < 4; ++i) {
            int c = pick(random);
            while (!chords.empty() && c == chords.back())
                c = pick(random);
            chords.push_back(c);
        }
        return chords;
    };
    auto bars = [](const std::vector<int>& chords, int count) {
        std::vector<int> out;
        for (int i = 0; i < count; ++i)
            out.push_back(chords[i % 4]);
        return out;
    };
    const std::vector<int> verseCycle = cycle();
    std::vector<int> chorusCycle = cycle();
    while (chorusCycle == verseCycle) // the chorus is told apart by its harmony at least
        chorusCycle = cycle();
    const std::vector<int> verse = bars(verseCycle, plan.VerseBars);
    const std::vector<int> chorus = bars(chorusCycle, plan.ChorusBars);
    const std::vector<int> bridge = bars(cycle(), plan.BridgeBars);
    const std::vector<int> intro = bars(cycle(), plan.IntroBars);

    struct Part {
        std::vector<int> Chords;
        double Gain;
        uint32_t MelodySeed;
        bool Chorus;
        int Up;
    };
    const int choruses = static_cast<int>(std::count(plan.Form.begin(), plan.Form.end(), 'C'));
    std::vector<Part> parts;
    int verses = 0, chorusesSeen = 0;
    for (char c : plan.Form) {
        const uint32_t base = plan.Seed * 7;
        switch (c) {
        case 'I':
            parts.push_back({intro, plan.IntroGain, base + 0, false, 0});
            break;
        case 'V':
            parts.push_back({verse, plan.ChorusGain * plan.VerseGain,
                             base + (verses < 2 ? 1 + verses : 20 + verses), false, 0});
            ++verses;
            break;
        case 'C':
            ++chorusesSeen;
            parts.push_back(
                {chorus, plan.ChorusGain, base + 3, true, chorusesSeen == choruses ? plan.LastChorusUp : 0});
            break;
        case 'B':
            parts.push_back({bridge, plan.BridgeGain, base + 4, false, 0});
            break;
        case 'O':
            parts.push_back({intro, plan.IntroGain, base + 5, false, 0});
            break;
        default:
            break;
        }
    }

    TSynthSong song;
    song.Rate = plan.Rate;
    const double rate = plan.Rate;
    const int beats = plan.BeatsPerBar;
    const double barSeconds = plan.Bpm > 0 ? beats * 60.0 / plan.Bpm : plan.BarSeconds;
    const int barFrames = static_cast<int>(barSeconds * rate);
    const int beatFrames = barFrames / beats;
    std::mt19937 noise(plan.Seed + 99);
    std::mt19937 drumNoise(plan.Seed + 199);
    std::uniform_real_distribution<double> hiss(-1.0, 1.0);
    auto hzOf = [](double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); };
    auto tone = [&](double hz, double t) {
        const double w = 2.0 * M_PI * hz * t;
        return std::sin(w) + 0.4 * std::sin(2 * w) + 0.2 * std::sin(3 * w);
    };
    int64_t frame = 0;
    int lastRoot = -1, lastThird = -1, lastFifth = -1; // the chord the sustained pad glides from
    for (const Part& part : parts) {
        if (part.Chorus) song.ChorusStarts.push_back(static_cast<double>(frame) / rate);
        std::mt19937 melody(part.MelodySeed);
        std::uniform_int_distribution<int> note(0, 2);
        for (int chord : part.Chords) {
            const int root = roots[chord] + part.Up;
            const int third = root + (minor[chord] ? 3 : 4);
            const int fifth = root + 7;
            const int chordNotes[3] = {root, third, fifth};
            std::vector<double> beatHz(static_cast<size_t>(beats));
            for (double& hz : beatHz)
                hz = hzOf(chordNotes[note(melody)] + 24);
            for (int b = 0; b < beats; ++b)
                song.NoteStarts.push_back(static_cast<double>(frame + b * beatFrames) / rate);
            const double padHz[3] = {hzOf(root + 12), hzOf(third + 12), hzOf(fifth + 12)};
            const double lastHz[3] = {hzOf(lastRoot + 12), hzOf(lastThird + 12), hzOf(lastFifth + 12)};
            const double bassHz = hzOf(root - 12);
            for (int i = 0; i < barFrames; ++i, ++frame) {
                const double t = static_cast<double>(frame) / rate;
                const int beat = i / beatFrames;
                const double inBeat = static_cast<double>(i % beatFrames) / rate;
                double pad = (tone(padHz[0], t) + tone(padHz[1], t) + tone(padHz[2], t)) / 3.0;
                if (plan.SustainedPad) {
                    // Half a second's glide from the last chord; no attack on the bar line.
                    const double glide = std::min(1.0, static_cast<double>(i) / rate / 0.5);
                    if (lastRoot >= 0 && glide < 1.0)
                        pad = glide * pad +
                              (1.0 - glide) * (tone(lastHz[0], t) + tone(lastHz[1], t) + tone(lastHz[2], t)) /
                                  3.0;
                }
                const double bass = std::sin(2.0 * M_PI * bassHz * t);
                const double lead =
                    tone(beatHz[static_cast<size_t>(std::min(beat, beats - 1))], t) * std::exp(-3.0 * inBeat);
                const double hat =
                    hiss(noise) * std::exp(-40.0 * inBeat) * (part.Chorus ? 0.5 : plan.VerseHat);
                double v = part.Gain * (0.35 * pad + 0.3 * bass + 0.3 * lead + hat);
                if (plan.Drums) {
                    // Kick on the first beat (and the third of four), snare on the others' backbeats.
                    const bool kick = beat == 0 || (beats == 4 && beat == 2);
                    double drum = 0;
                    if (kick) {
                        const double sweep = 45.0 + 70.0 * std::exp(-30.0 * inBeat);
                        drum = 0.6 * std::sin(2.0 * M_PI * sweep * inBeat) * std::exp(-12.0 * inBeat);
                    } else {
                        drum = 0.3 * hiss(drumNoise) * std::exp(-25.0 * inBeat) +
                               0.2 * std::sin(2.0 * M_PI * 190.0 * inBeat) * std::exp(-30.0 * inBeat);
                    }
                    v += part.Gain * drum;
                }
                const double left = std::clamp(v * 0.95, -1.0, 1.0), right = std::clamp(v * 0.9, -1.0, 1.0);
                song.Samples.push_back(static_cast<int16_t>(left * 30000));
                song.Samples.push_back(static_cast<int16_t>(right * 30000));
            }
            lastRoot = root;
            lastThird = third;
            lastFifth = fifth;
        }
    }
    song.Seconds = static_cast<double>(frame) / rate;
    return song;
}

struct TForm {
    std::string Name;
    TSongPlan Plan;
};

// Equally loud: the verse as loud as the chorus with the same hi-hat; the bridge and intro a little
// quieter, as songs have them.
inline TSongPlan Equal(TSongPlan p) {
    p.VerseGain = 1.0;
    p.VerseHat = 0.5;
    p.BridgeGain = 0.6;
    p.IntroGain = 0.4;
    return p;
}

// Twelve forms the suggestion is measured on (its test and its benchmark): tempo 70 to 160 BPM, 4/4
// and 3/4, 16 to 48 kHz, with and without drums, a sustained pad, the verse 6 dB quieter than the
// chorus down to equally loud, two to four choruses, a last chorus one or two semitones up, intros
// over 20 s.
inline std::vector<TForm> TwelveForms() {
    return {
        {"70 BPM 4/4, 22.05 kHz, drums, chorus 6 dB louder",
         {.Seed = 101,
          .IntroBars = 2,
          .VerseBars = 4,
          .ChorusBars = 4,
          .BridgeBars = 2,
          .Rate = 22050,
          .Bpm = 70,
          .ChorusGain = 0.7,
          .BridgeGain = 0.3,
          .IntroGain = 0.2,
          .Drums = true}},
        {"160 BPM 4/4, 44.1 kHz, drums, equally loud", Equal({.Seed = 102,
                                                              .IntroBars = 4,
                                                              .VerseBars = 8,
                                                              .ChorusBars = 8,
                                                              .BridgeBars = 4,
                                                              .Rate = 44100,
                                                              .Bpm = 160,
                                                              .ChorusGain = 0.7,
                                                              .Drums = true})},
        {"96 BPM 3/4, 48 kHz, no drums, chorus 3 dB louder",
         {.Seed = 103,
          .VerseBars = 8,
          .ChorusBars = 8,
          .BridgeBars = 4,
          .Rate = 48000,
          .Bpm = 96,
          .BeatsPerBar = 3,
          .ChorusGain = 0.7,
          .VerseGain = 0.708}},
        {"120 BPM 4/4, 32 kHz, drums, equally loud, four choruses", Equal({.Seed = 104,
                                                                           .VerseBars = 8,
                                                                           .ChorusBars = 8,
                                                                           .BridgeBars = 4,
                                                                           .Rate = 32000,
                                                                           .Bpm = 120,
                                                                           .Form = "IVCVCBCCO",
                                                                           .ChorusGain = 0.7,
                                                                           .Drums = true})},
        {"140 BPM 3/4, 22.05 kHz, drums, chorus 6 dB louder, two choruses",
         {.Seed = 105,
          .VerseBars = 8,
          .ChorusBars = 8,
          .Rate = 22050,
          .Bpm = 140,
          .BeatsPerBar = 3,
          .Form = "IVCVCO",
          .ChorusGain = 0.7,
          .Drums = true}},
        {"110 BPM 4/4, 44.1 kHz, sustained pad, chorus 2 dB louder",
         {.Seed = 106,
          .VerseBars = 8,
          .ChorusBars = 8,
          .BridgeBars = 4,
          .Rate = 44100,
          .Bpm = 110,
          .ChorusGain = 0.7,
          .VerseGain = 0.794,
          .BridgeGain = 0.4,
          .IntroGain = 0.3,
          .SustainedPad = true}},
        {"128 BPM 4/4, 22.05 kHz, drums, equally loud, last chorus a semitone up",
         Equal({.Seed = 107,
                .VerseBars = 8,
                .ChorusBars = 8,
                .BridgeBars = 4,
                .Rate = 22050,
                .Bpm = 128,
                .ChorusGain = 0.7,
                .Drums = true,
                .LastChorusUp = 1})},
        {"84 BPM 4/4, 16 kHz, drums, chorus 4 dB louder, 23 s intro",
         {.Seed = 108,
          .IntroBars = 8,
          .VerseBars = 4,
          .ChorusBars = 4,
          .BridgeBars = 2,
          .Rate = 16000,
          .Bpm = 84,
          .ChorusGain = 0.7,
          .VerseGain = 0.631,
          .Drums = true}},
        {"150 BPM 3/4, 44.1 kHz, drums and sustained pad, equally loud", Equal({.Seed = 109,
                                                                                .VerseBars = 8,
                                                                                .ChorusBars = 12,
                                                                                .BridgeBars = 4,
                                                                                .Rate = 44100,
                                                                                .Bpm = 150,
                                                                                .BeatsPerBar = 3,
                                                                                .ChorusGain = 0.7,
                                                                                .Drums = true,
                                                                                .SustainedPad = true})},
        {"100 BPM 4/4, 48 kHz, sustained pad, no drums, equally loud", Equal({.Seed = 110,
                                                                              .VerseBars = 8,
                                                                              .ChorusBars = 6,
                                                                              .BridgeBars = 4,
                                                                              .Rate = 48000,
                                                                              .Bpm = 100,
                                                                              .ChorusGain = 0.7,
                                                                              .SustainedPad = true})},
        {"76 BPM 3/4, 22.05 kHz, drums, chorus 6 dB louder, last chorus two semitones up",
         {.Seed = 111,
          .VerseBars = 6,
          .ChorusBars = 6,
          .BridgeBars = 3,
          .Rate = 22050,
          .Bpm = 76,
          .BeatsPerBar = 3,
          .ChorusGain = 0.7,
          .Drums = true,
          .LastChorusUp = 2}},
        {"132 BPM 4/4, 32 kHz, drums, equally loud, 22 s intro, four choruses, the last a semitone up",
         Equal({.Seed = 112,
                .IntroBars = 12,
                .VerseBars = 8,
                .ChorusBars = 8,
                .BridgeBars = 4,
                .Rate = 32000,
                .Bpm = 132,
                .Form = "IVCVCBCCO",
                .ChorusGain = 0.7,
                .Drums = true,
                .LastChorusUp = 1})},
    };
}

// A mono signal whose note onsets are known to the sample.
struct TOnsetTrack {
    std::vector<int16_t> Samples; // mono
    int Rate = 0;
    std::vector<double> Onsets; // seconds
};

// Onset times from 0.5 s on, gaps drawn between minGap and maxGap seconds, until seconds - 0.5.
inline std::vector<double> OnsetTimes(std::mt19937& random, double minGap, double maxGap, double seconds) {
    std::uniform_real_distribution<double> gap(minGap, maxGap);
    std::vector<double> times;
    for (double t = 0.5; t < seconds - 0.5; t += gap(random))
        times.push_back(t);
    return times;
}

inline int16_t ToSample(double v) {
    return static_cast<int16_t>(std::clamp(v, -1.0, 1.0) * 30000);
}

// Clicks of varying level (a few milliseconds of decaying noise, or a short tone burst) at irregular
// times, over a soft hiss of the given level.
inline TOnsetTrack ClickTrack(int rate, uint32_t seed, double minGap, double maxGap, double hissLevel,
                              double seconds = 20.0) {
    std::mt19937 random(seed);
    TOnsetTrack track;
    track.Rate = rate;
    track.Onsets = OnsetTimes(random, minGap, maxGap, seconds);
    std::vector<double> v(static_cast<size_t>(seconds * rate), 0.0);
    std::uniform_real_distribution<double> level(0.3, 0.9), noise(-1.0, 1.0);
    std::bernoulli_distribution burst(0.5);
    for (double onset : track.Onsets) {
        const int64_t at = static_cast<int64_t>(std::llround(onset * rate));
        const double gain = level(random);
        const bool tone = burst(random);
        for (int64_t i = 0; i < rate / 20 && at + i < static_cast<int64_t>(v.size()); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double body = tone ? std::sin(2.0 * M_PI * 1500.0 * t) : noise(random);
            v[static_cast<size_t>(at + i)] += gain * body * std::exp(-t / 0.006);
        }
    }
    for (double& x : v)
        x += hissLevel * noise(random);
    for (double x : v)
        track.Samples.push_back(ToSample(x));
    return track;
}

// A melody of harmonic notes (5 ms attack, each ringing on under the next), of varying pitch and
// level, over a held chord when pad is set.
inline TOnsetTrack Melody(int rate, uint32_t seed, double minGap, double maxGap, bool pad,
                          double seconds = 20.0) {
    std::mt19937 random(seed);
    TOnsetTrack track;
    track.Rate = rate;
    track.Onsets = OnsetTimes(random, minGap, maxGap, seconds);
    std::vector<double> v(static_cast<size_t>(seconds * rate), 0.0);
    std::uniform_int_distribution<int> pitch(55, 84);
    std::uniform_real_distribution<double> level(0.25, 0.6);
    for (double onset : track.Onsets) {
        const int64_t at = static_cast<int64_t>(std::llround(onset * rate));
        const double hz = 440.0 * std::pow(2.0, (pitch(random) - 69.0) / 12.0);
        const double gain = level(random);
        for (int64_t i = 0; i < 2 * rate && at + i < static_cast<int64_t>(v.size()); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double w = 2.0 * M_PI * hz * t;
            const double body =
                std::sin(w) + 0.5 * std::sin(2 * w) + 0.25 * std::sin(3 * w) + 0.12 * std::sin(4 * w);
            v[static_cast<size_t>(at + i)] +=
                gain * body / 1.9 * std::min(1.0, t / 0.005) * std::exp(-t / 0.4);
        }
    }
    if (pad)
        for (size_t i = 0; i < v.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            for (int midi : {48, 52, 55})
                v[i] += 0.06 * std::sin(2.0 * M_PI * 440.0 * std::pow(2.0, (midi - 69.0) / 12.0) * t);
        }
    for (double x : v)
        track.Samples.push_back(ToSample(x));
    return track;
}

} // namespace vt_audio_test
