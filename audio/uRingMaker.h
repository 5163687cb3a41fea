#pragma once
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {
class StagedFile;
}
#include "audio/uLoudness.h"

class TDecoderEx;
class TEncoderModule;
class TRingMaker;

// A Windows-style auto-reset event: Set wakes one waiter, and the signal is used up by that wait.
class TAutoResetEvent {
public:
    void Set();
    void Wait();

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

// The ring maker's rendering thread: asleep on the job event between jobs, it runs the encoder
// step by step, reports progress and the outcome on the main thread, and moves the finished ring
// over its target; a job that is cancelled, fails or is cut short by the end of the program
// leaves the target as it was.
class TConvertWorker {
public:
    explicit TConvertWorker(TRingMaker* maker);
    ~TConvertWorker(); // waits for the thread; Terminate and wake it first
    TConvertWorker(const TConvertWorker&) = delete;
    TConvertWorker& operator=(const TConvertWorker&) = delete;

    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    bool Finished() const { return finished_; }

    // PCM bytes consumed by the current (or the last) job.
    uint64_t Processed() const { return processed_; }
    uint16_t Percent() const { return percent_; }

private:
    void Execute();
    void RunJob();
    // The measuring pass of even loudness; sets the encoder's gain stage. False when the job is
    // to stop. share: its part of the progress.
    bool MeasureLoudness(double share, const std::function<bool(double)>& report);
    void FailJob(const QString& reason);
    void HandOff(const std::function<void()>& fn);

    TRingMaker* maker_;
    std::atomic<uint64_t> processed_{0};
    std::atomic<uint16_t> percent_{0};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// Gain in 1/10000: this value leaves the samples as they are.
inline constexpr int kUnchangedVolume = 10000;

// One ring to render from the prepared song.
struct TRingJob {
    QString OutputFile;
    int StartMs = 0; // the section in the song
    int EndMs = 0;
    int FadeInMs = 0; // 0: no fade
    int FadeOutMs = 0;
    int Volume = kUnchangedVolume;
    int Channels = 2; // 1 mono, 2 stereo
    // The ring's name in its tags (formats that have them); empty: no tags.
    // (Braced so that a job listing only its leading fields is complete.)
    QString Title{};
    QString Artist{};
    // Even loudness: the section is measured first and brought to this integrated loudness, its
    // peaks limited; Volume is then not applied. Unset: Volume as it is.
    std::optional<double> LoudnessLufs{};
    // A seamless loop: the ring's last LoopMs (at most a fourth of the section) are cross-faded with
    // the LoopMs of the song before the section's start, so the ring played over and over runs on
    // without a click or a gap; the fades are then not applied. 0: no loop.
    int LoopMs = 0;
};

// The seamless loop's cross-fade, unless the section is too short for it.
inline constexpr int kDefaultLoopMs = 500;

// Renders one section of a song into a ring file on its worker thread. Events run on the main
// thread, sender first. Prepare, Make and destruction wait for a running job (a cancelled one
// ends within about 100 ms), so none of them may be called from inside the maker's own event
// handlers, where the worker is waiting for the handler to return.
class TRingMaker {
public:
    TRingMaker();
    ~TRingMaker();
    TRingMaker(const TRingMaker&) = delete;
    TRingMaker& operator=(const TRingMaker&) = delete;

    // A fresh decoder opened on sourceFile, and the encoder of format (kFormatMp3, kFormatM4r,
    // kFormatOgg; anything else WAVE).
    void Prepare(const QString& sourceFile, uint8_t format);
    // The MP3 quality of the prepared encoder (a code of BitrateToCode); other formats ignore it.
    void SetBitRateCode(uint8_t code);
    // Starts the job; true when the worker was started. A section of no bytes answers false with no
    // event; an output that cannot be opened fires OnFail and answers false. The ring is written
    // beside the output file and replaces it only when complete; an output that exists and is not
    // a regular file is refused.
    bool Make(const TRingJob& job);
    void Cancel() { Cancelled = true; }
    // The worker, for what it counts (bytes consumed by the last job).
    const TConvertWorker* Worker() const { return worker_.get(); }
    // True from a successful Make until the worker has finished that job, however it ended.
    bool Busy() const { return busy_; }
    // Why the last job failed, in a few words ("disk full", "not a regular file"); read it in
    // OnFail.
    QString FailReason() const { return failReason_; }

    int64_t TotalBytes = 0;
    std::atomic<bool> Cancelled{false};
    std::unique_ptr<TDecoderEx> Decoder;
    std::unique_ptr<TEncoderModule> Encoder;
    QString OutputFile;
    // Even loudness of the last job, for the window: the section as measured, and the ring as it
    // holds it (worked out from the section's measurement and the gains applied). Not Valid when
    // the job asked for none.
    TLoudness SectionLoudness;
    TLoudness RingLoudness;

    std::function<void(TRingMaker* sender)> OnFail;
    std::function<void(TRingMaker* sender)> OnDone;
    std::function<void(TRingMaker* sender, uint16_t percent)> OnProgress;

private:
    friend class TConvertWorker;

    // A cancelled job runs on for up to one progress interval after Cancel returns; Prepare and
    // Make wait for it instead of pulling the decoder and encoder from under the worker.
    void WaitUntilIdle();

    bool Fail(const QString& reason);

    std::atomic<bool> busy_{false};
    QString sourceFile_;
    QString failReason_;
    std::unique_ptr<platform::StagedFile> staged_; // the ring being written, until it replaces OutputFile
    // The channels the ring holds: 1 for a mono ring, else the song's.
    int RingChannels() const;

    int startMs_ = 0;
    int fadeInMs_ = 0;
    int fadeOutMs_ = 0;
    int channels_ = 2;
    std::optional<double> loudnessLufs_;
    std::vector<uint8_t> loopPreroll_; // the PCM before the section, for a seamless loop
    TAutoResetEvent jobEvent_;
    std::unique_ptr<TConvertWorker> worker_;
};
