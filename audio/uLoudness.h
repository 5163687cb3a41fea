#pragma once
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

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

// The highest true peak a ring at even loudness may reach.
inline constexpr double kLoudnessCeilingDbtp = -1.0;

// How a section is brought to a target loudness: a gain, and under it a gain envelope that keeps
// the true peaks under the ceiling. Worked out ahead from the whole section, so the envelope
// bends down before a peak arrives and the ring is not delayed.
struct TLoudnessPlan {
    TLoudness Section;           // the section as it is
    double GainDb = 0;           // applied to every frame
    std::vector<float> Envelope; // per frame, <= 1, on top of the gain; empty: none needed
};

// Measures totalBytes of the song's PCM from startMs (the section a ring is made of) through a
// decoder of its own and plans the gain for targetLufs. Section not Valid (and no gain) when the
// song does not open, the section is silent, or cancel is set meanwhile.
TLoudnessPlan PlanLoudness(const QString& song, int startMs, int64_t totalBytes, double targetLufs,
                           const std::atomic<bool>& cancel);

// The gain in dB that brings a section measured as measured to targetLufs; 0 when nothing was
// measured. Limited to +-40 dB so a nearly silent section is not blown up into noise.
double LoudnessGainDb(const TLoudness& measured, double targetLufs);

// Applies a plan to the shaped PCM of the section, frame by frame from its start, in floating
// point. Frames past the plan's envelope are held under the ceiling at once. Measures the
// loudness of what it lets through.
class TLoudnessLimiter {
public:
    TLoudnessLimiter(TLoudnessPlan plan, int sampleRate, int channels, int bitsPerSample);
    ~TLoudnessLimiter();

    // bytes of interleaved PCM in the layout given, in place.
    void Process(uint8_t* pcm, int bytes);
    // The loudness of everything processed so far.
    TLoudness Output() const { return meter_.Result(); }
    double GainDb() const { return plan_.GainDb; }

private:
    TLoudnessPlan plan_;
    float gain_;
    float ceiling_;
    float release_;
    float fallback_ = 1.0f;
    int64_t frame_ = 0;
    int channels_;
    int bits_;
    TLoudnessMeter meter_;
};
