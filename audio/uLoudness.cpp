#include "audio/uLoudness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ebur128.h>
#include <vector>

#include "audio/dspUtils.h"
#include "audio/uDecoderEx.h"

namespace {

// Samples are held this far under the true-peak ceiling: peaks between samples, and what a
// lossy encoder adds, stay under it.
constexpr double kSampleMarginDb = 1.0;
constexpr double kReleaseSeconds = 0.15;
constexpr double kMaxGainDb = 40.0;

} // namespace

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

TLoudnessMeter::TLoudnessMeter(int sampleRate, int channels, int bitsPerSample, bool truePeak)
    : state_(std::make_unique<TState>()) {
    const bool width =
        bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
    if (sampleRate <= 0 || channels <= 0 || !width) return;
    state_->channels = channels;
    state_->bits = bitsPerSample;
    state_->truePeak = truePeak;
    state_->meter = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                                 EBUR128_MODE_I | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0));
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

namespace {

// The highest value of a frame's channels, between samples too: Catmull-Rom through the
// neighbours at quarter steps, which catches most of what lies between samples.
float FramePeak(const std::vector<float>& x, int64_t frames, int channels, int64_t n) {
    float peak = 0;
    for (int c = 0; c < channels; ++c) {
        auto at = [&](int64_t i) {
            return x[static_cast<size_t>(std::clamp<int64_t>(i, 0, frames - 1) * channels + c)];
        };
        const float p0 = at(n - 1), p1 = at(n), p2 = at(n + 1), p3 = at(n + 2);
        peak = std::max(peak, std::abs(p1));
        for (float t : {0.25f, 0.5f, 0.75f}) {
            const float v = 0.5f * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                                    (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
            peak = std::max(peak, std::abs(v));
        }
    }
    return peak;
}

// The gain under gainDb that keeps every frame peak under the ceiling: down over about 2 ms before
// a peak, back up at about 6 dB per 50 ms after it.
std::vector<float> Envelope(const std::vector<float>& peaks, double gainDb, int rate) {
    const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    const float ceiling = static_cast<float>(std::pow(10.0, (kLoudnessCeilingDbtp - kSampleMarginDb) / 20.0));
    const float attack = static_cast<float>(std::pow(10.0, 10.0 / 20.0 / (0.002 * rate)));
    const float release = static_cast<float>(std::pow(10.0, 6.0 / 20.0 / (0.05 * rate)));
    const size_t n = peaks.size();
    std::vector<float> env(n, 1.0f);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        const float p = peaks[i] * gain;
        if (p > ceiling) {
            env[i] = ceiling / p;
            any = true;
        }
    }
    if (!any) return {};
    for (size_t i = n - 1; i-- > 0;)
        env[i] = std::min(env[i], env[i + 1] * attack);
    for (size_t i = 1; i < n; ++i)
        env[i] = std::min(env[i], env[i - 1] * release);
    return env;
}

} // namespace

TLoudnessPlan PlanLoudness(const QString& song, int startMs, int64_t totalBytes, double targetLufs,
                           const std::atomic<bool>& cancel) {
    TLoudnessPlan plan;
    TDecoderEx decoder;
    if (!decoder.Open(song)) return plan;
    const TStreamFormat f = decoder.Format;
    const int width = f.BitsPerSample / 8;
    if (f.SampleRate <= 0 || f.Channels <= 0 || width <= 0 || width > 4 || f.BitsPerSample % 8 != 0)
        return plan;
    TLoudnessMeter meter(f.SampleRate, f.Channels, f.BitsPerSample, true);
    decoder.Seek(startMs / 1000.0);
    std::vector<uint8_t> buffer(1 << 16);
    std::vector<float> samples;
    TFrameAssembler frames;
    frames.Reset(width * f.Channels);
    int64_t left = totalBytes;
    while (left > 0 && !cancel) {
        const int n = decoder.Read(buffer.data(), static_cast<int>(std::min<int64_t>(left, buffer.size())));
        if (n <= 0) break;
        meter.Add(buffer.data(), n);
        frames.Feed(buffer.data(), n, [&](const uint8_t* frame) {
            for (int c = 0; c < f.Channels; ++c)
                samples.push_back(SampleToFloat(frame + c * width, f.BitsPerSample));
        });
        left -= n;
    }
    if (cancel) return plan;
    plan.Section = meter.Result();
    if (!plan.Section.Valid) return plan;
    const int64_t count = static_cast<int64_t>(samples.size()) / f.Channels;
    std::vector<float> peaks(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        peaks[static_cast<size_t>(i)] = FramePeak(samples, count, f.Channels, i);

    // Limiting takes some loudness away: measure what the plan gives and make up for it, a few times.
    double gainDb = LoudnessGainDb(plan.Section, targetLufs);
    std::vector<float> env = Envelope(peaks, gainDb, f.SampleRate);
    std::vector<float> shaped(samples.size());
    for (int round = 0; round < 4 && !env.empty() && !cancel; ++round) {
        const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
        for (int64_t i = 0; i < count; ++i)
            for (int c = 0; c < f.Channels; ++c) {
                const size_t k = static_cast<size_t>(i * f.Channels + c);
                shaped[k] = samples[k] * gain * env[static_cast<size_t>(i)];
            }
        TLoudnessMeter check(f.SampleRate, f.Channels, f.BitsPerSample, false);
        check.AddFloat(shaped.data(), static_cast<int>(count));
        const TLoudness got = check.Result();
        if (!got.Valid || std::abs(got.Lufs - targetLufs) < 0.05) break;
        gainDb = std::clamp(gainDb + (targetLufs - got.Lufs), -kMaxGainDb, kMaxGainDb);
        env = Envelope(peaks, gainDb, f.SampleRate);
    }
    plan.GainDb = gainDb;
    plan.Envelope = std::move(env);
    return plan;
}

double LoudnessGainDb(const TLoudness& measured, double targetLufs) {
    if (!measured.Valid) return 0.0;
    return std::clamp(targetLufs - measured.Lufs, -kMaxGainDb, kMaxGainDb);
}

TLoudnessLimiter::TLoudnessLimiter(TLoudnessPlan plan, int sampleRate, int channels, int bitsPerSample)
    : plan_(std::move(plan)), gain_(static_cast<float>(std::pow(10.0, plan_.GainDb / 20.0))),
      ceiling_(static_cast<float>(std::pow(10.0, (kLoudnessCeilingDbtp - kSampleMarginDb) / 20.0))),
      release_(static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * std::max(1, sampleRate))))),
      channels_(channels), bits_(bitsPerSample), meter_(sampleRate, channels, bitsPerSample, false) {}

TLoudnessLimiter::~TLoudnessLimiter() = default;

void TLoudnessLimiter::Process(uint8_t* pcm, int bytes) {
    const int width = bits_ / 8;
    if (width <= 0 || channels_ <= 0 || bits_ % 8 != 0 || width > 4) return;
    const int frameBytes = width * channels_;
    const int frames = bytes / frameBytes;
    std::vector<float> out(static_cast<size_t>(frames) * channels_);
    for (int i = 0; i < frames; ++i) {
        uint8_t* frame = pcm + static_cast<size_t>(i) * frameBytes;
        float peak = 0;
        for (int c = 0; c < channels_; ++c) {
            const float v = SampleToFloat(frame + c * width, bits_) * gain_;
            out[static_cast<size_t>(i) * channels_ + c] = v;
            peak = std::max(peak, std::abs(v));
        }
        float g;
        if (frame_ < static_cast<int64_t>(plan_.Envelope.size())) {
            g = plan_.Envelope[static_cast<size_t>(frame_)];
        } else if (!plan_.Envelope.empty() || peak > ceiling_ || fallback_ < 1.0f) {
            // Past the plan (a decoder that gave more this time): down at once, back up slowly.
            fallback_ += (1.0f - fallback_) * release_;
            if (peak * fallback_ > ceiling_) fallback_ = ceiling_ / peak;
            g = fallback_;
        } else {
            g = 1.0f;
        }
        ++frame_;
        for (int c = 0; c < channels_; ++c) {
            float& v = out[static_cast<size_t>(i) * channels_ + c];
            v *= g;
            uint8_t* sample = frame + c * width;
            switch (bits_) {
            case 8:
                *sample = static_cast<uint8_t>(ClampSample8(std::lround(v * 128.0f)) + 128);
                break;
            case 16: {
                const int16_t s = static_cast<int16_t>(ClampSample16(std::lround(v * 32768.0f)));
                std::memcpy(sample, &s, 2);
                break;
            }
            case 24:
                WriteSample24(ClampSample24(std::lround(v * 8388608.0f)), sample);
                break;
            case 32: {
                const int32_t s = ClampSample32(std::llround(static_cast<double>(v) * 2147483648.0));
                std::memcpy(sample, &s, 4);
                break;
            }
            default:
                break;
            }
        }
    }
    meter_.AddFloat(out.data(), frames);
}
