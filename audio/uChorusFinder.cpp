#include "audio/uChorusFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <type_traits>

#include "audio/uEncoderModule.h"

namespace {

// Chroma and onsets are found in the song's mono mix at about 5.5 kHz: notes up to 2.5 kHz, and
// enough of every attack.
constexpr double kAnalysisRate = 5512.5;
constexpr int kWindow = 4096; // about 0.75 s at the analysis rate: fine enough for low notes
constexpr double kLowestHz = 60.0;
constexpr double kHighestHz = 2500.0;
constexpr double kTuneHz = 520.0; // the bands' border: C5 and the last notes of most chords
constexpr float kSilenceDb = -60.0f;
constexpr int kOnsetBlock = 1024;

} // namespace

void TChorusFeatures::Start(int sampleRate, int channels, int bitsPerSample) {
    *this = TChorusFeatures();
    const bool width =
        bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
    if (sampleRate <= 0 || channels <= 0 || !width) return;
    decimate_ = std::max(1, static_cast<int>(std::lround(sampleRate / kAnalysisRate)));
    rate_ = static_cast<double>(sampleRate) / decimate_;
    channels_ = channels;
    bits_ = bitsPerSample;
    frames_.Reset(bitsPerSample / 8 * channels);
    Onsets.Start(rate_);
    onsetBlock_.assign(kOnsetBlock, 0.0f);

    fft_ = TRealFft(kWindow);
    pitchClass_.assign(kWindow / 2 + 1, -1);
    for (int k = 1; k < kWindow / 2; ++k) {
        const double hz = static_cast<double>(k) * rate_ / kWindow;
        if (hz < kLowestHz || hz > kHighestHz) continue;
        const double midi = 69.0 + 12.0 * std::log2(hz / 440.0);
        pitchClass_[static_cast<size_t>(k)] =
            (hz < kTuneHz ? 0 : 12) + static_cast<int>(std::lround(midi)) % 12;
    }
    window_.resize(kWindow);
    for (int i = 0; i < kWindow; ++i)
        window_[static_cast<size_t>(i)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / (kWindow - 1)));
    block_.resize(kWindow);
    power_.resize(kWindow / 2 + 1);
    needed_ = Needed(0);
}

void TChorusFeatures::Add(const void* pcm, int bytes) {
    if (rate_ <= 0) return;
    // The running sum in locals: kept in the members, every sample would wait for the last one's
    // store (the compiler must assume the PCM bytes alias them).
    const int width = bits_ / 8, channels = channels_, bits = bits_, decimate = decimate_;
    int summed = summed_;
    if (bits == 16) {
        // Most songs decode to 16 bits: summed as integers, exactly, and scaled once per sample out;
        // stereo and mono with their channel count known to the compiler.
        const float scale = 1.0f / (32768.0f * static_cast<float>(channels * decimate));
        int32_t sum = static_cast<int32_t>(std::lround(sum_ * 32768.0f));
        auto feed = [&](auto count) {
            frames_.Feed(pcm, bytes, [&](const uint8_t* frame) {
                int16_t v[8];
                const int n = count > 0 ? count : channels;
                for (int c = 0; c < n; c += 8) {
                    const int here = std::min(8, n - c);
                    std::memcpy(v, frame + 2 * c, static_cast<size_t>(2 * here));
                    for (int i = 0; i < here; ++i)
                        sum += v[i];
                }
                if (++summed == decimate) {
                    Push(static_cast<float>(sum) * scale);
                    sum = 0;
                    summed = 0;
                }
            });
        };
        if (channels == 2)
            feed(std::integral_constant<int, 2>());
        else if (channels == 1)
            feed(std::integral_constant<int, 1>());
        else
            feed(std::integral_constant<int, 0>());
        sum_ = static_cast<float>(sum) / 32768.0f;
    } else {
        const float scale = 1.0f / static_cast<float>(channels * decimate);
        float sum = sum_;
        frames_.Feed(pcm, bytes, [&](const uint8_t* frame) {
            for (int c = 0; c < channels; ++c)
                sum += SampleToFloatAnyWidth(frame + c * width, bits);
            if (++summed == decimate) {
                Push(sum * scale);
                sum = 0;
                summed = 0;
            }
        });
        sum_ = sum;
    }
    summed_ = summed;
}

void TChorusFeatures::Push(float sample) {
    onsetBlock_[static_cast<size_t>(onsetCount_++)] = sample;
    if (onsetCount_ == kOnsetBlock) {
        Onsets.Add(onsetBlock_.data(), onsetCount_);
        onsetCount_ = 0;
    }
    mono_.push_back(sample);
    if (++received_ >= needed_) {
        Frame();
        needed_ = Needed(Frames());
    }
}

int64_t TChorusFeatures::Needed(int t) const {
    // A frame is computed once its hop and its whole window are in.
    const double hop = rate_ * kFrameSeconds;
    return std::max(std::llround((t + 1) * hop), std::llround(t * hop + hop / 2) + kWindow / 2);
}

void TChorusFeatures::Frame() {
    const int t = Frames();
    const double hop = rate_ * kFrameSeconds;
    const int64_t begin = std::llround(t * hop), end = std::llround((t + 1) * hop);
    auto at = [&](int64_t i) {
        const int64_t j = i - base_;
        return j >= 0 && j < static_cast<int64_t>(mono_.size()) ? mono_[static_cast<size_t>(j)] : 0.0f;
    };
    double energy = 0;
    for (int64_t i = begin; i < end; ++i)
        energy += static_cast<double>(at(i)) * at(i);
    const double rms = std::sqrt(energy / static_cast<double>(std::max<int64_t>(1, end - begin)));
    const float loudness =
        rms > 0 ? std::max(kSilenceDb, static_cast<float>(20.0 * std::log10(rms))) : kSilenceDb;

    // The window is centred on the frame and reaches into its neighbours (zeros past the ends).
    const int64_t from = std::llround(t * hop + hop / 2) - kWindow / 2;
    for (int i = 0; i < kWindow; ++i)
        block_[static_cast<size_t>(i)] = at(from + i) * window_[static_cast<size_t>(i)];
    fft_.Power(block_.data(), power_.data());
    std::array<float, 12 * kBands> chroma{};
    for (size_t k = 1; k < power_.size(); ++k)
        if (pitchClass_[k] >= 0) chroma[static_cast<size_t>(pitchClass_[k])] += power_[k];
    // Compressed, so the loudest note does not drown the harmony, then each band to unit length.
    for (int band = 0; band < kBands; ++band) {
        float* c = chroma.data() + 12 * band;
        float length = 0;
        for (int p = 0; p < 12; ++p) {
            c[p] = std::log1p(c[p]);
            length += c[p] * c[p];
        }
        length = std::sqrt(length);
        for (int p = 0; p < 12; ++p)
            c[p] = loudness <= kSilenceDb + 1.0f || length <= 1e-6f ? 0.0f : c[p] / length;
    }
    Chroma.push_back(chroma);
    Loudness.push_back(loudness);

    // Forget what the next frames no longer reach.
    const int64_t keep = std::min<int64_t>(end, std::llround((t + 1) * hop + hop / 2) - kWindow / 2);
    if (keep - base_ > 4 * kWindow) {
        mono_.erase(mono_.begin(), mono_.begin() + (keep - base_));
        base_ = keep;
    }
}

void TChorusFeatures::Finish() {
    if (rate_ <= 0) return;
    if (onsetCount_ > 0) Onsets.Add(onsetBlock_.data(), onsetCount_);
    onsetCount_ = 0;
    Onsets.Finish();
    const double hop = rate_ * kFrameSeconds;
    const int frames = static_cast<int>(std::floor(static_cast<double>(received_) / hop));
    while (Frames() < frames)
        Frame();
    mono_ = {};
}

int RingLengthForFormat(uint8_t format) {
    return format == kFormatM4r ? 29000 : 30000;
}

namespace {

using TChroma = std::array<float, 12 * TChorusFeatures::kBands>;
using TOnset = TOnsetDetector::TOnset;

constexpr double kMinRepeatSeconds = 7.0;   // shorter repeats are left out: phrases, not sections
constexpr double kMinSectionSeconds = 7.5;  // what a chorus may be: 8 to 40 s, less what the
constexpr double kMaxSectionSeconds = 42.0; // repeats' edges lose
constexpr double kMinLagSeconds = 4.0;
constexpr float kAgree = 0.7f;       // chroma correlation of two frames that agree
constexpr float kRepeat = 0.85f;     // mean correlation of two stretches that repeat
constexpr float kTransposed = 0.05f; // what a repeat in another key needs more
constexpr double kEdgeShare = 0.15;  // intros and endings: this share of the song at either end
constexpr double kLevelStepDb = 2.0;

// Chroma with each band's mean taken out and each band to length 1 / sqrt(bands): the dot product
// of two is the mean of their bands' correlations, near zero for unrelated chords and tunes, and
// the same whatever the overall balance of the spectrum. A silent band counts as disagreeing.
TChroma Centred(const TChroma& c) {
    TChroma z{};
    const float share = 1.0f / std::sqrt(static_cast<float>(TChorusFeatures::kBands));
    for (int band = 0; band < TChorusFeatures::kBands; ++band) {
        const float* in = c.data() + 12 * band;
        float* out = z.data() + 12 * band;
        float mean = 0;
        for (int p = 0; p < 12; ++p)
            mean += in[p];
        mean /= 12.0f;
        float length = 0;
        for (int p = 0; p < 12; ++p) {
            out[p] = in[p] - mean;
            length += out[p] * out[p];
        }
        length = std::sqrt(length);
        for (int p = 0; p < 12; ++p)
            out[p] = length < 1e-4f ? 0.0f : out[p] / length * share;
    }
    return z;
}

// The dot product, in eight running sums that the compiler can keep in vector registers.
float Dot(const TChroma& a, const TChroma& b) {
    float sum[8] = {};
    for (size_t i = 0; i < a.size(); i += 8)
        for (size_t j = 0; j < 8; ++j)
            sum[j] += a[i + j] * b[i + j];
    return ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
}

// b played shift semitones lower: Dot(a, Rotated(b, shift)) compares a with b heard that much higher.
TChroma Rotated(const TChroma& b, int shift) {
    TChroma r;
    for (int band = 0; band < TChorusFeatures::kBands; ++band)
        for (int p = 0; p < 12; ++p)
            r[12 * band + p] = b[12 * band + (p + shift) % 12];
    return r;
}

// The song's chroma, centred, in quarter-second frames for where sections begin and in coarser
// frames (half a second, or more for songs over eight minutes) for finding the repeats.
struct TAnalysis {
    explicit TAnalysis(const TChorusFeatures& features) {
        const int fine = features.Frames();
        Pool = std::max(2, (fine + 999) / 1000);
        Frames = fine / Pool;
        Seconds = Pool * TChorusFeatures::kFrameSeconds;
        for (int t = 0; t < fine; ++t) {
            FineZ.push_back(Centred(features.Chroma[t]));
            for (int shift = 0; shift < 12; ++shift)
                FineRot[shift].push_back(Rotated(FineZ.back(), shift));
        }
        for (int t = 0; t < Frames; ++t) {
            TChroma sum{};
            double level = 0;
            for (int i = 0; i < Pool; ++i) {
                const TChroma& c = features.Chroma[t * Pool + i];
                for (size_t p = 0; p < sum.size(); ++p)
                    sum[p] += c[p];
                level += features.Loudness[t * Pool + i];
            }
            Z.push_back(Centred(sum));
            Level.push_back(static_cast<float>(level / Pool));
            for (int shift = 0; shift < 12; ++shift)
                Rot[shift].push_back(Rotated(Z.back(), shift));
        }
    }
    // How alike coarse frames t and u are, u heard shift semitones higher; FineAlike for fine ones.
    float Alike(int t, int u, int shift) const { return Dot(Z[t], Rot[shift][u]); }
    float FineAlike(int t, int u, int shift) const {
        const int n = static_cast<int>(FineZ.size());
        return t >= 0 && u >= 0 && t < n && u < n ? Dot(FineZ[t], FineRot[shift][u]) : 0.0f;
    }
    int Of(double seconds) const { return static_cast<int>(std::lround(seconds / Seconds)); }

    int Frames = 0;     // coarse
    int Pool = 1;       // fine frames per coarse one
    double Seconds = 0; // per coarse frame
    std::vector<TChroma> Z, FineZ;
    std::vector<TChroma> Rot[12], FineRot[12]; // [shift][t]: the frames rotated for Alike
    std::vector<float> Level;                  // coarse loudness, dB
};

// A stretch that repeats: coarse frames [Begin, End) agree with [Begin + Lag, End + Lag), the later
// heard Shift semitones higher.
struct TStripe {
    int Begin, End, Lag, Shift;
    double Mean;
};

// The diagonal stripes of the self-similarity matrix, in every key: runs along a lag where the
// frames agree, at least kMinRepeatSeconds long, where the lag agrees better than its neighbours.
std::vector<TStripe> FindStripes(const TAnalysis& a) {
    const int n = a.Frames;
    const int minRun = a.Of(kMinRepeatSeconds);
    const int minLag = a.Of(kMinLagSeconds);
    std::vector<TStripe> stripes;
    std::vector<float> d(static_cast<size_t>(n)), smooth(static_cast<size_t>(n));
    auto meanAt = [&](int begin, int end, int lag, int shift) {
        if (lag <= 0 || end + lag > n) return -1.0;
        double s = 0;
        for (int t = begin; t < end; ++t)
            s += a.Alike(t, t + lag, shift);
        return s / std::max(1, end - begin);
    };
    for (int shift = 0; shift < 12; ++shift) {
        for (int lag = minLag; lag + minRun <= n; ++lag) {
            const int len = n - lag;
            for (int t = 0; t < len; ++t)
                d[t] = a.Alike(t, t + lag, shift);
            for (int t = 0; t < len; ++t) {
                const int lo = std::max(0, t - 1), hi = std::min(len - 1, t + 1);
                float s = 0;
                for (int i = lo; i <= hi; ++i)
                    s += d[i];
                smooth[t] = s / static_cast<float>(hi - lo + 1);
            }
            int t = 0;
            while (t < len) {
                if (smooth[t] < kAgree) {
                    ++t;
                    continue;
                }
                // A run bridges a single frame's dip; its ends are frames that agree themselves.
                int end = t + 1, gap = 0;
                for (int i = t + 1; i < len; ++i) {
                    if (smooth[i] >= kAgree) {
                        end = i + 1;
                        gap = 0;
                    } else if (++gap > 1) {
                        break;
                    }
                }
                int begin = t;
                t = end + 1;
                while (begin < end && d[begin] < kAgree)
                    ++begin;
                while (end > begin && d[end - 1] < kAgree)
                    --end;
                if (end - begin < minRun) continue;
                const double mean = meanAt(begin, end, lag, shift);
                if (mean < kRepeat + (shift == 0 ? 0.0f : kTransposed)) continue;
                if (meanAt(begin, end, lag - 1, shift) > mean || meanAt(begin, end, lag + 1, shift) > mean)
                    continue;
                // In another key only what does not agree as well in the same one.
                if (shift != 0 && meanAt(begin, end, lag, 0) > mean - 0.2) continue;
                stripes.push_back({begin, end, lag, shift, mean});
            }
        }
    }
    return stripes;
}

// One place a part is heard, in coarse frames.
struct TOccurrence {
    int Begin, End;
    double Mean = 0; // how well it agrees
};

// A part of the song that repeats: where it is heard, and what counts for choosing it.
struct TPart {
    std::vector<TOccurrence> Found; // every place, in time order
    std::vector<TOccurrence> Runs;  // the places that count apart
    double Level = 0;               // mean loudness, dB
    double Length = 0;              // seconds
    double Count = 0;               // the runs, those in an intro or ending counting half
    bool Phrase = false;            // heard only within a longer part
};

int Root(std::vector<int>& parent, int i) {
    while (parent[i] != i)
        i = parent[i] = parent[parent[i]];
    return i;
}

std::vector<TPart> FindParts(const TAnalysis& a, const std::vector<TStripe>& stripes, double songSeconds) {
    const int n = a.Frames;
    const int tolerance = std::max(1, a.Of(1.5));
    // Every side of a stripe is an occurrence of some part; sides that begin and end together (within
    // a second or so) are the same occurrence, and a stripe makes its two sides the same part.
    std::vector<TOccurrence> sides;
    for (const TStripe& s : stripes) {
        sides.push_back({s.Begin, s.End, s.Mean});
        sides.push_back({s.Begin + s.Lag, s.End + s.Lag, s.Mean});
    }
    const int count = static_cast<int>(sides.size());
    std::vector<int> parent(static_cast<size_t>(count));
    std::iota(parent.begin(), parent.end(), 0);
    for (int i = 0; i + 1 < count; i += 2)
        parent[Root(parent, i + 1)] = Root(parent, i);
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            const TOccurrence &p = sides[i], &q = sides[j];
            const int length = std::max(p.End - p.Begin, q.End - q.Begin);
            if (std::abs(p.Begin - q.Begin) <= tolerance &&
                std::abs(p.End - q.End) <= std::max(tolerance, length / 5))
                parent[Root(parent, j)] = Root(parent, i);
        }
    // Per part its model, the side that agrees best (the earliest of equals).
    std::vector<int> ids;
    std::vector<TOccurrence> models;
    for (int i = 0; i < count; ++i) {
        const int id = Root(parent, i);
        const auto at = std::find(ids.begin(), ids.end(), id) - ids.begin();
        const TOccurrence& o = sides[i];
        if (at == static_cast<std::ptrdiff_t>(ids.size())) {
            ids.push_back(id);
            models.push_back(o);
        } else if (o.Mean > models[at].Mean + 1e-9 ||
                   (std::abs(o.Mean - models[at].Mean) <= 1e-9 && o.Begin < models[at].Begin)) {
            models[at] = o;
        }
    }
    std::vector<int> keys{0};
    for (const TStripe& s : stripes)
        for (int key : {s.Shift, (12 - s.Shift) % 12})
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);

    // Then every place the song agrees with the model (stripes are not found for every pair of
    // occurrences): agreeing throughout, not only on the whole, since a verse sharing half its chords
    // with the chorus can agree as well on the whole.
    std::vector<TPart> parts;
    for (const TOccurrence& model : models) {
        const int len = model.End - model.Begin;
        std::vector<TOccurrence> found;
        for (int p = 0; p + len <= n; ++p) {
            double best = -1;
            for (int key : keys) {
                double sum = 0;
                int off = 0;
                for (int i = 0; i < len; ++i) {
                    const float d = a.Alike(model.Begin + i, p + i, key);
                    sum += d;
                    off += d < kAgree;
                }
                if (off <= std::max(1, len / 10))
                    best = std::max(best, sum / len - (key == 0 ? 0.0 : kTransposed));
            }
            if (best >= kRepeat) found.push_back({p, p + len, best});
        }
        std::sort(found.begin(), found.end(), [](const TOccurrence& x, const TOccurrence& y) {
            return x.Mean > y.Mean || (x.Mean == y.Mean && x.Begin < y.Begin);
        });
        TPart part;
        for (const TOccurrence& f : found) {
            bool apart = true;
            for (const TOccurrence& x : part.Found)
                apart = apart && std::abs(x.Begin - f.Begin) >= std::max(tolerance, len / 2);
            if (apart) part.Found.push_back(f);
        }
        std::sort(part.Found.begin(), part.Found.end(),
                  [](const TOccurrence& x, const TOccurrence& y) { return x.Begin < y.Begin; });
        double level = 0;
        int frames = 0;
        for (const TOccurrence& x : part.Found)
            for (int t = x.Begin; t < x.End; ++t, ++frames)
                level += a.Level[t];
        part.Length = len * a.Seconds;
        part.Level = level / std::max(1, frames);
        parts.push_back(part);
    }

    // Where a part is heard within one occurrence of a longer part, it counts once there: a phrase
    // repeated within a verse, an intro that loops, a chorus made of two alike halves. So do
    // occurrences back to back, unless that leaves one: a verse and chorus sung twice over are two.
    auto within = [&](const TOccurrence& x, const TOccurrence& q) {
        return x.Begin >= q.Begin - tolerance && x.End <= q.End + tolerance;
    };
    auto weight = [&](const TOccurrence& x) {
        const double at = x.Begin * a.Seconds;
        return at < kEdgeShare * songSeconds || at > (1.0 - kEdgeShare) * songSeconds ? 0.5 : 1.0;
    };
    const double longer = tolerance * a.Seconds;
    for (TPart& part : parts) {
        std::vector<TOccurrence> runs;
        for (const TOccurrence& x : part.Found) {
            bool merge = !runs.empty() && x.Begin <= runs.back().End + tolerance;
            for (size_t q = 0; q < parts.size() && !merge && !runs.empty(); ++q) {
                if (parts[q].Length <= part.Length + longer) continue;
                for (const TOccurrence& y : parts[q].Found)
                    merge = merge || (within(runs.back(), y) && within(x, y));
            }
            if (merge)
                runs.back().End = std::max(runs.back().End, x.End);
            else
                runs.push_back(x);
        }
        part.Runs = runs.size() >= 2 ? runs : part.Found;
        // Intros and endings often loop a phrase: what repeats there counts half.
        for (const TOccurrence& x : part.Runs)
            part.Count += weight(x);
    }
    // A part heard only within a longer part's occurrences (but for one at the song's edge) is a
    // phrase of that part: the longer one is the section.
    for (TPart& part : parts)
        for (const TPart& q : parts) {
            if (q.Length <= part.Length + longer || q.Count < 1.5) continue;
            double outside = 0;
            for (const TOccurrence& x : part.Runs) {
                bool in = false;
                for (const TOccurrence& y : q.Found)
                    in = in || within(x, y);
                if (!in) outside += weight(x);
            }
            if (outside <= 0.5) part.Phrase = true;
        }
    return parts;
}

// The part repeated most (twice at least) that may be a chorus; between equals the louder; between
// equally loud ones, of the same stretch the one that starts first (a chorus rather than its second
// half), else the later (a chorus comes after its verse). Null when none repeats.
const TPart* ChoosePart(const std::vector<TPart>& parts) {
    const TPart* best = nullptr;
    for (const TPart& c : parts) {
        if (c.Phrase || c.Count < 1.5 || c.Length < kMinSectionSeconds || c.Length > kMaxSectionSeconds)
            continue;
        bool better = !best || c.Count > best->Count + 0.25;
        if (best && std::abs(c.Count - best->Count) <= 0.25) {
            const TOccurrence &x = c.Runs[0], &y = best->Runs[0];
            const bool overlap = x.Begin < y.End && y.Begin < x.End;
            if (c.Level > best->Level + 1.0)
                better = true;
            else if (std::abs(c.Level - best->Level) <= 1.0)
                better = overlap ? x.Begin < y.Begin : x.Begin > y.Begin;
        }
        if (better) best = &c;
    }
    return best;
}

// The loudness of the song over time, from the features' quarter-second frames.
class TLevels {
public:
    explicit TLevels(const std::vector<float>& loudness) : loudness_(loudness) {}

    // How much louder the music gets at offset seconds from each of begins, over span seconds before
    // and after, in dB on average (where there is at least half a span on both sides).
    double Rise(const std::vector<double>& begins, double offset, double span) const {
        double sum = 0;
        int n = 0;
        for (double b : begins) {
            double before = 0, after = 0;
            const double l0 = Mean(b + offset - span, b + offset, before);
            const double l1 = Mean(b + offset, b + offset + span, after);
            if (before < span / 2 || after < span / 2) continue;
            sum += l1 - l0;
            ++n;
        }
        return n > 0 ? sum / n : 0.0;
    }
    // The offset in [from, to] where the music gets loudest, and by how much.
    std::pair<double, double> Step(const std::vector<double>& begins, double from, double to,
                                   double span) const {
        double most = 0, at = 0;
        for (double offset = from; offset <= to + 1e-9; offset += TChorusFeatures::kFrameSeconds) {
            const double r = Rise(begins, offset, span);
            if (r > most) {
                most = r;
                at = offset;
            }
        }
        return {at, most};
    }

private:
    double Mean(double from, double to, double& seconds) const {
        const int n = static_cast<int>(loudness_.size());
        const int f = std::max(0, static_cast<int>(std::lround(from / TChorusFeatures::kFrameSeconds)));
        const int t = std::min(n, static_cast<int>(std::lround(to / TChorusFeatures::kFrameSeconds)));
        double sum = 0;
        for (int i = f; i < t; ++i)
            sum += loudness_[i];
        seconds = std::max(0, t - f) * TChorusFeatures::kFrameSeconds;
        return t > f ? sum / (t - f) : 0.0;
    }

    const std::vector<float>& loudness_;
};

// Where, at most 3 s after b (seconds), a phrase of the section begins to repeat within it: that many
// coarse frames after b, with its period in lag; -1 when none does.
int LoopStart(const TAnalysis& a, double b, double length, int& lag) {
    const int from = a.Of(b);
    const int maxLag = a.Of(std::min(24.0, length));
    for (int t0 = from + 1; t0 <= from + a.Of(3.0); ++t0)
        for (int l = a.Of(kMinLagSeconds); l <= maxLag; ++l) {
            if (t0 < 1 || t0 + 2 * l > a.Frames || a.Alike(t0 - 1, t0 - 1 + l, 0) >= kAgree) continue;
            int low = 0;
            for (int t = t0; t < t0 + l && low <= 1; ++t)
                low += a.Alike(t, t + l, 0) < kRepeat;
            if (low <= 1) {
                lag = l;
                return t0 - from;
            }
        }
    return -1;
}

// To a fraction of a quarter second: where, near b (seconds), the music from b begins to agree with
// that from partner, in whatever key fits best. Negative when it does not.
double FineStart(const TAnalysis& a, double b, double partner) {
    const double fs = TChorusFeatures::kFrameSeconds;
    const int fb = static_cast<int>(std::lround(b / fs)), fp = static_cast<int>(std::lround(partner / fs));
    double bestMean = -1;
    int lag = 0, key = 0;
    for (int k = 0; k < 12; ++k)
        for (int l = fp - fb - 2; l <= fp - fb + 2; ++l) {
            double sum = 0;
            for (int i = fb + 2; i < fb + 18; ++i)
                sum += a.FineAlike(i, i + l, k);
            if (sum / 16 > bestMean) {
                bestMean = sum / 16;
                lag = l;
                key = k;
            }
        }
    auto agreement = [&](int i) { return a.FineAlike(i, i + lag, key); };
    for (int f = fb - 6; f <= fb + 4; ++f) {
        bool agree = true;
        for (int i = f; i < f + 4 && agree; ++i)
            agree = agreement(i) >= 0.75f;
        if (!agree) continue;
        // Each frame hears 0.75 s around its middle: the boundary is where the agreement passes
        // halfway from before to after, between two frames' middles.
        double before = 0, after = 0;
        for (int i = 0; i < 4; ++i) {
            before += agreement(f - 6 + i) / 4.0;
            after += agreement(f + i) / 4.0;
        }
        const double half = (before + after) / 2;
        for (int i = f; i > f - 6; --i) {
            const double lo = agreement(i - 1), hi = agreement(i);
            if (lo < half && hi >= half) return (i - 0.5) * fs + fs * (half - lo) / std::max(1e-6, hi - lo);
        }
        return (f + 0.5) * fs;
    }
    return -1.0;
}

// Where the chosen part's section starts, in seconds: at its first occurrence with room for the
// whole ring (the first when none has).
double SectionStart(const TAnalysis& a, const TChorusFeatures& features, const TPart& part, int lengthMs,
                    int songMs) {
    std::vector<double> begins;
    for (const TOccurrence& o : part.Runs)
        begins.push_back(o.Begin * a.Seconds);
    const TLevels levels(features.Loudness);
    // A part holding two sections (a verse and its chorus, repeated together): the chorus is the
    // louder second one, where the level steps up alike in every occurrence.
    if (part.Length >= 2 * kMinSectionSeconds) {
        const auto [at, rise] =
            levels.Step(begins, kMinSectionSeconds, part.Length - kMinSectionSeconds, 4.0);
        if (rise >= 1.5 * kLevelStepDb)
            for (double& b : begins)
                b += at;
    }
    // The repeats may begin to agree a bar or two before the section does (the same chord leads
    // into every chorus): the section starts where the level steps up, or else where a phrase of it
    // begins to repeat, at the same place in two occurrences.
    const auto [stepAt, step] = levels.Step(begins, -0.75, 3.0, 2.0);
    const bool stepped = step >= kLevelStepDb;
    double shift = stepped ? stepAt : 0.0, loopLag = 0;
    if (!stepped) {
        std::vector<int> loops, lags;
        for (double b : begins) {
            int lag = 0;
            loops.push_back(LoopStart(a, b, part.Length, lag));
            lags.push_back(lag);
        }
        for (size_t i = 0; i < loops.size() && loopLag == 0; ++i)
            for (size_t j = i + 1; j < loops.size(); ++j)
                if (loops[i] > 0 && std::abs(loops[i] - loops[j]) <= 1) {
                    shift = loops[i] * a.Seconds;
                    loopLag = lags[i] * a.Seconds;
                    break;
                }
    }
    for (double& b : begins)
        b += shift;
    size_t chosen = 0;
    for (size_t i = 0; i < begins.size(); ++i)
        if (begins[i] * 1000.0 <= songMs - lengthMs) {
            chosen = i;
            break;
        }
    const double b = begins[chosen];
    if (stepped) return b;
    // Finer: where the agreement with the phrase's repeat, or with the other occurrences, begins
    // (the latest of them: a chord before the section may agree with some).
    double latest = -1;
    if (loopLag > 0)
        latest = FineStart(a, b, b + loopLag);
    else
        for (size_t j = 0; j < begins.size(); ++j)
            if (j != chosen) latest = std::max(latest, FineStart(a, b, begins[j]));
    return latest >= 0 ? std::clamp(latest, b - 1.5, b + 1.5) : b;
}

// The start of the loudest stretch of lengthMs, in seconds.
double LoudestStretch(const TChorusFeatures& features, int lengthMs) {
    const int frames = features.Frames();
    const int length = std::max(1, static_cast<int>(lengthMs / (TChorusFeatures::kFrameSeconds * 1000.0)));
    int start = 0;
    double window = 0, best = -1e30;
    for (int t = 0; t < frames; ++t) {
        window += features.Loudness[t];
        if (t >= length) window -= features.Loudness[t - length];
        if (t + 1 >= length && window > best) {
            best = window;
            start = t + 1 - length;
        }
    }
    return start * TChorusFeatures::kFrameSeconds;
}

// The note a section starting near at (seconds) starts on: the nearest onset within reach;
// failing one, the strongest within reachStrong; at itself when there is none.
double OnOnset(const std::vector<TOnset>& onsets, double at, double reach, double reachStrong) {
    double on = at, nearest = reach, strongest = 0;
    for (const TOnset& o : onsets)
        if (std::abs(o.Seconds - at) < nearest) {
            nearest = std::abs(o.Seconds - at);
            on = o.Seconds;
        }
    if (nearest < reach) return on;
    for (const TOnset& o : onsets)
        if (std::abs(o.Seconds - at) <= reachStrong && o.Strength > strongest) {
            strongest = o.Strength;
            on = o.Seconds;
        }
    return on;
}

} // namespace

TChorusSuggestion FindChorus(const TChorusFeatures& features, int lengthMs, int songMs) {
    TChorusSuggestion result;
    if (lengthMs <= 0 || songMs <= 0) return result;
    if (songMs <= lengthMs || features.Frames() < 16) {
        result.StartMs = 0;
        result.EndMs = songMs;
        return result;
    }
    const TAnalysis a(features);
    const std::vector<TPart> parts = FindParts(a, FindStripes(a), songMs / 1000.0);
    const TPart* best = ChoosePart(parts);
    const std::vector<TOnset> onsets = features.Onsets.Onsets();
    double start = 0;
    if (best) {
        result.Repeated = true;
        start = OnOnset(onsets, SectionStart(a, features, *best, lengthMs, songMs), 0.35, 0.6);
    } else {
        // Nothing repeats: the loudest stretch of the ring's length, from a note.
        start = OnOnset(onsets, LoudestStretch(features, lengthMs), 0.3, 0.0);
    }
    const int64_t ms = std::min<int64_t>(std::llround(start * 1000.0), std::max(0, songMs - lengthMs));
    result.StartMs = static_cast<int>(ms);
    result.EndMs = static_cast<int>(std::min<int64_t>(ms + lengthMs, songMs));
    return result;
}
