#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "audio/dspUtils.h"
#include "audio/uOnsetDetector.h"
#include "audio/uRealFft.h"

// Finds the part of a song people would pick for a ring: the chorus, the section repeated most
// (a last chorus sung a key higher counts), loudness deciding between equals. Works on features
// gathered while the song is decoded once.

// Chroma (energy per pitch class) below and above 520 Hz (bass and chords; the tune) and loudness
// for each quarter second of a song, and its note onsets. Fed interleaved PCM block by block; each frame is
// computed as soon as its samples are in, and Finish computes the last ones.
class TChorusFeatures {
public:
    static constexpr double kFrameSeconds = 0.25;

    // Starts a song of the given layout; widths other than 8, 16, 24 and 32 bits give no features.
    void Start(int sampleRate, int channels, int bitsPerSample);
    // Appends bytes of interleaved PCM in the layout given to Start (whole frames or not).
    void Add(const void* pcm, int bytes);
    void Finish();

    int Frames() const { return static_cast<int>(Loudness.size()); }

    static constexpr int kBands = 2;
    std::vector<std::array<float, 12 * kBands>> Chroma; // per band of unit length, or zero for silence
    std::vector<float> Loudness;                        // RMS level in dB of full scale per frame
    // Note onsets of the mono mix: where the suggestion starts, and where points set by hand snap to.
    TOnsetDetector Onsets;

private:
    void Push(float sample);     // one sample of the mono mix at the analysis rate
    void Frame();                // the next chroma frame, its samples all present
    int64_t Needed(int t) const; // samples received before frame t can be computed

    int channels_ = 0;
    int bits_ = 0;
    int decimate_ = 1; // song rate to the analysis rate (about 5.5 kHz)
    double rate_ = 0;  // the analysis rate
    TFrameAssembler frames_;
    float sum_ = 0; // the running sum for the decimation
    int summed_ = 0;
    std::vector<float> onsetBlock_; // samples for the onset detector, handed over in blocks
    int onsetCount_ = 0;

    TRealFft fft_;
    std::vector<int> pitchClass_; // per transform bin: band * 12 + pitch class, -1 outside the range
    std::vector<float> window_, block_, power_;
    std::vector<float> mono_; // the recent chroma-rate signal; mono_[0] is sample base_
    int64_t base_ = 0;
    int64_t received_ = 0;
    int64_t needed_ = 0;
};

struct TChorusSuggestion {
    int StartMs = -1;
    int EndMs = -1;
    bool Repeated = false; // false: no repetition found, the loudest stretch is offered instead
    bool Found() const { return StartMs >= 0 && EndMs > StartMs; }
};

// The length of a suggested ring for an output format: an iPhone hides rings of 30 s or more.
int RingLengthForFormat(uint8_t format);

// The suggested section of lengthMs (shorter when the song is) for a song of songMs. Starts on the
// onset where the chosen part starts, at an occurrence that leaves room for the whole length where
// there is one.
TChorusSuggestion FindChorus(const TChorusFeatures& features, int lengthMs, int songMs);
