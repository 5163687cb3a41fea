#include "audio/uRingMaker.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstring>
#include <vector>

#include "audio/uDSPFunc.h"
#include "audio/uDecoderEx.h"
#include "audio/uEncoderModule.h"
#include "audio/uLoudness.h"
#include "audio/uM4REncoder.h"
#include "audio/uMP3Encoder.h"
#include "audio/uOGGEncoder.h"
#include "audio/uWAVEncoder.h"
#include "platform/Files.h"
#include "platform/MainThread.h"
#include "platform/Numeric.h"
#include "platform/StagedFile.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Yield after each progress report, so a machine with one core keeps its windows responsive.
constexpr auto kYieldAfterReport = std::chrono::milliseconds(10);
// The ring goes to the disk while it is made, a piece every this many bytes of the section, so that
// the end waits for little more than the last piece.
constexpr uint64_t kWritebackBytes = 1 << 20;
// Even loudness: the measuring pass's share of the progress (decoding alone, against decoding and
// writing for WAVE, and decoding and encoding for the other formats), and where the limiter holds
// the true peaks: a lossy encoder adds to them.
constexpr double kMeasureShareWave = 0.5;
constexpr double kMeasureShareEncoded = 0.15;
constexpr double kCeilingWaveDbtp = kLoudnessCeilingDbtp - 0.1;
constexpr double kCeilingEncodedDbtp = kLoudnessCeilingDbtp - 1.0;
constexpr int kMeasureBlock = 1 << 16;
// Decodes ahead of the encoder on a thread of its own, so decoding overlaps encoding. Holds a
// fixed ring of bytes; stops at the section's end, at the song's end, or when destroyed.
class TReadAhead {
public:
    TReadAhead(TDecoderEx* decoder, int64_t limit) : decoder_(decoder), limit_(limit), ring_(kCapacity) {
        thread_ = std::thread([this] { Run(); });
    }

    ~TReadAhead() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Up to count bytes, waiting for the decoder when none are ready; -1 once all is read.
    int Read(void* buffer, int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return written_ > read_ || ended_; });
        const int64_t available = written_ - read_;
        if (available == 0) return -1;
        const int n = static_cast<int>(std::min<int64_t>(count, available));
        const size_t at = static_cast<size_t>(read_ % kCapacity);
        const size_t first = std::min<size_t>(n, kCapacity - at);
        lock.unlock();
        // The producer never writes into bytes not yet consumed, so copying needs no lock.
        std::memcpy(buffer, ring_.data() + at, first);
        std::memcpy(static_cast<uint8_t*>(buffer) + first, ring_.data(), n - first);
        lock.lock();
        read_ += n;
        lock.unlock();
        changed_.notify_all();
        return n;
    }

private:
    static constexpr size_t kCapacity = 1 << 19;
    static constexpr int64_t kMaxRead = 1 << 16;

    void Run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            const int64_t room = static_cast<int64_t>(kCapacity) - (written_ - read_);
            if (room < kMaxRead / 4) {
                changed_.wait(lock);
                continue;
            }
            const size_t at = static_cast<size_t>(written_ % kCapacity);
            const int64_t want =
                std::min({room, static_cast<int64_t>(kCapacity - at), kMaxRead, limit_ - written_});
            if (want <= 0) break;
            lock.unlock();
            const int n = decoder_ ? decoder_->Read(ring_.data() + at, static_cast<int>(want)) : -1;
            lock.lock();
            if (n <= 0) break;
            written_ += std::min<int64_t>(n, want);
            changed_.notify_all();
        }
        ended_ = true;
        changed_.notify_all();
    }

    TDecoderEx* decoder_;
    const int64_t limit_;
    std::vector<uint8_t> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t written_ = 0;
    int64_t read_ = 0;
    bool ended_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

void TAutoResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    signalled_.notify_one();
}

void TAutoResetEvent::Wait() {
    std::unique_lock lock(mutex_);
    signalled_.wait(lock, [&] { return set_; });
    set_ = false;
}

TConvertWorker::TConvertWorker(TRingMaker* maker) : maker_(maker) {
    thread_ = std::thread([this] { Execute(); });
}

TConvertWorker::~TConvertWorker() {
    if (thread_.joinable()) thread_.join();
}

void TConvertWorker::HandOff(const std::function<void()>& fn) {
    platform::RunOnMainThreadAndWait(fn);
}

void TConvertWorker::Execute() {
    for (;;) {
        maker_->jobEvent_.Wait();
        if (terminated_) break;
        RunJob();
        if (terminated_) break;
    }
    finished_ = true;
    platform::WakeMainThreadWaiters();
}

void TConvertWorker::RunJob() {
    TRingMaker* maker = maker_;
    TEncoderModule* encoder = maker->Encoder.get();
    processed_ = 0;
    try {
        // Even loudness: the section is decoded and measured first (the first part of the progress),
        // then decoded again and rendered through the gain stage.
        const double measureShare = !maker->loudnessLufs_              ? 0.0
                                    : encoder->FormatId == kFormatWave ? kMeasureShareWave
                                                                       : kMeasureShareEncoded;
        auto tick = Clock::now();
        // Reports progress when one is due; false when the job is to stop.
        auto report = [&](double done) {
            if (Clock::now() - tick <= kProgressInterval) return true;
            percent_ = static_cast<uint16_t>(std::clamp(done, 0.0, 1.0) * 100.0);
            tick = Clock::now();
            if (!maker->Cancelled) {
                const uint16_t percent = percent_;
                HandOff([maker, percent] {
                    if (maker->OnProgress) maker->OnProgress(maker, percent);
                });
            }
            std::this_thread::sleep_for(kYieldAfterReport);
            return !(maker->Cancelled || terminated_);
        };
        const double total = static_cast<double>(maker->TotalBytes);
        // Cancelled while measuring: the encoder has written nothing yet but its start.
        const bool measured = !maker->loudnessLufs_ || MeasureLoudness(measureShare, report);
        {
            TReadAhead readAhead(maker->Decoder.get(), maker->TotalBytes);
            encoder->Reader = [&readAhead](void* buffer, int count) { return readAhead.Read(buffer, count); };
            struct ClearReader {
                TEncoderModule* e;
                ~ClearReader() { e->Reader = nullptr; }
            } clearReader{encoder};

            // A WAVE ring is as large as its section; the encoded ones are a tenth of that or less
            // and reach the disk quickly at the end.
            const bool writeBack = encoder->FormatId == kFormatWave;
            uint64_t writtenBack = 0;
            for (bool going = measured; going;) {
                int bytes = 0;
                const bool more = encoder->Encode(terminated_, bytes);
                processed_ += static_cast<uint64_t>(bytes);
                if (writeBack && processed_ - writtenBack >= kWritebackBytes) {
                    maker->staged_->StartWriteback();
                    writtenBack = processed_;
                }
                if (!more) break;
                const double done = total > 0 ? static_cast<double>(processed_) / total : 0.0;
                going = report(measureShare + (1.0 - measureShare) * done);
            }
        }
        encoder->Close();
        platform::StagedFile& staged = *maker->staged_;
        auto fail = [&](const QString& reason) {
            staged.Discard();
            maker->failReason_ = reason;
            HandOff([maker] {
                if (maker->OnFail) maker->OnFail(maker);
            });
        };
        if (terminated_ || maker->Cancelled) {
            staged.Discard();
        } else if (processed_ == 0) {
            // Nothing came from the song for this section: an empty ring is no ring.
            fail(QStringLiteral("no audio could be decoded from the section"));
        } else if (!staged.Commit()) {
            fail(staged.Reason());
        } else {
            if (encoder->Limiter) maker->RingLoudness = encoder->Limiter->Output();
            HandOff([maker] {
                if (maker->OnDone) maker->OnDone(maker);
            });
        }
    } catch (const std::exception& e) {
        FailJob(QString::fromStdString(e.what()));
    } catch (...) {
        FailJob(QStringLiteral("the ring could not be written"));
    }
    encoder->Limiter.reset();
    maker->Cancelled = false;
    maker->busy_ = false;
    platform::WakeMainThreadWaiters();
}

bool TConvertWorker::MeasureLoudness(double share, const std::function<bool(double)>& report) {
    TRingMaker* maker = maker_;
    TDecoderEx* decoder = maker->Decoder.get();
    const TStreamFormat format = decoder->Format;
    const int frameSize = format.BitsPerSample / 8 * format.Channels;
    // What the encoder does to the level and the band after the gain stage, aimed around.
    TEncoderModule* encoder = maker->Encoder.get();
    const double levelDb = encoder->LevelChangeDb();
    const double lowpassHz = encoder->LowpassHz();
    TLoudnessAnalysis analysis(format, maker->RingChannels(),
                               frameSize > 0 ? maker->TotalBytes / frameSize : 0, lowpassHz);
    TShapingState shaping;
    // Shaped as the encoder shapes it (fades, no volume: the gain stage sets the level).
    shaping.Start(format, maker->TotalBytes, maker->fadeInMs_, maker->fadeOutMs_, kUnchangedVolume);
    if (!maker->loopPreroll_.empty()) shaping.StartLoop(maker->loopPreroll_);
    const double total = static_cast<double>(maker->TotalBytes);
    int64_t done = 0;
    bool going = true;
    {
        TReadAhead readAhead(decoder, maker->TotalBytes);
        const TPcmReader read = [&readAhead](void* buffer, int count) {
            return readAhead.Read(buffer, count);
        };
        std::vector<uint8_t> buffer(kMeasureBlock);
        while (going) {
            const TShapingStepResult step = ShapeSectionStep(shaping, buffer.data(), kMeasureBlock, read);
            analysis.Add(buffer.data(), step.Bytes);
            done += step.Bytes;
            if (!step.More) break;
            going = report(total > 0 ? share * static_cast<double>(done) / total : 0.0) && !terminated_;
        }
    }
    if (!going || maker->Cancelled || terminated_) return false;
    const TLoudness section = analysis.Finish();
    const double ceiling = encoder->FormatId == kFormatWave ? kCeilingWaveDbtp : kCeilingEncodedDbtp;
    TLoudnessPlan plan =
        PlanLoudness(section, analysis.Track(), *maker->loudnessLufs_ - levelDb, ceiling - levelDb);
    maker->SectionLoudness = section;
    // The rendering pass reads the section again from its start.
    decoder->Seek(maker->startMs_ / 1000.0);
    encoder->Limiter =
        std::make_shared<TLoudnessStage>(std::move(plan), format, maker->RingChannels(), levelDb);
    if (!encoder->LoopLeadIn.empty())
        encoder->Limiter->ProcessLeadIn(encoder->LoopLeadIn.data(),
                                        static_cast<int>(encoder->LoopLeadIn.size()));
    return true;
}

TRingMaker::TRingMaker() {
    worker_ = std::make_unique<TConvertWorker>(this);
}

TRingMaker::~TRingMaker() {
    worker_->Terminate();
    jobEvent_.Set();
    // The worker may be waiting for a hand-off to the main thread: keep running them until it ends.
    if (platform::IsMainThread()) platform::WaitRunningHandOffs([this] { return worker_->Finished(); });
    worker_.reset();
    Encoder.reset();
    Decoder.reset();
}

void TConvertWorker::FailJob(const QString& reason) {
    TRingMaker* maker = maker_;
    // A half-written ring is no use: close what is open and drop it; the target stays as it was.
    try {
        maker->Encoder->Close();
    } catch (...) {
    }
    maker->staged_->Discard();
    maker->failReason_ = reason;
    HandOff([maker] {
        if (maker->OnFail) maker->OnFail(maker);
    });
}

bool TRingMaker::Fail(const QString& reason) {
    failReason_ = reason;
    if (staged_) staged_->Discard();
    if (OnFail) OnFail(this);
    return false;
}

void TRingMaker::WaitUntilIdle() {
    if (!busy_) return;
    if (platform::IsMainThread()) {
        platform::WaitRunningHandOffs([this] { return !busy_; });
    } else {
        while (busy_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void TRingMaker::Prepare(const QString& sourceFile, uint8_t format) {
    WaitUntilIdle();
    Encoder.reset();
    Decoder.reset();
    sourceFile_ = sourceFile;
    Decoder = std::make_unique<TDecoderEx>();
    Decoder->Open(sourceFile);
    if (format == kFormatMp3)
        Encoder = std::make_unique<TMP3Encoder>();
    else if (format == kFormatM4r)
        Encoder = std::make_unique<TM4REncoder>();
    else if (format == kFormatOgg)
        Encoder = std::make_unique<TOGGEncoder>();
    else
        Encoder = std::make_unique<TWAVEncoder>();
}

int TRingMaker::RingChannels() const {
    const int source = Decoder ? Decoder->Format.Channels : 0;
    return channels_ == 1 || source == 1 ? 1 : source;
}

void TRingMaker::SetBitRateCode(uint8_t code) {
    if (Encoder) Encoder->SetBitRateCode(code);
}

bool TRingMaker::Make(const TRingJob& job) {
    WaitUntilIdle();
    if (!Decoder || !Encoder) return false;
    failReason_.clear();
    const int startMs = job.StartMs;
    int fadeInMs = job.FadeInMs;
    int fadeOutMs = job.FadeOutMs;
    try {
        OutputFile = job.OutputFile;
        const TStreamFormat& format = Decoder->Format;
        const int frameSize = (format.BitsPerSample / 8) * format.Channels;
        const int64_t bytesPerSecond = static_cast<int64_t>(format.SampleRate) * frameSize;
        const int64_t lengthMs = static_cast<int64_t>(job.EndMs) - startMs;
        // A section before the song's start or past its end holds no bytes either.
        const bool outside = startMs < 0 || (format.Duration > 0 && startMs >= format.Duration * 1000.0);
        if (frameSize <= 0 || bytesPerSecond <= 0 || bytesPerSecond > INT32_MAX || lengthMs > INT32_MAX ||
            outside)
            return false;
        int64_t total =
            platform::MulDiv(static_cast<int32_t>(lengthMs), static_cast<int32_t>(bytesPerSecond), 1000);
        if (total <= 0) return false;
        // Writing the ring over the song would destroy the song while it is read.
        if (platform::IsSameFile(OutputFile, sourceFile_))
            return Fail(QStringLiteral("it is the song being cut"));
        loopPreroll_.clear();
        if (job.LoopMs > 0) {
            // The song just before the section, which the ring's end is cross-faded into; before the
            // song's start there is silence. The fades give way to the loop.
            const int64_t loopMs = std::min<int64_t>(job.LoopMs, lengthMs / 4);
            const int64_t frames = loopMs * format.SampleRate / 1000;
            const int64_t before =
                std::min<int64_t>(frames, static_cast<int64_t>(startMs) * format.SampleRate / 1000);
            loopPreroll_.assign(static_cast<size_t>(frames * frameSize), 0);
            Decoder->Seek(static_cast<double>(startMs) / 1000.0 -
                          static_cast<double>(before) / format.SampleRate);
            uint8_t* at = loopPreroll_.data() + (frames - before) * frameSize;
            for (int64_t want = before * frameSize; want > 0;) {
                const int n = Decoder->Read(at, static_cast<int>(want));
                if (n <= 0) break;
                at += n;
                want -= n;
            }
            fadeInMs = fadeOutMs = 0;
        }
        Decoder->Seek(startMs / 1000.0);
        total = (total / frameSize + 1) * frameSize;
        TotalBytes = total;
        if (lengthMs < static_cast<int64_t>(fadeInMs) + fadeOutMs) {
            fadeInMs = static_cast<int>(lengthMs / 2);
            fadeOutMs = fadeInMs;
        }
        startMs_ = startMs;
        fadeInMs_ = fadeInMs;
        fadeOutMs_ = fadeOutMs;
        channels_ = job.Channels;
        loudnessLufs_ = job.LoudnessLufs;
        SectionLoudness = {};
        RingLoudness = {};
        Encoder->TagTitle = job.Title;
        Encoder->TagArtist = job.Artist;
        // At even loudness the limiter sets the gain, in floating point: no clamping before it.
        const int volume = job.LoudnessLufs ? kUnchangedVolume : job.Volume;
        if (!staged_) staged_ = std::make_unique<platform::StagedFile>();
        if (!staged_->Begin(OutputFile)) return Fail(staged_->Reason());
        if (!Encoder->Open(Decoder.get(), staged_->WritePath(), TotalBytes, fadeInMs, fadeOutMs, volume,
                           job.Channels))
            return Fail(QStringLiteral("the encoder cannot start"));
        Encoder->LoopLeadIn.clear();
        if (!loopPreroll_.empty()) {
            Encoder->StartLoop(loopPreroll_);
            // What a repeating ring's start follows: the end of the pre-roll, as loud as the ring.
            const size_t lead =
                std::min(loopPreroll_.size(), static_cast<size_t>(Encoder->LoopLeadFrames()) * frameSize);
            Encoder->LoopLeadIn.assign(loopPreroll_.end() - static_cast<ptrdiff_t>(lead), loopPreroll_.end());
            ApplyGain(Encoder->LoopLeadIn.data(), static_cast<int>(lead), format.BitsPerSample, volume,
                      format.Channels);
        }
        // Cleared here, not when the worker wakes, so a Cancel right after Make is not lost.
        Cancelled = false;
        busy_ = true;
        jobEvent_.Set();
        return true;
    } catch (...) {
        return Fail(QStringLiteral("the ring could not be started"));
    }
}
