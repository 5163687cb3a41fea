#include "audio/uSongScanner.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "audio/uDecoderEx.h"

namespace {

constexpr int kReadBytes = 1 << 16;

// Gathers the chorus features on a thread of their own, a few blocks behind the decoder: the
// waveform is then complete when the song is decoded, not when its features are also gathered.
// The decoded blocks are handed over, not copied; their buffers come back for the next reads.
class TFeatureFeed {
public:
    explicit TFeatureFeed(TChorusFeatures* features) : features_(features), thread_([this] { Run(); }) {}
    ~TFeatureFeed() { Close(true); }

    // Queues the first bytes of block; answers a buffer of the same size for the next read, waiting
    // while every buffer is queued.
    std::vector<uint8_t> Add(std::vector<uint8_t> block, int bytes) {
        const size_t size = block.size();
        std::unique_lock lock(mutex_);
        queue_.emplace_back(std::move(block), bytes);
        ready_.notify_one();
        if (free_.empty() && buffers_ < kBuffers) {
            ++buffers_;
            return std::vector<uint8_t>(size);
        }
        room_.wait(lock, [this] { return !free_.empty(); });
        std::vector<uint8_t> next = std::move(free_.back());
        free_.pop_back();
        return next;
    }
    // Waits until every queued block is in the features, or drops them when drop.
    void Close(bool drop) {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            drop_ = drop_ || drop;
        }
        ready_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    static constexpr int kBuffers = 16;

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return !queue_.empty() || closed_; });
            if (drop_ || queue_.empty()) return;
            auto [block, bytes] = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            features_->Add(block.data(), bytes);
            lock.lock();
            free_.push_back(std::move(block));
            room_.notify_one();
        }
    }

    TChorusFeatures* features_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<std::pair<std::vector<uint8_t>, int>> queue_;
    std::vector<std::vector<uint8_t>> free_;
    int buffers_ = 1; // the decoder's first one
    bool closed_ = false;
    bool drop_ = false;
    std::thread thread_; // last: starts once the rest is built
};

} // namespace

TSongScanner::TSongScanner() : peaks_(std::make_shared<TWaveformPeaks>()) {}

TSongScanner::~TSongScanner() {
    Cancel();
}

bool TSongScanner::Scan(const QString& fileName, TWaveformPeaks* peaks, TChorusFeatures* features,
                        const std::atomic<bool>& cancel, TStreamFormat* format) {
    TDecoderEx decoder;
    if (!decoder.Open(fileName)) return false;
    const TStreamFormat f = decoder.Format;
    if (format) *format = f;
    if (f.SampleRate <= 0 || f.Channels <= 0) return false;
    if (peaks) peaks->Start(static_cast<int>(f.SampleRate), f.Channels, f.BitsPerSample, f.Duration);
    if (features) features->Start(static_cast<int>(f.SampleRate), f.Channels, f.BitsPerSample);
    std::optional<TFeatureFeed> feed;
    try {
        if (peaks && features) feed.emplace(features);
    } catch (const std::system_error&) {
        // No thread to be had: the features are gathered here, as the decoder goes.
    }
    std::vector<uint8_t> buffer(kReadBytes);
    int64_t bytes = 0;
    while (!cancel) {
        const int n = decoder.Read(buffer.data(), kReadBytes);
        if (n <= 0) break;
        bytes += n;
        if (peaks) peaks->Add(buffer.data(), n);
        if (feed)
            buffer = feed->Add(std::move(buffer), n);
        else if (features)
            features->Add(buffer.data(), n);
    }
    if (cancel) return false;
    // A song whose length the decoder could not tell beforehand has it now.
    const int frameBytes = f.BitsPerSample / 8 * f.Channels;
    if (format && format->Duration <= 0 && frameBytes > 0)
        format->Duration = static_cast<double>(bytes / frameBytes) / f.SampleRate;
    if (peaks) peaks->Finish();
    if (feed) feed->Close(false);
    if (features) features->Finish();
    return true;
}

void TSongScanner::Start(const QString& fileName) {
    Cancel();
    auto peaks = std::make_shared<TWaveformPeaks>();
    auto features = std::make_shared<TChorusFeatures>();
    {
        std::lock_guard lock(mutex_);
        peaks_ = peaks;
        features_ = features;
        format_ = {};
    }
    cancel_ = false;
    done_ = false;
    failed_ = false;
    thread_ = std::thread([this, fileName, peaks, features] {
        TStreamFormat format{};
        const bool ok = Scan(fileName, peaks.get(), features.get(), cancel_, &format);
        {
            std::lock_guard lock(mutex_);
            format_ = format;
        }
        if (ok)
            done_ = true;
        else if (!cancel_)
            failed_ = true;
    });
}

void TSongScanner::Cancel() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<const TWaveformPeaks> TSongScanner::Peaks() const {
    std::lock_guard lock(mutex_);
    return peaks_;
}

TChorusSuggestion TSongScanner::Suggest(int lengthMs) const {
    if (!done_) return {};
    std::lock_guard lock(mutex_);
    const int songMs = static_cast<int>(std::llround(format_.Duration * 1000.0));
    return FindChorus(*features_, lengthMs, songMs);
}
