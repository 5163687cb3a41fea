#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "player/SongDecoder.h"
#include "player/ZEZadedeAbi.h"

namespace zez {

// Plays one song at a time. An engine thread opens, decodes ahead into a ring buffer and watches
// the file; SDL's audio thread takes samples from the ring. The position is the number of samples
// the output has taken, so it is exact across pause, seek and re-open.
//
// States posted to the target (WM_PLAYERSTATE): 4 opened, 6 open failed, 1 playing, 3 paused,
// 5 end reached, 9 file dropped (the file vanished or became unreadable). All are posted with the
// lock held, so they arrive in the order the changes happened; none is posted after destruction.
class SongPlayer {
public:
    explicit SongPlayer(const ZNotifyTarget& target);
    ~SongPlayer();
    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;

    // Asynchronous: the outcome comes as state 4 or 6. Stops the current song at once.
    void Open(const std::string& utf8Path);
    // Starts or resumes; right after Open, playing starts as soon as the song is opened.
    void Play();
    void Pause();
    void Seek(double seconds);
    double Position();
    TStreamFormat Format();
    // The song the opened file led to (UTF-8); empty until opened.
    std::string SongPath();
    void SetVolume(int level);

private:
    enum class Phase { Empty, Opening, Ready };

    void Run();
    void OpenOnEngine(std::unique_lock<std::mutex>& lock);
    void CloseOutput(std::unique_lock<std::mutex>& lock);
    bool FileStillThere();
    void Post(uint8_t state);
    void ClearRing();
    static void OnAudio(void* context, uint8_t* stream, int bytes);
    void FillOutput(uint8_t* stream, int bytes);

    ZNotifyTarget target_;
    std::atomic<bool> abort_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;

    // Requests from the caller's thread, taken by the engine.
    std::optional<std::string> openRequest_;
    uint64_t openGeneration_ = 0;
    bool seekPending_ = false;
    int64_t seekTarget_ = 0;
    uint64_t seekGeneration_ = 0;

    // The song as the engine has it.
    Phase phase_ = Phase::Empty;
    bool playRequested_ = false; // Play arrived while opening
    bool playing_ = false;
    bool decodeEnded_ = false;
    bool endReached_ = false;
    bool endPosted_ = false;
    TStreamFormat format_{};
    int channels_ = 0;
    int sampleRate_ = 0;
    int64_t total_ = 0;
    int64_t consumed_ = 0; // samples the output has taken: the position
    int volume_ = 100;

    std::vector<int16_t> ring_;
    size_t ringRead_ = 0; // frames
    size_t ringFill_ = 0; // frames
    size_t ringFrames_ = 0;

    // Engine thread only.
    SongDecoder decoder_{&abort_};
    uint32_t device_ = 0;
    std::string path_;
    std::string songPath_;        // guarded by mutex_
    uint64_t fileId_[2] = {0, 0}; // device and inode of the opened file

    std::thread engine_;
};

} // namespace zez
