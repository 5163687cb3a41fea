#include "audio/uRingMaker.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstring>
#include <vector>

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
        if (maker->loudnessLufs_) {
            // Measured on a decoder of its own, so the job's decoder stays where Make put it.
            TLoudnessPlan plan = PlanLoudness(maker->sourceFile_, maker->startMs_, maker->TotalBytes,
                                              *maker->loudnessLufs_, maker->Cancelled);
            maker->SectionLoudness = plan.Section;
            const TStreamFormat& f = maker->Decoder->Format;
            encoder->Limiter = std::make_shared<TLoudnessLimiter>(std::move(plan), f.SampleRate, f.Channels,
                                                                  f.BitsPerSample);
        }
        {
            TReadAhead readAhead(maker->Decoder.get(), maker->TotalBytes);
            encoder->Reader = [&readAhead](void* buffer, int count) { return readAhead.Read(buffer, count); };
            struct ClearReader {
                TEncoderModule* e;
                ~ClearReader() { e->Reader = nullptr; }
            } clearReader{encoder};

            auto tick = Clock::now();
            for (;;) {
                int bytes = 0;
                const bool more = encoder->Encode(terminated_, bytes);
                processed_ += static_cast<uint64_t>(bytes);
                if (!more) break;
                if (Clock::now() - tick > kProgressInterval) {
                    const int64_t total = maker->TotalBytes;
                    percent_ = total == 0 ? 0
                                          : static_cast<uint16_t>(static_cast<double>(processed_) /
                                                                  static_cast<double>(total) * 100.0);
                    tick = Clock::now();
                    if (!maker->Cancelled) {
                        const uint16_t percent = percent_;
                        HandOff([maker, percent] {
                            if (maker->OnProgress) maker->OnProgress(maker, percent);
                        });
                    }
                    std::this_thread::sleep_for(kYieldAfterReport);
                    if (maker->Cancelled || terminated_) break;
                }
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
        Decoder->Seek(startMs / 1000.0);
        total = (total / frameSize + 1) * frameSize;
        TotalBytes = total;
        if (lengthMs < static_cast<int64_t>(fadeInMs) + fadeOutMs) {
            fadeInMs = static_cast<int>(lengthMs / 2);
            fadeOutMs = fadeInMs;
        }
        startMs_ = startMs;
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
        // Cleared here, not when the worker wakes, so a Cancel right after Make is not lost.
        Cancelled = false;
        busy_ = true;
        jobEvent_.Set();
        return true;
    } catch (...) {
        return Fail(QStringLiteral("the ring could not be started"));
    }
}
