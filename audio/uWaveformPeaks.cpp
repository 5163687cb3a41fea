#include "audio/uWaveformPeaks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kColumnsPerSecondUnknown = 100;

} // namespace

void TWaveformPeaks::Start(int sampleRate, int channels, int bitsPerSample, double durationSeconds) {
    std::lock_guard lock(mutex_);
    for (auto& level : levels_)
        level.clear();
    filled_ = 0;
    finished_ = false;
    inColumn_ = 0;
    current_ = {1.0f, -1.0f};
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
    frames_.Reset(bitsPerSample / 8 * channels);
    const double frames = durationSeconds * sampleRate;
    growing_ = !(frames >= 1.0);
    if (growing_) {
        framesPerColumn_ = std::max(1, sampleRate / kColumnsPerSecondUnknown);
        columns_ = 0;
    } else {
        // Short songs get fewer columns than the finest level: never less than one frame each.
        columns_ = static_cast<int>(std::min<double>(kFinestColumns, std::ceil(frames)));
        framesPerColumn_ = static_cast<int64_t>(std::ceil(frames / columns_));
        columns_ = static_cast<int>((static_cast<int64_t>(std::ceil(frames)) + framesPerColumn_ - 1) /
                                    framesPerColumn_);
    }
    int size = columns_;
    for (auto& level : levels_) {
        level.assign(static_cast<size_t>(size), TColumn{});
        size = (size + 3) / 4;
    }
}

void TWaveformPeaks::CloseColumn() {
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
    current_ = {1.0f, -1.0f};
    inColumn_ = 0;
}

void TWaveformPeaks::Add(const void* pcm, int bytes) {
    if (channels_ <= 0) return;
    // The column is gathered in locals: kept in the members, every sample would wait for the last
    // one's store (the compiler must assume the PCM bytes alias them). Columns close under the lock.
    const int channels = channels_, bits = bits_, width = bits_ / 8;
    const int64_t perColumn = framesPerColumn_;
    float lo = current_.Min, hi = current_.Max;
    int64_t in = inColumn_;
    frames_.Feed(pcm, bytes, [&](const uint8_t* frame) {
        for (int c = 0; c < channels; ++c) {
            const float v = SampleToFloat(frame + c * width, bits);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        if (++in == perColumn) {
            std::lock_guard lock(mutex_);
            current_ = {lo, hi};
            CloseColumn();
            lo = current_.Min;
            hi = current_.Max;
            in = 0;
        }
    });
    current_ = {lo, hi};
    inColumn_ = in;
}

void TWaveformPeaks::Finish() {
    std::lock_guard lock(mutex_);
    if (inColumn_ > 0) CloseColumn();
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
    const int complete = level == 0 ? filled_ : filled_ / scale; // coarse columns wholly computed
    int done = 0;
    for (int x = 0; x < width; ++x) {
        const int from = static_cast<int>(static_cast<int64_t>(x) * n / width);
        const int to = std::max(from + 1, static_cast<int>(static_cast<int64_t>(x + 1) * n / width));
        if (to > complete && !finished_) break;
        TColumn c{1.0f, -1.0f};
        for (int i = from; i < std::min(to, n); ++i) {
            c.Min = std::min(c.Min, source[static_cast<size_t>(i)].Min);
            c.Max = std::max(c.Max, source[static_cast<size_t>(i)].Max);
        }
        if (c.Min > c.Max) c = {};
        out[static_cast<size_t>(x)] = c;
        done = x + 1;
    }
    return done;
}
