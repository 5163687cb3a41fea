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
constexpr double kSampleMarginDb = 0.8;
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

TLoudness MeasureSection(const QString& song, int startMs, int64_t totalBytes,
                         const std::atomic<bool>& cancel) {
    TDecoderEx decoder;
    if (!decoder.Open(song)) return {};
    const TStreamFormat f = decoder.Format;
    TLoudnessMeter meter(f.SampleRate, f.Channels, f.BitsPerSample, true);
    decoder.Seek(startMs / 1000.0);
    std::vector<uint8_t> buffer(1 << 16);
    int64_t left = totalBytes;
    while (left > 0 && !cancel) {
        const int n = decoder.Read(buffer.data(), static_cast<int>(std::min<int64_t>(left, buffer.size())));
        if (n <= 0) break;
        meter.Add(buffer.data(), n);
        left -= n;
    }
    if (cancel) return {};
    return meter.Result();
}

double LoudnessGainDb(const TLoudness& measured, double targetLufs) {
    if (!measured.Valid) return 0.0;
    return std::clamp(targetLufs - measured.Lufs, -kMaxGainDb, kMaxGainDb);
}

TLoudnessLimiter::TLoudnessLimiter(double gainDb, int sampleRate, int channels, int bitsPerSample)
    : gainDb_(gainDb), gain_(static_cast<float>(std::pow(10.0, gainDb / 20.0))),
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
        // Down at once to what keeps this frame under the ceiling, back up slowly.
        envelope_ += (1.0f - envelope_) * release_;
        if (peak * envelope_ > ceiling_) envelope_ = ceiling_ / peak;
        for (int c = 0; c < channels_; ++c) {
            float& v = out[static_cast<size_t>(i) * channels_ + c];
            v *= envelope_;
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
