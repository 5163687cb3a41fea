#include "audio/uSongScanner.h"

#include <cmath>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "audio/uDecoderEx.h"
#include "audio/uWorkBehind.h"

namespace {

constexpr int kReadBytes = 1 << 16;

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
    // The chorus features on a thread of their own, a few blocks behind the decoder: the waveform is
    // then complete when the song is decoded, not when its features are also gathered. The decoder
    // reads straight into the hand-over blocks; a cancelled scan skips what is still queued.
    std::optional<TWorkBehind> behind;
    try {
        if (peaks && features)
            behind.emplace(kReadBytes, [features, &cancel](void* block, int bytes) {
                if (!cancel) features->Add(block, bytes);
            });
    } catch (const std::system_error&) {
        // No thread to be had: the features are gathered here, as the decoder goes.
    }
    std::vector<uint8_t> own(behind ? 0 : kReadBytes);
    int64_t bytes = 0;
    while (!cancel) {
        auto* buffer = behind ? static_cast<uint8_t*>(behind->Acquire()) : own.data();
        const int n = decoder.Read(buffer, kReadBytes);
        if (n <= 0) break;
        bytes += n;
        if (peaks) peaks->Add(buffer, n);
        if (behind)
            behind->Commit(n);
        else if (features)
            features->Add(buffer, n);
    }
    if (cancel) return false;
    // A song whose length the decoder could not tell beforehand has it now.
    const int frameBytes = f.BitsPerSample / 8 * f.Channels;
    if (format && format->Duration <= 0 && frameBytes > 0)
        format->Duration = static_cast<double>(bytes / frameBytes) / f.SampleRate;
    if (peaks) peaks->Finish();
    if (behind) behind->Finish();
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

std::optional<int> TSongScanner::NearestOnsetMs(int ms, int withinMs) const {
    std::shared_ptr<TChorusFeatures> features;
    {
        std::lock_guard lock(mutex_);
        features = features_;
    }
    // The onsets keep a lock of their own: the scan's thread adds to them meanwhile.
    return features ? features->Onsets.NearestMs(ms, withinMs) : std::nullopt;
}
