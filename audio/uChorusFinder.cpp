#include "audio/uChorusFinder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numeric>

#include "audio/dspUtils.h"
#include "audio/uEncoderModule.h"

namespace {

// Chroma looks at notes up to 2.5 kHz: the song is averaged down to about this rate first.
constexpr int kAnalysisRate = 5512;
constexpr int kWindow = 4096; // about 0.75 s at the analysis rate: fine enough for low notes
constexpr double kLowestHz = 60.0;
constexpr double kHighestHz = 2500.0;
constexpr float kSilenceDb = -60.0f;

void Fft(std::vector<std::complex<float>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * M_PI / static_cast<double>(len);
        const std::complex<float> step(static_cast<float>(std::cos(angle)),
                                       static_cast<float>(std::sin(angle)));
        for (size_t i = 0; i < n; i += len) {
            std::complex<float> w(1.0f, 0.0f);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<float> u = a[i + k];
                const std::complex<float> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

float Dot(const std::array<float, 12>& a, const std::array<float, 12>& b) {
    float s = 0;
    for (int i = 0; i < 12; ++i)
        s += a[i] * b[i];
    return s;
}

} // namespace

void TChorusFeatures::Start(int sampleRate, int channels, int bitsPerSample) {
    *this = TChorusFeatures();
    const bool width =
        bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
    if (sampleRate <= 0 || channels <= 0 || !width) return;
    decimate_ = std::max(1, static_cast<int>(std::lround(static_cast<double>(sampleRate) / kAnalysisRate)));
    rate_ = sampleRate / decimate_;
    channels_ = channels;
    bits_ = bitsPerSample;
    frames_.Reset(bitsPerSample / 8 * channels);
}

void TChorusFeatures::Add(const void* pcm, int bytes) {
    const int width = bits_ / 8;
    frames_.Feed(pcm, bytes, [&](const uint8_t* frame) {
        float v = 0;
        for (int c = 0; c < channels_; ++c)
            v += SampleToFloat(frame + c * width, bits_);
        sum_ += v / static_cast<float>(channels_);
        if (++summed_ == decimate_) {
            mono_.push_back(static_cast<float>(sum_ / decimate_));
            sum_ = 0;
            summed_ = 0;
        }
    });
}

void TChorusFeatures::Finish() {
    Chroma.clear();
    Loudness.clear();
    if (rate_ <= 0) return;
    const int hop = static_cast<int>(std::lround(rate_ * kFrameSeconds));
    const int frames = static_cast<int>(mono_.size() / static_cast<size_t>(hop));
    if (frames <= 0) return;

    // Each FFT bin's pitch class, for the bins in the musical range.
    std::vector<int> pitchClass(kWindow / 2, -1);
    for (int k = 1; k < kWindow / 2; ++k) {
        const double hz = static_cast<double>(k) * rate_ / kWindow;
        if (hz < kLowestHz || hz > kHighestHz) continue;
        const double midi = 69.0 + 12.0 * std::log2(hz / 440.0);
        pitchClass[k] = static_cast<int>(std::lround(midi)) % 12;
    }
    std::vector<float> window(kWindow);
    for (int i = 0; i < kWindow; ++i)
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (kWindow - 1)));

    std::vector<std::complex<float>> buffer(kWindow);
    Chroma.resize(frames);
    Loudness.resize(frames);
    for (int t = 0; t < frames; ++t) {
        const int64_t begin = static_cast<int64_t>(t) * hop;
        double energy = 0;
        for (int i = 0; i < hop; ++i)
            energy += static_cast<double>(mono_[begin + i]) * mono_[begin + i];
        const double rms = std::sqrt(energy / hop);
        Loudness[t] = rms > 0 ? std::max(kSilenceDb, static_cast<float>(20.0 * std::log10(rms))) : kSilenceDb;

        // The window is centred on the frame and reaches into its neighbours (zeros past the ends).
        const int64_t from = begin + hop / 2 - kWindow / 2;
        for (int i = 0; i < kWindow; ++i) {
            const int64_t at = from + i;
            const float v = at >= 0 && at < static_cast<int64_t>(mono_.size()) ? mono_[at] : 0.0f;
            buffer[i] = {v * window[i], 0.0f};
        }
        Fft(buffer);
        std::array<float, 12> chroma{};
        for (int k = 1; k < kWindow / 2; ++k)
            if (pitchClass[k] >= 0) chroma[pitchClass[k]] += std::norm(buffer[k]);
        // Compressed, so the loudest note does not drown the harmony, then to unit length.
        float length = 0;
        for (float& c : chroma) {
            c = std::log1p(c);
            length += c * c;
        }
        length = std::sqrt(length);
        if (Loudness[t] <= kSilenceDb + 1.0f || length <= 1e-6f)
            chroma.fill(0.0f);
        else
            for (float& c : chroma)
                c /= length;
        Chroma[t] = chroma;
    }
    mono_ = {};
}

int RingLengthForFormat(uint8_t format) {
    return format == kFormatM4r ? 29000 : 30000;
}

TChorusSuggestion FindChorus(const TChorusFeatures& features, int lengthMs, int songMs) {
    TChorusSuggestion result;
    const int frames = features.Frames();
    if (lengthMs <= 0 || songMs <= 0) return result;
    if (songMs <= lengthMs || frames < 8) {
        result.StartMs = 0;
        result.EndMs = songMs;
        return result;
    }
    const double frameMs = TChorusFeatures::kFrameSeconds * 1000.0;
    const int lengthFrames = std::max(1, static_cast<int>(lengthMs / frameMs));

    // Self-similarity of the chroma, frame against frame.
    std::vector<float> sim(static_cast<size_t>(frames) * frames);
    auto S = [&](int i, int j) -> float& { return sim[static_cast<size_t>(i) * frames + j]; };
    for (int i = 0; i < frames; ++i)
        for (int j = i; j < frames; ++j)
            S(i, j) = S(j, i) = Dot(features.Chroma[i], features.Chroma[j]);

    // Novelty: where the past few seconds and the next few differ, in harmony or in level.
    constexpr int kHalf = 8; // frames on each side: 4 s
    std::vector<double> novelty(frames, 0.0);
    for (int t = kHalf; t + kHalf <= frames; ++t) {
        double same = 0, cross = 0;
        for (int a = -kHalf; a < kHalf; ++a)
            for (int b = -kHalf; b < kHalf; ++b) {
                const float s = S(t + a, t + b);
                if ((a < 0) == (b < 0))
                    same += s;
                else
                    cross += s;
            }
        const double n = static_cast<double>(kHalf) * kHalf * 2;
        double before = 0, after = 0;
        for (int a = 0; a < kHalf; ++a) {
            before += features.Loudness[t - 1 - a];
            after += features.Loudness[t + a];
        }
        novelty[t] = (same - cross) / n + std::abs(before - after) / kHalf / 12.0;
    }
    // Boundaries: the strongest local peaks, at least 6 s apart.
    constexpr int kMinSection = 12;
    std::vector<int> order(frames);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return novelty[a] > novelty[b]; });
    const double mean = std::accumulate(novelty.begin(), novelty.end(), 0.0) / frames;
    std::vector<int> bounds{0, frames};
    for (int t : order) {
        if (novelty[t] <= mean * 1.5 || novelty[t] <= 0.02) break;
        bool room = true;
        for (int b : bounds)
            if (std::abs(b - t) < kMinSection) room = false;
        if (room) bounds.push_back(t);
    }
    std::sort(bounds.begin(), bounds.end());

    struct Section {
        int Begin, End;
        double Level = 0, Repeats = 0;
    };
    std::vector<Section> sections;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        Section s{bounds[i], bounds[i + 1]};
        for (int t = s.Begin; t < s.End; ++t)
            s.Level += features.Loudness[t];
        s.Level /= (s.End - s.Begin);
        sections.push_back(s);
    }
    // How alike two sections are: their frames side by side from the start, allowing the second a
    // small shift, scaled by how alike their lengths are.
    auto alike = [&](const Section& p, const Section& q) {
        const int lp = p.End - p.Begin, lq = q.End - q.Begin;
        const int n = std::min(lp, lq);
        double best = 0;
        for (int shift = -2; shift <= 2; ++shift) {
            double sum = 0;
            int count = 0;
            for (int k = 0; k < n; ++k) {
                const int j = q.Begin + k + shift;
                if (j < 0 || j >= frames) continue;
                sum += S(p.Begin + k, j);
                ++count;
            }
            if (count > 0) best = std::max(best, sum / count);
        }
        return best * n / std::max(lp, lq);
    };
    const size_t count = sections.size();
    std::vector<double> pair(count * count, 0.0);
    std::vector<double> all;
    for (size_t p = 0; p < count; ++p)
        for (size_t q = p + 1; q < count; ++q) {
            pair[p * count + q] = pair[q * count + p] = alike(sections[p], sections[q]);
            all.push_back(pair[p * count + q]);
        }
    // What counts as a repeat is relative to how alike this song's sections are anyway.
    double base = 0.8;
    if (!all.empty()) {
        std::sort(all.begin(), all.end());
        base = std::clamp(all[all.size() / 2] + 0.05, 0.6, 0.92);
    }
    double levelMean = 0;
    for (const Section& s : sections)
        levelMean += s.Level;
    levelMean /= static_cast<double>(count);
    double levelSpread = 0;
    for (const Section& s : sections)
        levelSpread += (s.Level - levelMean) * (s.Level - levelMean);
    levelSpread = std::sqrt(levelSpread / static_cast<double>(count)) + 1.0;

    int best = -1;
    double bestScore = 0;
    for (size_t p = 0; p < count; ++p) {
        Section& s = sections[p];
        for (size_t q = 0; q < count; ++q)
            if (q != p) s.Repeats += std::max(0.0, pair[p * count + q] - base) / (1.0 - base);
        if (s.Repeats <= 0.05 || s.End - s.Begin < kMinSection) continue;
        const double score = s.Repeats + 0.4 * (s.Level - levelMean) / levelSpread;
        if (best < 0 || score > bestScore + 1e-9) {
            best = static_cast<int>(p);
            bestScore = score;
        }
    }

    int startFrame = -1;
    if (best >= 0) {
        // The first occurrence with room for the whole ring; the chosen one when none has room.
        const int fits = frames - lengthFrames;
        for (size_t q = 0; q < count && startFrame < 0; ++q) {
            const bool same = static_cast<int>(q) == best ||
                              pair[static_cast<size_t>(best) * count + q] - base > 0.5 * (1.0 - base);
            if (same && sections[q].Begin <= fits) startFrame = sections[q].Begin;
        }
        if (startFrame < 0) startFrame = sections[best].Begin;
        result.Repeated = true;
    } else {
        // Nothing repeats: the loudest stretch of the ring's length.
        double window = 0, bestWindow = -1e30;
        for (int t = 0; t < frames; ++t) {
            window += features.Loudness[t];
            if (t >= lengthFrames) window -= features.Loudness[t - lengthFrames];
            if (t + 1 >= lengthFrames && window > bestWindow) {
                bestWindow = window;
                startFrame = t + 1 - lengthFrames;
            }
        }
        startFrame = std::max(0, startFrame);
    }
    int64_t start = static_cast<int64_t>(std::llround(startFrame * frameMs));
    start = std::min<int64_t>(start, std::max<int64_t>(0, static_cast<int64_t>(songMs) - lengthMs));
    result.StartMs = static_cast<int>(start);
    result.EndMs = static_cast<int>(std::min<int64_t>(start + lengthMs, songMs));
    return result;
}
