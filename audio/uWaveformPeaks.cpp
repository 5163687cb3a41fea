/*
 * Builds a song's min/max overview while one thread decodes it. Start sizes the levels from the
 * expected length. Add folds each frame's extremes over all channels into the open finest column
 * and the open detail column, closing each when its frame count is reached. Each closed finest
 * column also updates one column on every coarser level (covering 4, 16 and 64 finest), so all
 * levels fill together from the left. Finish closes partial columns and trims the levels to what
 * was decoded. Readers take the mutex and see only closed columns until the overview is finished.
 */
#include "audio/uWaveformPeaks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// With no known length a column covers 10 ms, e.g. 441 frames at 44100 Hz.
constexpr int kColumnsPerSecondUnknown = 100;

} // namespace

void TWaveformPeaks::Start(int sampleRate, int channels, int bitsPerSample, double durationSeconds) {
    std::lock_guard lock(mutex_);
    for (auto& level : levels_)
        level.clear();
    detail_.clear();
    detail_.shrink_to_fit();
    detailFrames_ = 0;
    filled_ = 0;
    finished_ = false;
    framesTotal_ = 0;
    sampleRate_ = 0;
    inColumn_ = 0;
    inDetail_ = 0;
    framesIn_ = 0;
    current_ = {1.0f, -1.0f};
    currentDetail_ = {1.0f, -1.0f};
    // Any other width, or no rate or channels, leaves channels_ at 0, and Add then ignores all
    // input.
    const bool width =
        bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
    if (sampleRate <= 0 || channels <= 0 || !width) {
        channels_ = 0;
        columns_ = 0;
        frames_.Reset(0);
        return;
    }
    channels_ = channels;
    bits_ = bitsPerSample;
    sampleRate_ = sampleRate;
    frames_.Reset(bitsPerSample / 8 * channels);
    const double frames = durationSeconds * sampleRate;
    // Written as a negated comparison so a NaN duration also counts as unknown.
    growing_ = !(frames >= 1.0);
    if (growing_) {
        framesPerColumn_ = std::max(1, sampleRate / kColumnsPerSecondUnknown);
        columns_ = 0;
    } else {
        // Short songs get fewer columns than the finest level: never less than one frame each.
        columns_ = static_cast<int>(std::min<double>(kFinestColumns, std::ceil(frames)));
        // Frames per column is rounded up, so the column count is computed again and can fall
        // short of kFinestColumns. With 10,000,000 frames, 16384 columns give 611 frames each, and
        // then 16367 columns are enough.
        framesPerColumn_ = static_cast<int64_t>(std::ceil(frames / columns_));
        columns_ = static_cast<int>((static_cast<int64_t>(std::ceil(frames)) + framesPerColumn_ - 1) /
                                    framesPerColumn_);
    }
    int size = columns_;
    for (auto& level : levels_) {
        level.assign(static_cast<size_t>(size), TColumn{});
        // Each coarser level rounds up a quarter: 16367, 4092, 1023, 256.
        size = (size + 3) / 4;
    }
    // ceil(rate / 200): 221 frames at 44100 Hz.
    const int64_t fine = (sampleRate + kDetailColumnsPerSecond - 1) / kDetailColumnsPerSecond;
    detailFrames_ =
        growing_ ? fine
                 : std::max<int64_t>(fine, static_cast<int64_t>(std::ceil(frames / kMaxDetailColumns)));
    // A 60 s song at 44100 Hz has finest columns of 162 frames, finer than 221, so it gets no
    // detail level. A 3-minute song has 485, so it keeps one.
    if (detailFrames_ >= framesPerColumn_) {
        detailFrames_ = 0;
    } else if (!growing_) {
        detail_.reserve(
            static_cast<size_t>(std::min<double>(kMaxDetailColumns, std::ceil(frames / detailFrames_))));
    }
}

void TWaveformPeaks::CloseColumn() {
    // An unknown length adds one column and resizes every level before the column is written.
    if (growing_ && filled_ >= columns_) {
        ++columns_;
        int size = columns_;
        for (auto& level : levels_) {
            level.resize(static_cast<size_t>(size));
            size = (size + 3) / 4;
        }
    }
    if (filled_ < columns_) {
        int index = filled_;
        // index /= 4 at each level picks the coarse column this finest column falls in.
        for (int l = 0; l < kLevels; ++l, index /= 4) {
            TColumn& c = levels_[l][static_cast<size_t>(index)];
            // A coarse column's first part replaces what the column held before.
            const bool first = l == 0 || filled_ % (1 << (2 * l)) == 0;
            if (first) {
                c = current_;
            } else {
                c.Min = std::min(c.Min, current_.Min);
                c.Max = std::max(c.Max, current_.Max);
            }
        }
        ++filled_;
    } else if (!levels_[0].empty()) {
        // A song longer than its stated length: the surplus goes into the last column.
        for (auto& level : levels_) {
            TColumn& c = level.back();
            c.Min = std::min(c.Min, current_.Min);
            c.Max = std::max(c.Max, current_.Max);
        }
    }
    // Min > Max marks the next column as holding nothing yet.
    current_ = {1.0f, -1.0f};
    inColumn_ = 0;
}

void TWaveformPeaks::CloseDetail() {
    // Scales a peak from -1 .. 1 to 16 bits, clamping values outside that range.
    const auto q = [](float v, bool up) {
        const double scaled = std::clamp(static_cast<double>(v), -1.0, 1.0) * 32767.0;
        // Rounded outwards: a peak is never drawn lower than it was.
        return static_cast<int16_t>(up ? std::ceil(scaled) : std::floor(scaled));
    };
    detail_.push_back({q(currentDetail_.Min, false), q(currentDetail_.Max, true)});
    // The count reaches exactly 1 << 20, which is even, so the pairs merge without a leftover;
    // later columns cover doubled detailFrames_.
    if (static_cast<int>(detail_.size()) >= kMaxDetailColumns) {
        // Longer than the bound allows: every two columns become one, twice as wide.
        const size_t half = detail_.size() / 2;
        for (size_t i = 0; i < half; ++i)
            detail_[i] = {std::min(detail_[2 * i].Min, detail_[2 * i + 1].Min),
                          std::max(detail_[2 * i].Max, detail_[2 * i + 1].Max)};
        detail_.resize(half);
        detailFrames_ *= 2;
    }
    currentDetail_ = {1.0f, -1.0f};
    inDetail_ = 0;
}

void TWaveformPeaks::Fold(float lo, float hi, int64_t frames) {
    current_.Min = std::min(current_.Min, lo);
    current_.Max = std::max(current_.Max, hi);
    inColumn_ += frames;
    if (detailFrames_ > 0) {
        currentDetail_.Min = std::min(currentDetail_.Min, lo);
        currentDetail_.Max = std::max(currentDetail_.Max, hi);
        inDetail_ += frames;
    }
    framesIn_ += frames;
}

// Frames until the nearer edge of the two open columns, so one run never crosses an edge.
int64_t TWaveformPeaks::FramesToEdge() const {
    const int64_t toColumn = framesPerColumn_ - inColumn_;
    return detailFrames_ > 0 ? std::min(toColumn, detailFrames_ - inDetail_) : toColumn;
}

void TWaveformPeaks::Add(const void* pcm, int bytes) {
    if (channels_ <= 0) return;
    // The peaks since the last column edge (of either level) are gathered in locals: kept in the
    // members, every sample would wait for the last one's store (the compiler must assume the PCM
    // bytes alias them). Columns close under the lock.
    const int channels = channels_, bits = bits_, width = bits_ / 8;
    float lo = 1.0f, hi = -1.0f;
    int64_t run = 0;
    int64_t left = FramesToEdge();
    frames_.Feed(pcm, bytes, [&](const uint8_t* frame) {
        for (int c = 0; c < channels; ++c) {
            const float v = SampleToFloat(frame + c * width, bits);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        ++run;
        // The run now ends exactly on an edge: it is folded, and the one or two columns that are
        // full close, both when the edges coincide.
        if (--left == 0) {
            std::lock_guard lock(mutex_);
            Fold(lo, hi, run);
            if (inColumn_ >= framesPerColumn_) CloseColumn();
            if (detailFrames_ > 0 && inDetail_ >= detailFrames_) CloseDetail();
            lo = 1.0f;
            hi = -1.0f;
            run = 0;
            left = FramesToEdge();
        }
    });
    // A run short of an edge is folded without closing anything; the next Add or Finish carries on
    // from it.
    if (run > 0) Fold(lo, hi, run);
}

void TWaveformPeaks::Finish() {
    std::lock_guard lock(mutex_);
    // The last partial columns are kept although they hold fewer frames than the rest.
    if (inColumn_ > 0) CloseColumn();
    if (detailFrames_ > 0 && inDetail_ > 0) CloseDetail();
    // Detail uses this to stop at the song's real last frame rather than at the end of the last
    // column.
    framesTotal_ = framesIn_;
    if (!growing_ && filled_ < columns_) {
        // The song ended before its stated length: the overview covers what there was.
        columns_ = filled_;
        int size = columns_;
        for (auto& level : levels_) {
            level.resize(static_cast<size_t>(size));
            size = (size + 3) / 4;
        }
    }
    finished_ = true;
}

double TWaveformPeaks::Filled() const {
    std::lock_guard lock(mutex_);
    if (finished_) return 1.0;
    return columns_ > 0 ? static_cast<double>(filled_) / columns_ : 0.0;
}

bool TWaveformPeaks::Finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

int TWaveformPeaks::LevelSize(int level) const {
    std::lock_guard lock(mutex_);
    return level >= 0 && level < kLevels ? static_cast<int>(levels_[level].size()) : 0;
}

int TWaveformPeaks::Columns(int width, std::vector<TColumn>& out) const {
    out.assign(static_cast<size_t>(std::max(0, width)), TColumn{});
    std::lock_guard lock(mutex_);
    if (width <= 0 || columns_ <= 0) return 0;
    // The coarsest level that still has a column for every output column.
    int level = 0;
    while (level + 1 < kLevels && static_cast<int>(levels_[level + 1].size()) >= width)
        ++level;
    const std::vector<TColumn>& source = levels_[level];
    const int n = static_cast<int>(source.size());
    const int scale = 1 << (2 * level);
    // A coarse column is complete only once all 4^level of its finest parts are in: at level 1,
    // filled_ 9 gives 2.
    const int complete = level == 0 ? filled_ : filled_ / scale; // coarse columns wholly computed
    int done = 0;
    for (int x = 0; x < width; ++x) {
        // Spreads the n source columns over width; to is at least from + 1, so each output column
        // reads one source column or more.
        const int from = static_cast<int>(static_cast<int64_t>(x) * n / width);
        const int to = std::max(from + 1, static_cast<int>(static_cast<int64_t>(x + 1) * n / width));
        // Stops at the first output column not fully computed, so the answer counts a prefix from
        // the left.
        if (to > complete && !finished_) break;
        TColumn c{1.0f, -1.0f};
        for (int i = from; i < std::min(to, n); ++i) {
            c.Min = std::min(c.Min, source[static_cast<size_t>(i)].Min);
            c.Max = std::max(c.Max, source[static_cast<size_t>(i)].Max);
        }
        // A range holding nothing is returned as a zero column, not as Min > Max.
        if (c.Min > c.Max) c = {};
        out[static_cast<size_t>(x)] = c;
        done = x + 1;
    }
    return done;
}

int64_t TWaveformPeaks::DetailFramesPerColumn() const {
    std::lock_guard lock(mutex_);
    return detailFrames_;
}

int TWaveformPeaks::DetailSize() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(detail_.size());
}

int64_t TWaveformPeaks::FramesPerColumn() const {
    std::lock_guard lock(mutex_);
    return framesPerColumn_;
}

size_t TWaveformPeaks::MemoryBytes() const {
    std::lock_guard lock(mutex_);
    // Capacity, not size: the reserve in Start and the halving in CloseDetail keep memory that
    // size would not count.
    size_t bytes = detail_.capacity() * sizeof(TDetailColumn);
    for (const auto& level : levels_)
        bytes += level.capacity() * sizeof(TColumn);
    return bytes;
}

int TWaveformPeaks::Detail(double fromSeconds, double toSeconds, int width, std::vector<TColumn>& out) const {
    out.assign(static_cast<size_t>(std::max(0, width)), TColumn{1.0f, -1.0f});
    std::lock_guard lock(mutex_);
    if (width <= 0 || sampleRate_ <= 0 || !(toSeconds > fromSeconds)) return 0;
    const bool detail = detailFrames_ > 0;
    const int64_t perColumn = detail ? detailFrames_ : framesPerColumn_;
    const int64_t n =
        detail ? static_cast<int64_t>(detail_.size()) : std::min<int64_t>(filled_, levels_[0].size());
    if (n <= 0 || perColumn <= 0) return 0;
    // Where the peaks end: the song's last frame once it is all decoded, else the last closed column.
    const double end =
        finished_ ? std::min<double>(static_cast<double>(framesTotal_), static_cast<double>(n * perColumn))
                  : static_cast<double>(n * perColumn);
    const double from = fromSeconds * sampleRate_;
    const double step = (toSeconds - fromSeconds) * sampleRate_ / width;
    int known = 0;
    for (int x = 0; x < width; ++x) {
        const double a = std::max(0.0, from + x * step);
        const double b = std::min(end, from + (x + 1) * step);
        if (!(b > a)) continue;
        // The stored columns under frames [a, b): with 221 frames each, a = 300 and b = 700 give
        // columns 1 .. 3, frames 221 .. 884.
        const int64_t c0 = static_cast<int64_t>(std::floor(a / perColumn));
        const int64_t c1 = std::min<int64_t>(n - 1, static_cast<int64_t>(std::ceil(b / perColumn)) - 1);
        TColumn c{1.0f, -1.0f};
        for (int64_t i = c0; i <= c1; ++i) {
            float lo, hi;
            if (detail) {
                lo = detail_[static_cast<size_t>(i)].Min / 32767.0f;
                hi = detail_[static_cast<size_t>(i)].Max / 32767.0f;
            } else {
                lo = levels_[0][static_cast<size_t>(i)].Min;
                hi = levels_[0][static_cast<size_t>(i)].Max;
            }
            c.Min = std::min(c.Min, lo);
            c.Max = std::max(c.Max, hi);
        }
        // An output column with no stored column under it keeps Min > Max and is not counted.
        if (c.Min > c.Max) continue;
        out[static_cast<size_t>(x)] = c;
        ++known;
    }
    return known;
}
