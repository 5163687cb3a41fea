#pragma once
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "audio/uChorusFinder.h"
#include "audio/uWaveformPeaks.h"
#include "player/ZEZadedeAbi.h"

// Decodes a song once more, at full speed, for what is shown beside it: the waveform overview, the
// features the chorus suggestion is found from and the note onsets points snap to. Runs on a thread
// of its own and reports nothing: the window reads the overview as it fills, asks for onsets at any
// time and for the suggestion once Done.
class TSongScanner {
public:
    TSongScanner();
    ~TSongScanner(); // cancels and waits
    TSongScanner(const TSongScanner&) = delete;
    TSongScanner& operator=(const TSongScanner&) = delete;

    // Cancels a running scan and starts one of fileName.
    void Start(const QString& fileName);
    // Stops the running scan at its next block (within one decoder read) and waits for it.
    void Cancel();

    // The overview of the song last started (empty before any); safe to keep while a new scan runs.
    std::shared_ptr<const TWaveformPeaks> Peaks() const;
    bool Done() const { return done_; }     // the scan ran to the song's end
    bool Failed() const { return failed_; } // the song did not open
    // The suggestion of lengthMs once Done; not Found before.
    TChorusSuggestion Suggest(int lengthMs) const;
    // The note onset nearest to ms (song time), at most withinMs before or after it, in ms: where a
    // point set by hand snaps to (on a bar's or beat's first note, not just before it). None when no
    // onset is that near, when no song was started, or when the scan has not got as far as
    // ms + withinMs yet (the point then stays). Any thread, while the scan runs or after.
    std::optional<int> NearestOnsetMs(int ms, int withinMs = TOnsetDetector::kSnapWithinMs) const;

    // Decodes fileName to its end on the calling thread into peaks and features (either may be
    // null). False when the song does not open or cancel is set meanwhile.
    static bool Scan(const QString& fileName, TWaveformPeaks* peaks, TChorusFeatures* features,
                     const std::atomic<bool>& cancel, TStreamFormat* format = nullptr);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<TWaveformPeaks> peaks_;
    std::shared_ptr<TChorusFeatures> features_;
    TStreamFormat format_{};
    std::atomic<bool> cancel_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};
