#pragma once
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

// Even loudness: measuring a section as EBU R128 does (libebur128) and bringing a ring to a
// target loudness with its peaks limited, never clipped.

struct TLoudness {
    bool Valid = false;         // false: nothing measured (silence, no audio, no such width)
    double Lufs = 0;            // integrated loudness
    double TruePeakDb = -200.0; // dBTP, the highest over the channels
};

// An EBU R128 meter fed interleaved PCM block by block.
class TLoudnessMeter {
public:
    // truePeak: also measure the true peak (oversampled, several times slower).
    TLoudnessMeter(int sampleRate, int channels, int bitsPerSample, bool truePeak);
    ~TLoudnessMeter();
    TLoudnessMeter(const TLoudnessMeter&) = delete;
    TLoudnessMeter& operator=(const TLoudnessMeter&) = delete;

    void Add(const void* pcm, int bytes); // whole frames or not
    void AddFloat(const float* frames, int count);
    TLoudness Result() const;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// Measures totalBytes of the song's PCM from startMs (the section a ring is made of) through a
// decoder of its own. Not Valid when the song does not open or cancel is set meanwhile.
TLoudness MeasureSection(const QString& song, int startMs, int64_t totalBytes,
                         const std::atomic<bool>& cancel);

// The highest true peak a ring at even loudness may reach.
inline constexpr double kLoudnessCeilingDbtp = -1.0;

// Applies a gain to shaped PCM in floating point and holds its peaks under the ceiling: gain
// reduction at once where a sample would go over, easing back over about 150 ms. Measures the
// loudness of what it lets through.
class TLoudnessLimiter {
public:
    TLoudnessLimiter(double gainDb, int sampleRate, int channels, int bitsPerSample);
    ~TLoudnessLimiter();

    // bytes of interleaved PCM in the layout given, in place.
    void Process(uint8_t* pcm, int bytes);
    // The loudness of everything processed so far.
    TLoudness Output() const { return meter_.Result(); }
    double GainDb() const { return gainDb_; }

private:
    double gainDb_;
    float gain_;
    float ceiling_;
    float release_;
    float envelope_ = 1.0f;
    int channels_;
    int bits_;
    TLoudnessMeter meter_;
};

// The gain in dB that brings a section measured as measured to targetLufs; 0 when nothing was
// measured. Limited to +-40 dB so a nearly silent section is not blown up into noise.
double LoudnessGainDb(const TLoudness& measured, double targetLufs);
