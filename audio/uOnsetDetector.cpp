#include "audio/uOnsetDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr double kFrameSeconds = 0.046;
constexpr double kFineSeconds = 0.0116;
constexpr int kAhead = 2;            // frames after a peak that must be lower
constexpr int kBehind = 3;           // frames before a peak that must be lower
constexpr int kAverage = 16;         // frames the local mean covers before the peak
constexpr int kMinGap = 2;           // frames between onsets (about 46 ms)
constexpr float kCompress = 3000.0f; // magnitudes this far below full scale still count as sound
constexpr float kMeanShare = 1.25f;  // a peak stands this far above the flux around it
constexpr float kLevelShare = 0.12f; // and at least this share of the recent loudest peak
constexpr double kLowestBandHz = 60.0;

int PowerOfTwoNear(double n) {
    return 1 << std::clamp(static_cast<int>(std::lround(std::log2(std::max(4.0, n)))), 2, 16);
}

// ln(1 + x) for x >= 0 to about 1e-3, a few times faster than the library's: one per band and frame.
float Log1p(float x) {
    const float y = 1.0f + x;
    int32_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    const int exponent = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000; // the mantissa as 1 .. 2
    float m;
    std::memcpy(&m, &bits, sizeof m);
    // log2(m) on [1, 2): a fit of degree four.
    const float t = m - 1.0f;
    const float log2m =
        t * (1.4425449f + t * (-0.7181451f + t * (0.4575485f + t * (-0.2779042f + t * 0.0959207f))));
    return (static_cast<float>(exponent) + log2m) * 0.69314718f;
}

std::vector<float> Hann(int n) {
    std::vector<float> w(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        w[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * (i + 0.5) / n));
    return w;
}

} // namespace

TOnsetDetector::TOnsetDetector(const TOnsetDetector& other) {
    *this = other;
}

TOnsetDetector& TOnsetDetector::operator=(const TOnsetDetector& other) {
    if (this == &other) return *this;
    Found found;
    {
        std::lock_guard lock(other.mutex_);
        found = other.found_;
    }
    rate_ = other.rate_;
    size_ = other.size_;
    hop_ = other.hop_;
    fineSize_ = other.fineSize_;
    fineHop_ = other.fineHop_;
    fft_ = other.fft_;
    fineFft_ = other.fineFft_;
    window_ = other.window_;
    fineWindow_ = other.fineWindow_;
    band_ = other.band_;
    fineBand_ = other.fineBand_;
    std::copy(std::begin(other.rises_), std::end(other.rises_), std::begin(rises_));
    block_ = other.block_;
    power_ = other.power_;
    bandPower_ = other.bandPower_;
    last_ = other.last_;
    flux_ = other.flux_;
    samples_ = other.samples_;
    base_ = other.base_;
    received_ = other.received_;
    frames_ = other.frames_;
    decided_ = other.decided_;
    lastOnset_ = other.lastOnset_;
    level_ = other.level_;
    std::lock_guard lock(mutex_);
    found_ = std::move(found);
    return *this;
}

void TOnsetDetector::Start(double sampleRate) {
    *this = TOnsetDetector();
    if (!(sampleRate > 0)) return;
    rate_ = sampleRate;
    size_ = PowerOfTwoNear(sampleRate * kFrameSeconds);
    hop_ = size_ / 2;
    fineSize_ = PowerOfTwoNear(sampleRate * kFineSeconds);
    fineHop_ = std::max(1, fineSize_ / 4);
    fft_ = TRealFft(size_);
    fineFft_ = TRealFft(fineSize_);
    window_ = Hann(size_);
    fineWindow_ = Hann(fineSize_);
    block_.resize(static_cast<size_t>(size_));
    power_.resize(static_cast<size_t>(size_ / 2 + 1));
    // Bands a sixth of an octave wide from 60 Hz up, at least a bin each; below 60 Hz, one band.
    band_.assign(static_cast<size_t>(size_ / 2 + 1), 0);
    int band = 0;
    double edge = kLowestBandHz;
    for (int k = 1; k <= size_ / 2; ++k) {
        const double hz = k * sampleRate / size_;
        if (hz >= edge) {
            ++band;
            while (edge <= hz)
                edge *= std::pow(2.0, 1.0 / 6.0);
        }
        band_[static_cast<size_t>(k)] = band;
    }
    bandPower_.assign(static_cast<size_t>(band + 1), 0.0f);
    last_.assign(static_cast<size_t>(band + 1), 0.0f);
    for (auto& r : rises_)
        r.assign(static_cast<size_t>(band + 1), 0.0f);
    fineBand_.assign(static_cast<size_t>(fineSize_ / 2 + 1), 0);
    for (int k = 1; k <= fineSize_ / 2; ++k) {
        const double hz = k * sampleRate / fineSize_;
        const int coarse = std::min(size_ / 2, static_cast<int>(std::lround(hz * size_ / sampleRate)));
        fineBand_[static_cast<size_t>(k)] = band_[static_cast<size_t>(coarse)];
    }
}

float TOnsetDetector::At(int64_t sample) const {
    const int64_t i = sample - base_;
    return i >= 0 && i < static_cast<int64_t>(samples_.size()) ? samples_[static_cast<size_t>(i)] : 0.0f;
}

void TOnsetDetector::Add(const float* samples, int count) {
    if (rate_ <= 0 || count <= 0) return;
    samples_.insert(samples_.end(), samples, samples + count);
    received_ += count;
    // Frame n is centred on sample n * hop.
    while (static_cast<int64_t>(frames_) * hop_ + size_ / 2 <= received_)
        Frame();
    // Keep what the finer look at the undecided frames may still need.
    const int64_t keep = static_cast<int64_t>(decided_) * hop_ - 2 * size_;
    if (keep - base_ > 4 * static_cast<int64_t>(size_)) {
        samples_.erase(samples_.begin(), samples_.begin() + (keep - base_));
        base_ = keep;
    }
}

void TOnsetDetector::Frame() {
    const int64_t from = static_cast<int64_t>(frames_) * hop_ - size_ / 2;
    if (from >= base_ && from + size_ <= base_ + static_cast<int64_t>(samples_.size())) {
        const float* in = samples_.data() + (from - base_);
        for (int i = 0; i < size_; ++i)
            block_[static_cast<size_t>(i)] = in[i] * window_[static_cast<size_t>(i)];
    } else {
        for (int i = 0; i < size_; ++i)
            block_[static_cast<size_t>(i)] = At(from + i) * window_[static_cast<size_t>(i)];
    }
    fft_.Power(block_.data(), power_.data());
    // Per band of a third of an octave or so, its magnitude relative to a full-scale sine's peak,
    // compressed: a quiet note's appearance counts nearly as much as a loud one's.
    std::fill(bandPower_.begin(), bandPower_.end(), 0.0f);
    for (size_t k = 1; k < power_.size(); ++k)
        bandPower_[static_cast<size_t>(band_[k])] += power_[k];
    const float scale = 4.0f / static_cast<float>(size_);
    std::vector<float>& rise = rises_[static_cast<size_t>(frames_ % kKeep)];
    float flux = 0;
    for (size_t b = 0; b < bandPower_.size(); ++b) {
        const float v = Log1p(kCompress * scale * std::sqrt(bandPower_[b]));
        rise[b] = std::max(0.0f, v - last_[b]);
        flux += rise[b];
        last_[b] = v;
    }
    flux_.push_back(frames_ == 0 ? 0.0f : flux / static_cast<float>(bandPower_.size()));
    ++frames_;
    while (decided_ + kAhead < frames_)
        Decide(decided_++);
    std::lock_guard lock(mutex_);
    found_.Decided = std::max(0.0, (static_cast<double>(decided_) * hop_ - size_ / 2.0) / rate_);
}

void TOnsetDetector::Decide(int c) {
    const float f = flux_[static_cast<size_t>(c)];
    level_ = std::max(f, level_ * 0.995f); // falls by half in about 3 s
    for (int i = std::max(0, c - kBehind); i < c; ++i)
        if (flux_[static_cast<size_t>(i)] >= f) return;
    for (int i = c + 1; i <= std::min(frames_ - 1, c + kAhead); ++i)
        if (flux_[static_cast<size_t>(i)] > f) return;
    double mean = 0;
    int n = 0;
    for (int i = std::max(0, c - kAverage); i <= std::min(frames_ - 1, c + kAhead); ++i, ++n)
        mean += flux_[static_cast<size_t>(i)];
    mean /= std::max(1, n);
    if (f < kMeanShare * mean + kLevelShare * level_ || f < 0.002f) return;
    if (c - lastOnset_ < kMinGap) return;
    lastOnset_ = c;
    const TOnset onset{Refine(c), f};
    std::lock_guard lock(mutex_);
    found_.Onsets.push_back(onset);
}

double TOnsetDetector::Refine(int c) {
    // The bands that gained most at this frame hold the new note. Over the span the two coarse
    // frames differ in, their energy in finer frames rises from before the note to its peak; the
    // onset is where a finer window's middle has it a third of the way up (a click there is half in
    // the window, a note's attack has begun), and other notes ringing on or beating elsewhere do not
    // move it.
    const std::vector<float>& rise = rises_[static_cast<size_t>(c % kKeep)];
    // (Of the bands the finer transform sees: its bins are wider than the lowest bands.)
    float top = 0;
    for (size_t k = 1; k < fineBand_.size(); ++k)
        top = std::max(top, rise[static_cast<size_t>(fineBand_[k])]);
    const int64_t centre = static_cast<int64_t>(c) * hop_;
    const int span = fineSize_ / fineHop_; // finer frames per finer window
    const int64_t from = centre - size_ / 2 - hop_ / 2 - static_cast<int64_t>(span) * fineHop_;
    const int64_t to = centre + size_ / 2;
    const int half = fineSize_ / 2;
    std::vector<float> block(static_cast<size_t>(fineSize_)), power(static_cast<size_t>(half + 1));
    std::vector<double> energy;
    for (int64_t at = from; at <= to; at += fineHop_) {
        const int64_t start = at - half;
        for (int i = 0; i < fineSize_; ++i)
            block[static_cast<size_t>(i)] = At(start + i) * fineWindow_[static_cast<size_t>(i)];
        fineFft_.Power(block.data(), power.data());
        double e = 0;
        for (int k = 1; k <= half; ++k)
            if (rise[static_cast<size_t>(fineBand_[static_cast<size_t>(k)])] >= 0.5f * top)
                e += power[static_cast<size_t>(k)];
        energy.push_back(e);
    }
    // Where those bands first rise nearly as steeply over a window's length as they do at most (a
    // louder note ringing on in them before is no rise, and the new note beating with one ringing on
    // rises again later); then a third of the way from just before that rise to just after it.
    const int n = static_cast<int>(energy.size());
    double most = 0;
    for (int j = span; j < n; ++j)
        most = std::max(most, energy[j] - energy[j - span]);
    int steepest = span;
    for (int j = span; j < n; ++j)
        if (energy[j] - energy[j - span] >= 0.5 * most) {
            // The top of this rise.
            steepest = j;
            while (steepest + 1 < n && energy[steepest + 1] - energy[steepest + 1 - span] >
                                           energy[steepest] - energy[steepest - span])
                ++steepest;
            break;
        }
    const double low = *std::min_element(energy.begin() + (steepest - span), energy.begin() + steepest + 1);
    const double high =
        *std::max_element(energy.begin() + (steepest - span), energy.begin() + std::min(n, steepest + span));
    const double third = low + 0.3 * (high - low);
    double at = static_cast<double>(from + static_cast<int64_t>(steepest) * fineHop_);
    for (int j = steepest; j > steepest - span; --j)
        if (energy[j - 1] < third && energy[j] >= third) {
            const double step = (third - energy[j - 1]) / std::max(1e-30, energy[j] - energy[j - 1]);
            at = static_cast<double>(from) + (j - 1 + step) * fineHop_;
            break;
        }
    return std::max(0.0, at / rate_);
}

void TOnsetDetector::Finish() {
    if (rate_ > 0) {
        // Frames reaching past the end would hear it as a click: the last peaks are decided with
        // the frames there are.
        while (decided_ < frames_)
            Decide(decided_++);
    }
    std::lock_guard lock(mutex_);
    found_.Decided = rate_ > 0 ? static_cast<double>(received_) / rate_ : 0.0;
    found_.Finished = true;
}

std::vector<TOnsetDetector::TOnset> TOnsetDetector::Onsets() const {
    std::lock_guard lock(mutex_);
    return found_.Onsets;
}

double TOnsetDetector::DecidedSeconds() const {
    std::lock_guard lock(mutex_);
    return found_.Decided;
}

std::optional<int> TOnsetDetector::NearestMs(int ms, int withinMs) const {
    std::lock_guard lock(mutex_);
    const double t = ms / 1000.0, within = withinMs / 1000.0;
    if (!found_.Finished && found_.Decided < t + within) return std::nullopt;
    const auto& onsets = found_.Onsets;
    auto it = std::lower_bound(onsets.begin(), onsets.end(), t,
                               [](const TOnset& o, double s) { return o.Seconds < s; });
    std::optional<int> best;
    double bestDistance = within + 1e-9;
    for (auto i : {it, it == onsets.begin() ? it : it - 1}) {
        if (i == onsets.end()) continue;
        const double d = std::abs(i->Seconds - t);
        if (d <= bestDistance) {
            bestDistance = d;
            best = static_cast<int>(std::lround(i->Seconds * 1000.0));
        }
    }
    return best;
}
