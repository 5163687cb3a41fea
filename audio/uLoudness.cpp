#include "audio/uLoudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ebur128.h>

#include "audio/dspUtils.h"
#include "player/ZEZadedeAbi.h"

namespace {

constexpr double kMaxGainDb = 40.0;
// The track never holds more hops than this: a longer section gets longer hops.
constexpr int64_t kMaxHops = int64_t(1) << 20;
constexpr int kHopMs = 10;
// BS.1770's gating: 400 ms blocks every 100 ms, an absolute gate at -70 LUFS, a relative one 10 LU
// under the loudness of what passed the first.
constexpr double kBlockMs = 400.0;
constexpr double kBlockStepMs = 100.0;
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateLu = -10.0;

double DbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

double EnergyToLufs(double energy) {
    return energy > 0 ? -0.691 + 10.0 * std::log10(energy) : -HUGE_VAL;
}

bool IsHandledWidth(int bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

ebur128_state* NewMeter(int sampleRate, int channels, int mode, bool dualMono) {
    ebur128_state* m =
        ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate), mode);
    if (m && dualMono && channels == 1) ebur128_set_channel(m, 0, EBUR128_DUAL_MONO);
    return m;
}

// Quarter-step interpolation: Lanczos (a = 6) through the six samples on each side of a stretch.
struct TInterpolator {
    static constexpr int kTaps = 12; // x[i - 5] .. x[i + 6]
    float phase[3][kTaps] = {};
    TInterpolator() {
        for (int p = 0; p < 3; ++p) {
            const double f = (p + 1) / 4.0;
            double sum = 0;
            for (int k = 0; k < kTaps; ++k) {
                const double t = (k - 5) - f;
                const double pt = M_PI * t;
                const double c = (std::sin(pt) / pt) * (std::sin(pt / 6.0) / (pt / 6.0));
                phase[p][k] = static_cast<float>(c);
                sum += c;
            }
            for (float& c : phase[p])
                c = static_cast<float>(c / sum);
        }
    }
};

const TInterpolator& Interpolator() {
    static const TInterpolator interpolator;
    return interpolator;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The meter

struct TLoudnessMeter::TState {
    ebur128_state* meter = nullptr;
    int channels = 0;
    int bits = 0;
    bool truePeak = false;
    TFrameAssembler frames;
    std::vector<float> block;
    ~TState() {
        if (meter) ebur128_destroy(&meter);
    }
};

TLoudnessMeter::TLoudnessMeter(int sampleRate, int channels, int bitsPerSample, bool truePeak, bool dualMono)
    : state_(std::make_unique<TState>()) {
    if (sampleRate <= 0 || channels <= 0 || !IsHandledWidth(bitsPerSample)) return;
    state_->channels = channels;
    state_->bits = bitsPerSample;
    state_->truePeak = truePeak;
    state_->meter =
        NewMeter(sampleRate, channels, EBUR128_MODE_I | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0), dualMono);
    state_->frames.Reset(bitsPerSample / 8 * channels);
}

TLoudnessMeter::~TLoudnessMeter() = default;

void TLoudnessMeter::Add(const void* pcm, int bytes) {
    TState& s = *state_;
    if (!s.meter) return;
    s.block.clear();
    const int width = s.bits / 8;
    s.frames.Feed(pcm, bytes, [&](const uint8_t* frame) {
        for (int c = 0; c < s.channels; ++c)
            s.block.push_back(SampleToFloat(frame + c * width, s.bits));
    });
    AddFloat(s.block.data(), static_cast<int>(s.block.size()) / s.channels);
}

void TLoudnessMeter::AddFloat(const float* frames, int count) {
    if (state_->meter && count > 0)
        ebur128_add_frames_float(state_->meter, frames, static_cast<size_t>(count));
}

TLoudness TLoudnessMeter::Result() const {
    TLoudness r;
    const TState& s = *state_;
    if (!s.meter) return r;
    double lufs = 0;
    if (ebur128_loudness_global(s.meter, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs)) return r;
    r.Valid = true;
    r.Lufs = lufs;
    if (s.truePeak) {
        double peak = 0;
        for (int c = 0; c < s.channels; ++c) {
            double p = 0;
            if (ebur128_true_peak(s.meter, static_cast<unsigned>(c), &p) == EBUR128_SUCCESS)
                peak = std::max(peak, p);
        }
        r.TruePeakDb = peak > 0 ? 20.0 * std::log10(peak) : -200.0;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// The encoder's band

TBandLimit::TBandLimit(double cutoffHz, int sampleRate, int channels) : channels_(std::max(1, channels)) {
    if (!(cutoffHz > 0) || sampleRate <= 0 || cutoffHz >= 0.45 * sampleRate) return;
    active_ = true;
    const double w = 2 * M_PI * cutoffHz / sampleRate;
    const double q[2] = {0.54119610, 1.30656296}; // the two pole pairs of a fourth-order Butterworth
    for (int k = 0; k < 2; ++k) {
        const double alpha = std::sin(w) / (2 * q[k]), cosw = std::cos(w), a0 = 1 + alpha;
        stage_[k] = {static_cast<float>((1 - cosw) / 2 / a0), static_cast<float>((1 - cosw) / a0),
                     static_cast<float>((1 - cosw) / 2 / a0), static_cast<float>(-2 * cosw / a0),
                     static_cast<float>((1 - alpha) / a0)};
    }
    state_.assign(static_cast<size_t>(4 * channels_), 0.0f);
}

void TBandLimit::Process(float* frames, int64_t count) {
    if (!active_) return;
    // Both stages in one go, frame by frame: the channels' and the stages' chains run side by side.
    const TBiquad f = stage_[0], g = stage_[1];
    const int ch = channels_;
    for (int c0 = 0; c0 < ch; c0 += 2) {
        const int lanes = std::min(2, ch - c0);
        float z[2][4];
        for (int l = 0; l < lanes; ++l)
            for (int k = 0; k < 4; ++k)
                z[l][k] = state_[static_cast<size_t>(4 * (c0 + l) + k)];
        float* x = frames + c0;
        for (int64_t i = 0; i < count; ++i, x += ch)
            for (int l = 0; l < lanes; ++l) {
                const float in = x[l];
                const float mid = f.b0 * in + z[l][0];
                z[l][0] = f.b1 * in - f.a1 * mid + z[l][1];
                z[l][1] = f.b2 * in - f.a2 * mid;
                const float out = g.b0 * mid + z[l][2];
                z[l][2] = g.b1 * mid - g.a1 * out + z[l][3];
                z[l][3] = g.b2 * mid - g.a2 * out;
                x[l] = out;
            }
        for (int l = 0; l < lanes; ++l)
            for (int k = 0; k < 4; ++k)
                state_[static_cast<size_t>(4 * (c0 + l) + k)] = z[l][k];
    }
}

// ---------------------------------------------------------------------------------------------
// True peaks

TTruePeakFinder::TTruePeakFinder(int channels) : channels_(channels) {
    Interpolator();
}

namespace {

using V8 = float __attribute__((vector_size(32)));

// The highest absolute value over 8 * groups stretches of one channel in a row (r[0] is five
// samples before the first stretch's start), each at its start and three quarter steps; lanes past
// count do not count. Eight stretches at a time: on a machine without wide vectors each operation
// is two narrow ones.
__attribute__((target_clones("avx2", "default"))) float
PeakOfRow(const float* r, int64_t groups, int64_t count, const float (*phase)[TInterpolator::kTaps]) {
    V8 peak = {};
    for (int64_t g = 0; g < groups; ++g) {
        const float* s = r + 8 * g;
        V8 a = {}, b = {}, d = {};
        for (int k = 0; k < TInterpolator::kTaps; ++k) {
            V8 v;
            std::memcpy(&v, s + k, sizeof v);
            a += v * phase[0][k];
            b += v * phase[1][k];
            d += v * phase[2][k];
        }
        V8 m;
        std::memcpy(&m, s + 5, sizeof m);
        m = m < 0 ? -m : m;
        a = a < 0 ? -a : a;
        b = b < 0 ? -b : b;
        d = d < 0 ? -d : d;
        m = m > a ? m : a;
        m = m > b ? m : b;
        m = m > d ? m : d;
        if (8 * g + 8 > count)
            for (int64_t e = count - 8 * g; e < 8; ++e)
                m[e] = 0;
        peak = peak > m ? peak : m;
    }
    float best = 0;
    for (int e = 0; e < 8; ++e)
        best = std::max(best, peak[e]);
    return best;
}

} // namespace

float TTruePeakFinder::Peak(const float* x, int64_t from, int64_t to) const {
    // One channel at a time, copied into a row, eight stretches per vector operation.
    const TInterpolator& ip = Interpolator();
    const int ch = channels_;
    const int64_t first = from - 1; // the stretch that ends on the first sample
    const int64_t count = to - first;
    if (count <= 0) return 0;
    const int64_t groups = (count + 7) / 8;
    // x[first - 5] .. x[first + 8 * groups + 6]: beyond the look-ahead, repeats of its last sample
    // (they only make stretches that are not looked at).
    const int64_t span = 8 * groups + TInterpolator::kTaps;
    const int64_t available = to + kLookAhead - (first - 5);
    row_.resize(static_cast<size_t>(span));
    float peak = 0;
    for (int c = 0; c < ch; ++c) {
        const float* in = x + (first - 5) * ch + c;
        const int64_t held = std::min(span, available);
        float* row = row_.data();
        if (ch == 1) {
            std::memcpy(row, in, static_cast<size_t>(held) * sizeof(float));
        } else {
            for (int64_t k = 0; k < held; ++k)
                row[k] = in[k * ch];
        }
        std::fill(row + held, row + span, row[held - 1]);
        peak = std::max(peak, PeakOfRow(row_.data(), groups, count, ip.phase));
    }
    return peak;
}

// ---------------------------------------------------------------------------------------------
// The track

namespace {
// Codes count hundredths of a decibel from here; 0 stands for silence.
constexpr double kTrackFloorDb = -200.0;
} // namespace

uint16_t TLoudnessTrack::EncodeDb(double db, bool roundUp) {
    if (!std::isfinite(db)) return 0;
    const double steps = (db - kTrackFloorDb) * 100.0;
    return static_cast<uint16_t>(std::clamp(roundUp ? std::ceil(steps) : std::round(steps), 1.0, 65535.0));
}

double TLoudnessTrack::Decode(uint16_t code, double dbPerDecade) {
    return code == 0 ? 0.0 : std::pow(10.0, (code / 100.0 + kTrackFloorDb) / dbPerDecade);
}

void TLoudnessTrack::Add(double energy, double peak) {
    Energy.push_back(energy > 0 ? EncodeDb(10.0 * std::log10(energy), false) : 0);
    Peak.push_back(peak > 0 ? EncodeDb(20.0 * std::log10(peak), true) : 0);
}

// ---------------------------------------------------------------------------------------------
// The measuring pass

struct TLoudnessAnalysis::TState {
    int bits = 0;
    int channels = 0;
    int ringChannels = 0;
    int frameBytes = 0;
    int sampleRate = 0;
    ebur128_state* meter = nullptr;
    TTruePeakFinder peaks{1};
    TBandLimit band{0, 0, 1};
    std::vector<float> banded; // a hop within the band, for the meter
    TLoudnessTrack track;
    std::vector<float> window; // kHistory frames, then the frames not yet measured
    float highest = 0;
    bool finished = false;

    ~TState() {
        if (meter) ebur128_destroy(&meter);
    }
    int64_t used = 0; // frames of window measured (their last kHistory still serve as history)
    int64_t Frames() const { return static_cast<int64_t>(window.size()) / ringChannels - used; }
    void MeasureHop(int64_t frames);
    // Drops what no hop needs any more.
    void Compact() {
        window.erase(window.begin(), window.begin() + static_cast<ptrdiff_t>(used * ringChannels));
        used = 0;
    }
};

TLoudnessAnalysis::TLoudnessAnalysis(const TStreamFormat& format, int ringChannels, int64_t totalFrames,
                                     double lowpassHz)
    : state_(std::make_unique<TState>()) {
    TState& s = *state_;
    if (format.SampleRate <= 0 || format.Channels <= 0 || !IsHandledWidth(format.BitsPerSample) ||
        ringChannels <= 0)
        return;
    s.bits = format.BitsPerSample;
    s.channels = format.Channels;
    s.ringChannels = ringChannels;
    s.frameBytes = format.BitsPerSample / 8 * format.Channels;
    s.sampleRate = format.SampleRate;
    int hopMs = kHopMs;
    auto hopFrames = [&] { return std::max(1, static_cast<int>(int64_t(format.SampleRate) * hopMs / 1000)); };
    while (totalFrames / hopFrames() > kMaxHops)
        hopMs *= 2;
    s.track.HopMs = hopMs;
    s.track.HopFrames = hopFrames();
    const int64_t hops = totalFrames / s.track.HopFrames + 2;
    s.track.Energy.reserve(static_cast<size_t>(std::min(hops, kMaxHops + 2)));
    s.track.Peak.reserve(static_cast<size_t>(std::min(hops, kMaxHops + 2)));
    s.peaks = TTruePeakFinder(ringChannels);
    s.band = TBandLimit(lowpassHz, format.SampleRate, ringChannels);
    // The histogram keeps the gating blocks in constant memory, whatever the section's length.
    s.meter = NewMeter(format.SampleRate, ringChannels, EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM, true);
    if (s.meter && hopMs > 400) ebur128_set_max_window(s.meter, static_cast<unsigned long>(hopMs));
    s.window.assign(static_cast<size_t>(TTruePeakFinder::kHistory) * ringChannels, 0.0f);
}

TLoudnessAnalysis::~TLoudnessAnalysis() = default;

bool TLoudnessAnalysis::Usable() const {
    return state_->meter != nullptr;
}

TLoudnessTrack& TLoudnessAnalysis::Track() {
    return state_->track;
}

void TLoudnessAnalysis::TState::MeasureHop(int64_t frames) {
    const int ch = ringChannels;
    const float* start = window.data() + static_cast<size_t>(used) * ch; // the hop's history
    const float* hop = start + static_cast<size_t>(TTruePeakFinder::kHistory) * ch;
    if (band.Active()) {
        banded.assign(hop, hop + frames * ch);
        band.Process(banded.data(), frames);
        hop = banded.data();
    }
    ebur128_add_frames_float(meter, hop, static_cast<size_t>(frames));
    double lufs = -HUGE_VAL;
    const unsigned long ms =
        frames == track.HopFrames
            ? static_cast<unsigned long>(track.HopMs)
            : static_cast<unsigned long>(std::max<int64_t>(1, frames * 1000 / sampleRate));
    if (ebur128_loudness_window(meter, ms, &lufs) != EBUR128_SUCCESS) lufs = -HUGE_VAL;
    const float peak = peaks.Peak(start, TTruePeakFinder::kHistory, TTruePeakFinder::kHistory + frames);
    track.Add(std::isfinite(lufs) ? std::pow(10.0, (lufs + 0.691) / 10.0) : 0.0, peak);
    highest = std::max(highest, peak);
    used += frames;
}

void TLoudnessAnalysis::Add(const uint8_t* pcm, int bytes) {
    TState& s = *state_;
    if (!s.meter || s.finished || bytes <= 0) return;
    const int frames = bytes / s.frameBytes;
    const int width = s.bits / 8;
    const int right = s.channels > 1 ? width : 0;
    s.Compact();
    const size_t at = s.window.size();
    s.window.resize(at + static_cast<size_t>(frames) * s.ringChannels);
    float* out = s.window.data() + at;
    for (int i = 0; i < frames; ++i) {
        const uint8_t* frame = pcm + static_cast<size_t>(i) * s.frameBytes;
        if (s.ringChannels == 1) {
            // The mono ring: the mean of the front pair, as every encoder mixes it.
            out[i] = (SampleToFloat(frame, s.bits) + SampleToFloat(frame + right, s.bits)) * 0.5f;
        } else {
            for (int c = 0; c < s.ringChannels; ++c)
                out[static_cast<size_t>(i) * s.ringChannels + c] = SampleToFloat(frame + c * width, s.bits);
        }
    }
    const int64_t need = TTruePeakFinder::kHistory + s.track.HopFrames + TTruePeakFinder::kLookAhead;
    while (s.Frames() >= need)
        s.MeasureHop(s.track.HopFrames);
    s.Compact();
}

TLoudness TLoudnessAnalysis::Finish() {
    TState& s = *state_;
    TLoudness r;
    if (!s.meter) return r;
    if (!s.finished) {
        s.finished = true;
        // The signal ends in silence: the look-ahead of the last hops.
        const int64_t left = s.Frames() - TTruePeakFinder::kHistory;
        s.window.resize(s.window.size() + static_cast<size_t>(TTruePeakFinder::kLookAhead) * s.ringChannels,
                        0.0f);
        for (int64_t done = 0; done < left;) {
            const int64_t n = std::min<int64_t>(s.track.HopFrames, left - done);
            s.MeasureHop(n);
            done += n;
        }
        s.window = {};
    }
    r.TruePeakDb = s.highest > 0 ? 20.0 * std::log10(s.highest) : -200.0;
    double lufs = 0;
    if (ebur128_loudness_global(s.meter, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs)) {
        r.Valid = true;
        r.Lufs = lufs;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// The limiter's curve

TLimiterCurve::TLimiterCurve(double ceiling)
    : release_(static_cast<float>(DbToGain(kReleaseDb))), ceiling_(static_cast<float>(ceiling)) {
    for (int d = 0; d <= kLookAheadHops; ++d)
        attack_[d] = static_cast<float>(DbToGain(kAttackDb * d));
    std::fill(std::begin(need_), std::end(need_), 1.0f);
}

float TLimiterCurve::Hop(int64_t k) const {
    k = std::clamp<int64_t>(k, 0, hops_ - 1);
    return need_[static_cast<size_t>(k % (kLookAheadHops + 2))];
}

float TLimiterCurve::AtBoundary(int64_t k) const {
    // The boundary between hop k - 1 and hop k serves both.
    return std::min(Hop(k - 1), Hop(k));
}

float TLimiterCurve::Emit() {
    const int64_t j = next_++;
    const int64_t last = ended_ ? std::min<int64_t>(j + kLookAheadHops, hops_) : j + kLookAheadHops;
    float gain = 1.0f;
    for (int64_t k = j; k <= last; ++k)
        gain = std::min(gain, AtBoundary(k) * attack_[k - j]);
    gain = std::min(gain, previous_ * release_);
    previous_ = gain;
    return gain;
}

bool TLimiterCurve::Push(float peak) {
    // Deeper than the look-ahead can reach gradually: the peak is limited all the same, with a
    // steeper ramp (a sixty-decibel cut is beyond any gain this stage gives).
    const float need = peak > ceiling_ ? std::max(ceiling_ / peak, 1.0f / attack_[kLookAheadHops]) : 1.0f;
    need_[static_cast<size_t>(hops_ % (kLookAheadHops + 2))] = need;
    ++hops_;
    if (next_ + kLookAheadHops > hops_ - 1) return false;
    ready_ = Emit();
    return true;
}

bool TLimiterCurve::Drain() {
    ended_ = true;
    if (hops_ == 0 || next_ > hops_) return false;
    ready_ = Emit();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The plan

namespace {

// The limiter's boundaries over a run of hop peaks (codes), each handed to take(boundary) in order.
template <typename Take>
void RunCurve(const std::vector<uint16_t>& peaks, double gainDb, double ceiling, Take&& take) {
    TLimiterCurve curve(ceiling);
    const float gain = static_cast<float>(DbToGain(gainDb));
    for (const uint16_t p : peaks)
        if (curve.Push(static_cast<float>(TLoudnessTrack::Decode(p, 20.0)) * gain)) take(curve.Take());
    while (curve.Drain())
        take(curve.Take());
}

// The integrated loudness of the track's hops at gainDb, each hop's energy scaled by the limiter's
// gain over it when limit is set, gated as BS.1770 gates 400 ms blocks (every 100 ms). Streams along
// the track: only the block energies are kept (one number per 100 ms).
double TrackLufs(const TLoudnessTrack& t, double gainDb, double ceiling, bool limit) {
    const size_t n = t.Hops();
    const double g2 = DbToGain(gainDb) * DbToGain(gainDb);
    const size_t block = std::max<size_t>(1, static_cast<size_t>(std::lround(kBlockMs / t.HopMs)));
    const size_t step = std::max<size_t>(1, static_cast<size_t>(std::lround(kBlockStepMs / t.HopMs)));
    std::vector<double> recent(block, 0.0); // the scaled energies of the last hops
    std::vector<float> blocks;
    blocks.reserve(n / step + 1);
    double sum = 0;
    size_t hop = 0;
    auto add = [&](double energy) {
        const size_t at = hop % block;
        sum += energy - recent[at];
        recent[at] = energy;
        ++hop;
        if (hop >= block && (hop - block) % step == 0)
            blocks.push_back(static_cast<float>(std::max(0.0, sum) / block));
    };
    if (limit) {
        float previous = 1.0f;
        size_t boundaries = 0;
        RunCurve(t.Peak, gainDb, ceiling, [&](float b) {
            if (boundaries++ > 0) {
                // The mean square of a straight ramp between the hop's two boundaries.
                const double m = (previous * previous + previous * b + b * b) / 3.0;
                add(t.EnergyAt(hop) * m * g2);
            }
            previous = b;
        });
    } else {
        for (size_t i = 0; i < n; ++i)
            add(t.EnergyAt(i) * g2);
    }
    const double absolute = std::pow(10.0, (kAbsoluteGateLufs + 0.691) / 10.0);
    double total = 0;
    size_t count = 0;
    for (const float e : blocks)
        if (e >= absolute) {
            total += e;
            ++count;
        }
    if (count == 0) return -HUGE_VAL;
    const double relative = total / static_cast<double>(count) * std::pow(10.0, kRelativeGateLu / 10.0);
    total = 0;
    count = 0;
    for (const float e : blocks)
        if (e >= absolute && e >= relative) {
            total += e;
            ++count;
        }
    return count == 0 ? -HUGE_VAL : EnergyToLufs(total / static_cast<double>(count));
}

} // namespace

std::vector<float> PlanBoundaries(const TLoudnessPlan& plan) {
    std::vector<float> out;
    out.reserve(plan.Peak.size() + 1);
    RunCurve(plan.Peak, plan.GainDb, DbToGain(plan.CeilingDbtp), [&](float b) { out.push_back(b); });
    return out;
}

TLoudnessPlan PlanLoudness(const TLoudness& section, const TLoudnessTrack& track, double targetLufs,
                           double ceilingDbtp) {
    TLoudnessPlan plan;
    plan.Section = section;
    plan.CeilingDbtp = ceilingDbtp;
    plan.HopFrames = track.HopFrames;
    plan.Peak = track.Peak;
    const double ceiling = DbToGain(ceilingDbtp);
    if (!section.Valid) return plan;
    // The track's own gating against libebur128's figure: what is left is the hops not lining up
    // with its blocks at some rates and its histogram's steps, corrected for.
    const double unscaled = TrackLufs(track, 0.0, ceiling, false);
    const double offset = std::isfinite(unscaled) ? section.Lufs - unscaled : 0.0;
    auto loudness = [&](double gainDb) { return TrackLufs(track, gainDb, ceiling, true) + offset; };
    // The loudness after the limiter only grows with the gain: find where it meets the target.
    double lo = std::clamp(targetLufs - section.Lufs, -kMaxGainDb, kMaxGainDb);
    double atLo = loudness(lo);
    double best = lo, bestLufs = atLo;
    if (atLo < targetLufs - 0.01 && lo < kMaxGainDb) {
        double hi = lo, atHi = atLo;
        for (double step = 1.0; atHi < targetLufs && hi < kMaxGainDb; step *= 2) {
            lo = hi;
            atLo = atHi;
            hi = std::min(kMaxGainDb, hi + step);
            atHi = loudness(hi);
            best = hi;
            bestLufs = atHi;
        }
        // Regula falsi with the Illinois step: a few rounds reach a hundredth of a decibel.
        for (int round = 0; round < 30 && atHi >= targetLufs && std::abs(bestLufs - targetLufs) > 0.005;
             ++round) {
            double mid = hi - (atHi - targetLufs) * (hi - lo) / (atHi - atLo);
            if (!(mid > lo && mid < hi)) mid = (lo + hi) / 2;
            const double atMid = loudness(mid);
            best = mid;
            bestLufs = atMid;
            if (atMid < targetLufs) {
                lo = mid;
                atLo = atMid;
                atHi = targetLufs + (atHi - targetLufs) / 2;
            } else {
                hi = mid;
                atHi = atMid;
                atLo = targetLufs + (atLo - targetLufs) / 2;
            }
        }
    }
    plan.GainDb = best;
    plan.PredictedLufs = bestLufs;
    return plan;
}

// ---------------------------------------------------------------------------------------------
// The gain stage

TLoudnessStage::TLoudnessStage(TLoudnessPlan plan, const TStreamFormat& format, int ringChannels,
                               double levelDb)
    : plan_(std::move(plan)), levelDb_(levelDb), gain_(static_cast<float>(DbToGain(plan_.GainDb))),
      ceiling_(static_cast<float>(DbToGain(plan_.CeilingDbtp))), bits_(format.BitsPerSample),
      channels_(format.Channels), ringChannels_(ringChannels),
      curve_(std::make_unique<TLimiterCurve>(DbToGain(plan_.CeilingDbtp))) {}

TLoudnessStage::~TLoudnessStage() = default;

TLoudness TLoudnessStage::Output() const {
    TLoudness r;
    r.Valid = plan_.Section.Valid && std::isfinite(plan_.PredictedLufs);
    if (r.Valid) r.Lufs = plan_.PredictedLufs + levelDb_;
    return r;
}

float TLoudnessStage::BoundaryAt(int64_t j) {
    while (made_ <= j) {
        float b;
        if (fed_ < static_cast<int64_t>(plan_.Peak.size())) {
            const float peak =
                static_cast<float>(TLoudnessTrack::Decode(plan_.Peak[static_cast<size_t>(fed_++)], 20.0));
            if (!curve_->Push(peak * gain_)) continue;
            b = curve_->Take();
        } else if (curve_->Drain()) {
            b = curve_->Take();
        } else {
            return recent_[1]; // past the last boundary
        }
        recent_[0] = recent_[1];
        recent_[1] = b;
        ++made_;
    }
    return j == made_ - 1 ? recent_[1] : recent_[0];
}

namespace {

// Halves away from zero, inline (std::lround is a library call per sample).
inline int32_t RoundToInt(float v) {
    return static_cast<int32_t>(v + (v >= 0 ? 0.5f : -0.5f));
}

// A value of full scale 1 (at most a few times it) into a sample of the width, clamped.
void WriteFloatSample(uint8_t* sample, int bits, float v) {
    switch (bits) {
    case 8:
        *sample = static_cast<uint8_t>(ClampSample8(RoundToInt(v * 128.0f)) + 128);
        break;
    case 16: {
        const auto s = static_cast<int16_t>(ClampSample16(RoundToInt(v * 32768.0f)));
        std::memcpy(sample, &s, 2);
        break;
    }
    case 24:
        WriteSample24(ClampSample24(RoundToInt(v * 8388608.0f)), sample);
        break;
    default: {
        const int32_t s = ClampSample32(std::llround(static_cast<double>(v) * 2147483648.0));
        std::memcpy(sample, &s, 4);
        break;
    }
    }
}

} // namespace

void TLoudnessStage::ProcessLeadIn(uint8_t* pcm, int bytes) {
    // The gain of the ring's end: no more than the last hops allow. (It only sets what a lossy
    // encoder sees before the ring's start.)
    const size_t hops = plan_.Peak.size();
    float peak = 0;
    for (size_t i = hops > TLimiterCurve::kLookAheadHops ? hops - TLimiterCurve::kLookAheadHops : 0; i < hops;
         ++i)
        peak = std::max(peak, static_cast<float>(TLoudnessTrack::Decode(plan_.Peak[i], 20.0)));
    const float k = peak * gain_ > ceiling_ ? ceiling_ / peak : gain_;
    const int width = bits_ / 8;
    if (!IsHandledWidth(bits_) || channels_ <= 0) return;
    const int frameBytes = width * channels_;
    const int right = channels_ > 1 ? width : 0;
    for (int i = 0; i + frameBytes <= bytes; i += frameBytes) {
        uint8_t* frame = pcm + i;
        const float m = ringChannels_ == 1
                            ? (SampleToFloat(frame, bits_) + SampleToFloat(frame + right, bits_)) * 0.5f
                            : 0.0f;
        for (int c = 0; c < channels_; ++c) {
            const float v = std::clamp((ringChannels_ == 1 ? m : SampleToFloat(frame + c * width, bits_)) * k,
                                       -1.0f, 1.0f);
            WriteFloatSample(frame + c * width, bits_, v);
        }
    }
}

void TLoudnessStage::Process(uint8_t* pcm, int bytes) {
    const int width = bits_ / 8;
    if (!IsHandledWidth(bits_) || channels_ <= 0 || ringChannels_ <= 0) return;
    const int frameBytes = width * channels_;
    const int frames = bytes / frameBytes;
    const int right = channels_ > 1 ? width : 0;
    const int64_t hop = std::max(1, plan_.HopFrames);
    const int64_t planned = static_cast<int64_t>(plan_.Peak.size()) * hop;
    const float inverseHop = 1.0f / static_cast<float>(hop);
    const bool mono = ringChannels_ == 1;
    // A stretch of frames at a time: within one hop the gain is a straight line.
    for (int i = 0; i < frames;) {
        float g0, step;
        int n;
        bool guard = false;
        if (frame_ < planned) {
            const int64_t j = frame_ / hop;
            const int64_t within = frame_ - j * hop;
            n = static_cast<int>(std::min<int64_t>(hop - within, frames - i));
            const float b0 = BoundaryAt(j), b1 = BoundaryAt(j + 1);
            step = (b1 - b0) * inverseHop;
            g0 = b0 + step * static_cast<float>(within);
        } else {
            // More than was measured (a decoder that gave more this time): held under the ceiling.
            n = frames - i;
            g0 = BoundaryAt(static_cast<int64_t>(plan_.Peak.size()));
            step = 0;
            guard = true;
        }
        const float limit = guard ? ceiling_ : 2.0f;
        uint8_t* p = pcm + static_cast<size_t>(i) * frameBytes;
        if (bits_ == 16 && channels_ == 2 && !guard) {
            // What nearly every song decodes to.
            auto* s = reinterpret_cast<int16_t*>(p);
            for (int k = 0; k < n; ++k) {
                const float f = gain_ * (g0 + step * static_cast<float>(k)) * 32768.0f;
                int16_t l, r;
                std::memcpy(&l, s + 2 * k, 2);
                std::memcpy(&r, s + 2 * k + 1, 2);
                float a = static_cast<float>(l) * (1.0f / 32768.0f),
                      b = static_cast<float>(r) * (1.0f / 32768.0f);
                if (mono) a = b = (a + b) * 0.5f;
                // |a * f| stays far inside int32: a <= 1 and the gain at most 40 dB.
                const auto lo = static_cast<int16_t>(std::clamp(RoundToInt(a * f), -32768, 32767));
                const auto ro = static_cast<int16_t>(std::clamp(RoundToInt(b * f), -32768, 32767));
                std::memcpy(s + 2 * k, &lo, 2);
                std::memcpy(s + 2 * k + 1, &ro, 2);
            }
        } else {
            for (int k = 0; k < n; ++k) {
                uint8_t* frame = p + static_cast<size_t>(k) * frameBytes;
                const float gk = gain_ * (g0 + step * static_cast<float>(k));
                // A mono ring: the mean of the front pair on every channel.
                const float m =
                    mono ? (SampleToFloat(frame, bits_) + SampleToFloat(frame + right, bits_)) * 0.5f * gk
                         : 0.0f;
                for (int c = 0; c < channels_; ++c) {
                    uint8_t* sample = frame + c * width;
                    const float v = std::clamp(mono ? m : SampleToFloat(sample, bits_) * gk, -limit, limit);
                    WriteFloatSample(sample, bits_, v);
                }
            }
        }
        i += n;
        frame_ += n;
    }
}
