#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct TStreamFormat;

// Even loudness: a section is measured as EBU R128 does (libebur128) while it is decoded once, then
// rendered again through a gain stage whose limiter keeps the true peaks under a ceiling. Memory
// stays small for any section length: the measuring pass keeps two numbers per hop of about 10 ms,
// never the audio.
//
// A mono ring is measured as a phone plays it: on both sides (dual mono, the channel counted twice),
// so it sounds as loud as a stereo ring at the same figure.

struct TLoudness {
    bool Valid = false;         // false: nothing measured (silence, no audio, no such width)
    double Lufs = 0;            // integrated loudness
    double TruePeakDb = -200.0; // dBTP, the highest over the channels
};

// An EBU R128 meter fed interleaved PCM block by block.
class TLoudnessMeter {
public:
    // truePeak: also measure the true peak (libebur128's, several times slower). dualMono: a single
    // channel counted twice.
    TLoudnessMeter(int sampleRate, int channels, int bitsPerSample, bool truePeak, bool dualMono = false);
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

// The band a lossy encoder keeps: a fourth-order low-pass (Butterworth) over interleaved frames in
// place, so that a measurement sees what the ring will hold. A cut-off at or above nearly half the
// rate changes nothing.
class TBandLimit {
public:
    TBandLimit(double cutoffHz, int sampleRate, int channels);
    bool Active() const { return active_; }
    void Process(float* frames, int64_t count);

private:
    struct TBiquad {
        float b0, b1, b2, a1, a2;
    };
    bool active_ = false;
    int channels_;
    TBiquad stage_[2]{};
    std::vector<float> state_; // two per stage and channel
};

// The peak of a signal between its samples too, as a 4x oversampling meter sees it: each stretch
// between two samples is interpolated at quarter steps (windowed sinc over 12 samples).
class TTruePeakFinder {
public:
    explicit TTruePeakFinder(int channels);
    // The highest absolute value over frames [from - 1, to) of x (interleaved, channels wide) and the
    // stretches from each of those frames to the next. x must hold kHistory frames before from and
    // kLookAhead frames from to on (outside the signal: zeros).
    float Peak(const float* x, int64_t from, int64_t to) const;

    static constexpr int kHistory = 7;
    static constexpr int kLookAhead = 7;

private:
    int channels_;
    mutable std::vector<float> row_; // one channel's samples in a row
};

// What the measuring pass keeps of a section: per hop of HopFrames frames, the K-weighted energy
// (the mean square BS.1770 sums over the channels) and the true peak, after the fades. Each is kept
// in hundredths of a decibel in 16 bits (4 bytes a hop, 1.4 MB an hour); a peak is rounded up, so
// the limiter never holds it too little.
struct TLoudnessTrack {
    int HopFrames = 0;
    int HopMs = 0;
    std::vector<uint16_t> Energy; // 0: silence
    std::vector<uint16_t> Peak;   // 0: silence

    size_t Hops() const { return Peak.size(); }
    void Add(double energy, double peak);
    double EnergyAt(size_t hop) const { return Decode(Energy[hop], 10.0); }
    float PeakAt(size_t hop) const { return static_cast<float>(Decode(Peak[hop], 20.0)); }

    static uint16_t EncodeDb(double db, bool roundUp);
    static double Decode(uint16_t code, double dbPerDecade);
};

// The measuring pass: fed the section's shaped PCM in the decoder's layout, as the ring will hold
// it (a mono ring: the channels' mean).
class TLoudnessAnalysis {
public:
    // ringChannels: 1 for a mono ring, else the source's channel count. totalFrames: the section's
    // length, which chooses the hop (10 ms, longer for sections of several hours). lowpassHz: the
    // band the encoder keeps (0: all), for the loudness; the peaks are those of the whole band.
    TLoudnessAnalysis(const TStreamFormat& format, int ringChannels, int64_t totalFrames,
                      double lowpassHz = 0);
    ~TLoudnessAnalysis();
    TLoudnessAnalysis(const TLoudnessAnalysis&) = delete;
    TLoudnessAnalysis& operator=(const TLoudnessAnalysis&) = delete;

    bool Usable() const;
    void Add(const uint8_t* pcm, int bytes); // whole frames
    // Ends the pass: the section's loudness and true peak; the track is then Track().
    TLoudness Finish();
    TLoudnessTrack& Track();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// How a section is brought to a target loudness: one gain, and under it a limiter that keeps the
// true peaks under the ceiling, working from the hops' peaks (TLimiterCurve).
struct TLoudnessPlan {
    TLoudness Section; // the section as it is
    double GainDb = 0;
    double CeilingDbtp = kLoudnessCeilingDbtp;
    double PredictedLufs = 0; // what the ring will measure (before lossy encoding)
    int HopFrames = 0;
    std::vector<uint16_t> Peak; // the track's peaks (TLoudnessTrack)
};

// The limiter's gain (<= 1) at every hop boundary of a plan: at the start of each hop and at the end.
std::vector<float> PlanBoundaries(const TLoudnessPlan& plan);

// The gain that brings the measured section to targetLufs with its true peaks held at ceilingDbtp;
// limiting takes some loudness away, and the gain makes up for it. Silence (nothing measured) gets
// no gain, only the limiter. Gains are limited to +-40 dB so a nearly silent section is not blown up
// into noise.
TLoudnessPlan PlanLoudness(const TLoudness& section, const TLoudnessTrack& track, double targetLufs,
                           double ceilingDbtp);

// The limiter's gain at hop boundaries, one boundary at a time from the hops' true peaks (already
// multiplied by the gain): a peak is seen kLookAheadHops ahead, the gain comes down towards it by at
// most kAttackDb per hop and goes back up by at most kReleaseDb per hop after it. Within a hop the
// gain moves in a straight line between its two boundaries, so both are held under the hop's need.
class TLimiterCurve {
public:
    static constexpr int kLookAheadHops = 20;
    static constexpr double kAttackDb = 3.0;
    static constexpr double kReleaseDb = 1.0;

    explicit TLimiterCurve(double ceiling);
    // The next hop's peak; answers whether a boundary gain became ready (Take it).
    bool Push(float peak);
    // No more hops: the remaining boundaries become ready one by one.
    bool Drain();
    float Take() { return ready_; }

private:
    float Hop(int64_t k) const; // the need of hop k (clamped to the hops there are)
    float AtBoundary(int64_t k) const;
    float Emit();

    float release_;
    float attack_[kLookAheadHops + 1];
    float ceiling_;
    float need_[kLookAheadHops + 2]; // 1 or the gain the hop's peak allows, for the hops held (a ring)
    int64_t hops_ = 0;               // hops pushed
    int64_t next_ = 0;               // the next boundary to hand out
    bool ended_ = false;
    float previous_ = 1.0f;
    float ready_ = 1.0f;
};

// The gain stage of the rendering pass: applies a plan to the section's shaped PCM in place, frame by
// frame from the section's start, in floating point. A mono ring gets the channels' mean on every
// channel, so each encoder's own mixing leaves it as it is.
class TLoudnessStage {
public:
    // levelDb: what the encoder does to the level after this stage (TEncoderModule::LevelChangeDb).
    TLoudnessStage(TLoudnessPlan plan, const TStreamFormat& format, int ringChannels, double levelDb = 0);
    ~TLoudnessStage();

    void Process(uint8_t* pcm, int bytes);
    // A looping ring's lead-in (what precedes its start when it repeats: its own end), at the gain of
    // the ring's end; the position in the ring stays where it is.
    void ProcessLeadIn(uint8_t* pcm, int bytes);
    // The loudness of the ring as it will hold it: the section's measured hops under the gains this
    // stage applies (not metered again, which would cost as much as the measuring pass's meter).
    TLoudness Output() const;
    double GainDb() const { return plan_.GainDb; }

private:
    // The boundary at the start of hop j (j never goes back): the limiter's curve runs along.
    float BoundaryAt(int64_t j);

    TLoudnessPlan plan_;
    double levelDb_;
    float gain_;
    float ceiling_;
    int bits_;
    int channels_;
    int ringChannels_;
    int64_t frame_ = 0;
    std::unique_ptr<TLimiterCurve> curve_;
    int64_t fed_ = 0;                // hops pushed into the curve
    int64_t made_ = 0;               // boundaries taken from it
    float recent_[2] = {1.0f, 1.0f}; // boundaries made_ - 2 and made_ - 1
};
