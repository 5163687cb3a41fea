#pragma once
// Generated songs with a known form (verse / chorus / verse' / chorus / bridge / chorus): chords,
// bass, a melody and a beat, the chorus louder and on chords of its own. Where each chorus starts
// is known exactly, so a suggestion can be checked against it.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace vt_audio_test {

struct TSongPlan {
    uint32_t Seed = 1;
    double BarSeconds = 2.0; // one chord per bar, four beats
    int IntroBars = 2;
    int VerseBars = 8;
    int ChorusBars = 8;
    int BridgeBars = 6;
    int Rate = 22050;
};

struct TSynthSong {
    std::vector<int16_t> Samples; // interleaved stereo
    int Rate = 0;
    std::vector<double> ChorusStarts; // seconds
    double Seconds = 0;
};

inline TSynthSong SynthSong(const TSongPlan& plan) {
    std::mt19937 random(plan.Seed);
    // Diatonic triads of C major as MIDI roots and qualities (0 major, 1 minor).
    const int roots[6] = {48, 50, 52, 53, 55, 57};
    const int minor[6] = {0, 1, 1, 0, 0, 1};
    auto progression = [&](int bars) {
        std::vector<int> chords;
        std::uniform_int_distribution<int> pick(0, 5);
        for (int i = 0; i < 4; ++i) {
            int c = pick(random);
            while (!chords.empty() && c == chords.back())
                c = pick(random);
            chords.push_back(c);
        }
        std::vector<int> out;
        for (int i = 0; i < bars; ++i)
            out.push_back(chords[i % 4]);
        return out;
    };
    struct Part {
        std::vector<int> Chords;
        double Gain;
        uint32_t MelodySeed;
        bool Chorus;
    };
    const std::vector<int> verse = progression(plan.VerseBars);
    const std::vector<int> chorus = progression(plan.ChorusBars);
    const std::vector<int> bridge = progression(plan.BridgeBars);
    const std::vector<int> intro = progression(plan.IntroBars);
    const uint32_t chorusMelody = plan.Seed * 7 + 3;
    const std::vector<Part> parts = {
        {intro, 0.25, plan.Seed * 7 + 0, false}, {verse, 0.45, plan.Seed * 7 + 1, false},
        {chorus, 0.9, chorusMelody, true},       {verse, 0.45, plan.Seed * 7 + 2, false},
        {chorus, 0.9, chorusMelody, true},       {bridge, 0.35, plan.Seed * 7 + 4, false},
        {chorus, 0.9, chorusMelody, true},       {intro, 0.25, plan.Seed * 7 + 5, false}};

    TSynthSong song;
    song.Rate = plan.Rate;
    const double rate = plan.Rate;
    const int barFrames = static_cast<int>(plan.BarSeconds * rate);
    const int beatFrames = barFrames / 4;
    std::mt19937 noise(plan.Seed + 99);
    std::uniform_real_distribution<double> hiss(-1.0, 1.0);
    auto tone = [&](double midi, double t) {
        const double hz = 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
        const double w = 2.0 * M_PI * hz * t;
        return std::sin(w) + 0.4 * std::sin(2 * w) + 0.2 * std::sin(3 * w);
    };
    int64_t frame = 0;
    for (const Part& part : parts) {
        if (part.Chorus) song.ChorusStarts.push_back(static_cast<double>(frame) / rate);
        std::mt19937 melody(part.MelodySeed);
        std::uniform_int_distribution<int> note(0, 2);
        for (int chord : part.Chords) {
            const int root = roots[chord];
            const int third = root + (minor[chord] ? 3 : 4);
            const int fifth = root + 7;
            const int chordNotes[3] = {root, third, fifth};
            int beatNote[4];
            for (int& n : beatNote)
                n = chordNotes[note(melody)] + 24;
            for (int i = 0; i < barFrames; ++i, ++frame) {
                const double t = static_cast<double>(frame) / rate;
                const int beat = i / beatFrames;
                const double inBeat = static_cast<double>(i % beatFrames) / rate;
                const double pad = (tone(root + 12, t) + tone(third + 12, t) + tone(fifth + 12, t)) / 3.0;
                const double bass =
                    std::sin(2.0 * M_PI * 440.0 * std::pow(2.0, (root - 12 - 69.0) / 12.0) * t);
                const double lead = tone(beatNote[std::min(beat, 3)], t) * std::exp(-3.0 * inBeat);
                const double hat = hiss(noise) * std::exp(-40.0 * inBeat) * (part.Chorus ? 0.5 : 0.2);
                const double v = part.Gain * (0.35 * pad + 0.3 * bass + 0.3 * lead + hat);
                const double left = std::clamp(v * 0.95, -1.0, 1.0), right = std::clamp(v * 0.9, -1.0, 1.0);
                song.Samples.push_back(static_cast<int16_t>(left * 30000));
                song.Samples.push_back(static_cast<int16_t>(right * 30000));
            }
        }
    }
    song.Seconds = static_cast<double>(frame) / rate;
    return song;
}

} // namespace vt_audio_test
