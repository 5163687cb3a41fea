#include "audio/uSongScanner.h"

#include <cmath>
#include <vector>

#include "audio/uDecoderEx.h"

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
    std::vector<uint8_t> buffer(kReadBytes);
    int64_t bytes = 0;
    while (!cancel) {
        const int n = decoder.Read(buffer.data(), kReadBytes);
        if (n <= 0) break;
        bytes += n;
        if (peaks) peaks->Add(buffer.data(), n);
        if (features) features->Add(buffer.data(), n);
    }
    if (cancel) return false;
    // A song whose length the decoder could not tell beforehand has it now.
    const int frameBytes = f.BitsPerSample / 8 * f.Channels;
    if (format && format->Duration <= 0 && frameBytes > 0)
        format->Duration = static_cast<double>(bytes / frameBytes) / f.SampleRate;
    if (peaks) peaks->Finish();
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
