#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "audio/dspUtils.h"

// Finds the part of a song people would pick for a ring: the most repeated, loud section (the
// chorus, in most songs). Works on features gathered while the song is decoded once.

// Chroma (energy per pitch class) and loudness for each half second of a song. Fed interleaved
// PCM block by block; Finish computes the features.
class TChorusFeatures {
public:
    static constexpr double kFrameSeconds = 0.5;

    // Starts a song of the given layout; widths other than 8, 16, 24 and 32 bits give no features.
    void Start(int sampleRate, int channels, int bitsPerSample);
    // Appends bytes of interleaved PCM in the layout given to Start (whole frames or not).
    void Add(const void* pcm, int bytes);
    void Finish();

    int Frames() const { return static_cast<int>(Loudness.size()); }

    std::vector<std::array<float, 12>> Chroma; // unit length, or all zero for silence
    std::vector<float> Loudness;               // RMS level in dB of full scale per frame

private:
    int rate_ = 0; // after decimation
    int decimate_ = 1;
    int channels_ = 0;
    int bits_ = 0;
    TFrameAssembler frames_;
    double sum_ = 0; // running sum for the decimation
    int summed_ = 0;
    std::vector<float> mono_; // the decimated mono signal
};

struct TChorusSuggestion {
    int StartMs = -1;
    int EndMs = -1;
    bool Repeated = false; // false: no repetition found, the loudest stretch is offered instead
    bool Found() const { return StartMs >= 0 && EndMs > StartMs; }
};

// The length of a suggested ring for an output format: an iPhone hides rings of 30 s or more.
int RingLengthForFormat(uint8_t format);

// The suggested section of lengthMs (shorter when the song is) for a song of songMs. Starts where
// the chosen part starts, at an occurrence that leaves room for the whole length where there is one.
TChorusSuggestion FindChorus(const TChorusFeatures& features, int lengthMs, int songMs);
