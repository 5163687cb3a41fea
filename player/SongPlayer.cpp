/*
 * Plays one song at a time. An engine thread opens files through SongDecoder and decodes
 * interleaved 16-bit frames into a ring buffer. The audio callback FillOutput drains that ring.
 * Caller-thread methods only record requests under mutex_ and wake the engine. The engine does its
 * slow work unlocked, and openGeneration_ and seekGeneration_ let it discard any result that a
 * newer request has overtaken. State changes go to target_ as WM_PLAYERSTATE posts. While a song
 * is ready, the engine also checks that the file keeps its device and inode, and drops the song
 * when it does not.
 */
#include "player/SongPlayer.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "player/AudioOutput.h"

namespace zez {
namespace {

// How often the engine stats the open file, when it has nothing to decode, to notice that it was
// removed or replaced.
constexpr auto kFileCheckInterval = std::chrono::milliseconds(500);
// Longest idle sleep; any wake_ notification cuts it short.
constexpr auto kIdleWait = std::chrono::milliseconds(250);
// Frames decoded per unlocked Read, so requests are picked up between chunks rather than after a
// whole ring fill.
constexpr int64_t kReadChunkFrames = 4096;

} // namespace

// The thread is started in the body, so every member already exists when Run begins.
SongPlayer::SongPlayer(const ZNotifyTarget& target) : target_(target) {
    engine_ = std::thread([this] { Run(); });
}

// quit_ ends Run's loop; the join waits until Run has closed the output and the decoder.
SongPlayer::~SongPlayer() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        quit_ = true;
        abort_ = true;
    }
    wake_.notify_all();
    if (engine_.joinable()) engine_.join();
}

void SongPlayer::Post(uint8_t state) {
    if (target_.post) target_.post(target_.context, WM_PLAYERSTATE, state, 0);
}

// Only the indexes are reset; old samples stay in ring_ but cannot be read with ringFill_ at 0.
// The caller holds mutex_.
void SongPlayer::ClearRing() {
    ringRead_ = 0;
    ringFill_ = 0;
}

void SongPlayer::Open(const std::string& utf8Path) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        openRequest_ = utf8Path;
        // Bumping the generation makes an OpenOnEngine or Read already running unlocked discard
        // its result. Two Opens before the engine wakes open only the second path.
        ++openGeneration_;
        phase_ = Phase::Opening;
        playRequested_ = false;
        playing_ = false;
        seekPending_ = false;
        format_ = TStreamFormat{};
        songPath_.clear();
        consumed_ = 0;
        ClearRing();
    }
    wake_.notify_all();
}

void SongPlayer::Play() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Play during Opening is remembered, and OpenOnEngine starts playing once the song is ready.
    if (phase_ == Phase::Opening) {
        playRequested_ = true;
        return;
    }
    if (phase_ != Phase::Ready || playing_) return;
    // After the end, playing restarts from sample 0 through the normal seek path.
    if (endReached_) {
        // Playing again after the end starts from the beginning.
        consumed_ = 0;
        seekTarget_ = 0;
        seekPending_ = true;
        ++seekGeneration_;
        ClearRing();
        decodeEnded_ = endReached_ = endPosted_ = false;
        wake_.notify_all();
    }
    playing_ = true;
    Post(ZPS_PLAYING);
}

void SongPlayer::Pause() {
    std::lock_guard<std::mutex> guard(mutex_);
    playRequested_ = false;
    if (phase_ != Phase::Ready || !playing_) return;
    playing_ = false;
    Post(ZPS_PAUSED);
}

void SongPlayer::Seek(double seconds) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // seconds == seconds is false only for NaN.
        if (phase_ != Phase::Ready || !(seconds == seconds)) return;
        // At 44100 Hz, 12.5 s gives sample 551250, clamped to total_. The 9e18 cap keeps infinity
        // or huge values inside int64 before the cast.
        const double sample = std::nearbyint(std::max(0.0, seconds) * sampleRate_);
        seekTarget_ = std::min<int64_t>(total_, int64_t(std::min(sample, 9.0e18)));
        // Position reports the target at once, before the engine has actually seeked.
        consumed_ = seekTarget_;
        seekPending_ = true;
        ++seekGeneration_;
        ClearRing();
        decodeEnded_ = endReached_ = endPosted_ = false;
    }
    wake_.notify_all();
}

double SongPlayer::Position() {
    std::lock_guard<std::mutex> guard(mutex_);
    return sampleRate_ > 0 && phase_ == Phase::Ready ? double(consumed_) / sampleRate_ : 0.0;
}

std::string SongPlayer::SongPath() {
    std::lock_guard<std::mutex> guard(mutex_);
    return songPath_;
}

TStreamFormat SongPlayer::Format() {
    std::lock_guard<std::mutex> guard(mutex_);
    return format_;
}

void SongPlayer::SetVolume(int level) {
    std::lock_guard<std::mutex> guard(mutex_);
    volume_ = std::clamp(level, 0, 100);
}

// A file replaced under the same name has a new inode, so this returns false just as for a deleted
// file.
bool SongPlayer::FileStillThere() {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_dev) == fileId_[0] &&
           uint64_t(st.st_ino) == fileId_[1];
}

void SongPlayer::CloseOutput(std::unique_lock<std::mutex>& lock) {
    // SDL waits for a running callback, and the callback takes our lock: close unlocked.
    const uint32_t device = device_;
    // Zeroed before unlocking, so a second CloseOutput finds nothing to close.
    device_ = 0;
    if (device == 0) return;
    lock.unlock();
    AudioOutput::Close(device);
    lock.lock();
}

void SongPlayer::OpenOnEngine(std::unique_lock<std::mutex>& lock) {
    // The request is copied and cleared before unlocking, so an Open arriving during the slow work
    // below leaves a fresh request.
    const std::string path = *openRequest_;
    openRequest_.reset();
    const uint64_t generation = openGeneration_;
    CloseOutput(lock);
    lock.unlock();
    decoder_.Close();
    bool ok = decoder_.Open(path);
    uint32_t device = 0;
    if (ok) {
        // Watched is the audio file itself (a playlist's entry, a MIDI song's rendering).
        path_ = decoder_.Path();
        struct stat st {};
        // A failed stat counts as a failed open.
        ok = ::stat(path_.c_str(), &st) == 0;
        fileId_[0] = uint64_t(st.st_dev);
        fileId_[1] = uint64_t(st.st_ino);
    }
    if (ok)
        device = AudioOutput::Open(decoder_.SampleRate(), decoder_.Channels(), &SongPlayer::OnAudio, this);
    lock.lock();
    // When overtaken, only the new device is closed; the decoder is closed by the next
    // OpenOnEngine or by Run's exit.
    if (generation != openGeneration_ || quit_) {
        // Another Open (or the release) overtook this one.
        lock.unlock();
        AudioOutput::Close(device);
        lock.lock();
        return;
    }
    if (!ok || device == 0) {
        lock.unlock();
        AudioOutput::Close(device);
        decoder_.Close();
        lock.lock();
        phase_ = Phase::Empty;
        playRequested_ = false;
        Post(ZPS_OPEN_FAILED);
        return;
    }
    device_ = device;
    channels_ = decoder_.Channels();
    sampleRate_ = decoder_.SampleRate();
    total_ = decoder_.TotalSamples();
    format_ = TStreamFormat{};
    format_.BitsPerSample = 16;
    format_.Channels = channels_;
    format_.SampleRate = sampleRate_;
    format_.BitRate = decoder_.BitRateKbps();
    format_.Duration = decoder_.Duration();
    songPath_ = decoder_.SongPath();
    // Half a second of frames, at least 8192: 44100 Hz gives 22050, 8000 Hz gives 8192.
    ringFrames_ = size_t(std::max(sampleRate_ / 2, 8192));
    ring_.assign(ringFrames_ * size_t(channels_), 0);
    ClearRing();
    consumed_ = 0;
    decodeEnded_ = endReached_ = endPosted_ = false;
    phase_ = Phase::Ready;
    Post(ZPS_OPENED);
    if (playRequested_) {
        playRequested_ = false;
        playing_ = true;
        Post(ZPS_PLAYING);
    }
}

void SongPlayer::Run() {
    // Only players need SDL: loading it here, off the caller's thread, keeps it out of decoding-only
    // processes and out of the first Open's wait.
    AudioOutput::Preload();
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<int16_t> chunk;
    auto lastFileCheck = std::chrono::steady_clock::now();
    // Posts the drop, then closes output and decoder with the lock released, as both may block.
    auto drop = [&] {
        phase_ = Phase::Empty;
        playing_ = false;
        format_ = TStreamFormat{};
        Post(ZPS_FILE_DROPPED);
        CloseOutput(lock);
        lock.unlock();
        decoder_.Close();
        lock.lock();
    };
    // Each pass handles one thing, in order: an open, the end notice, a seek, a ring refill, the
    // file check; otherwise it waits.
    while (!quit_) {
        if (openRequest_) {
            OpenOnEngine(lock);
            continue;
        }
        if (phase_ == Phase::Ready) {
            // ZPS_END is posted once; Play and Seek clear endPosted_.
            if (endReached_ && !endPosted_) {
                endPosted_ = true;
                Post(ZPS_END);
                continue;
            }
            if (seekPending_) {
                const int64_t target = seekTarget_;
                const uint64_t generation = seekGeneration_;
                lock.unlock();
                decoder_.SeekSample(target);
                lock.lock();
                // If another seek came in meanwhile, seekPending_ stays set and the next pass
                // seeks to the newer target.
                if (generation == seekGeneration_ && !openRequest_) {
                    seekPending_ = false;
                    decodeEnded_ = false;
                    ClearRing();
                }
                continue;
            }
            if (!decodeEnded_ && ringFill_ < ringFrames_) {
                const int64_t want = std::min<int64_t>(kReadChunkFrames, int64_t(ringFrames_ - ringFill_));
                const uint64_t seekGeneration = seekGeneration_, openGeneration = openGeneration_;
                const int channels = channels_;
                chunk.resize(size_t(want * channels));
                lock.unlock();
                const int64_t got = decoder_.Read(chunk.data(), want);
                // Zero frames with ReadFailed marks an I/O error rather than the end, and only
                // then is the file checked.
                const bool failed = got == 0 && decoder_.ReadFailed();
                const bool gone = failed && !FileStillThere();
                lock.lock();
                if (seekGeneration != seekGeneration_ || openGeneration != openGeneration_ || seekPending_ ||
                    openRequest_ || phase_ != Phase::Ready)
                    continue; // overtaken by a seek or an open
                if (gone) {
                    drop();
                    continue;
                }
                // Example: 22050-frame ring, read index 20000, fill 1000 gives write 21000. 4096
                // frames are then copied as 1050 up to the end and 3046 from index 0.
                size_t write = (ringRead_ + ringFill_) % ringFrames_;
                for (int64_t i = 0; i < got;) {
                    const size_t n = std::min<size_t>(size_t(got - i), ringFrames_ - write);
                    std::memcpy(&ring_[write * channels], &chunk[size_t(i * channels)],
                                n * channels * sizeof(int16_t));
                    write = (write + n) % ringFrames_;
                    i += int64_t(n);
                }
                ringFill_ += size_t(got);
                // The ring's remaining frames still play; FillOutput sets endReached_ once they
                // are gone.
                if (got == 0) decodeEnded_ = true;
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now - lastFileCheck >= kFileCheckInterval) {
                lastFileCheck = now;
                const uint64_t openGeneration = openGeneration_;
                lock.unlock();
                const bool there = FileStillThere();
                lock.lock();
                if (!there && openGeneration == openGeneration_ && phase_ == Phase::Ready && !openRequest_)
                    drop();
                continue;
            }
        }
        wake_.wait_for(lock, kIdleWait);
    }
    CloseOutput(lock);
    lock.unlock();
    decoder_.Close();
}

void SongPlayer::OnAudio(void* context, uint8_t* stream, int bytes) {
    // context is the this given to AudioOutput::Open.
    static_cast<SongPlayer*>(context)->FillOutput(stream, bytes);
}

void SongPlayer::FillOutput(uint8_t* stream, int bytes) {
    // Runs on the audio thread and takes mutex_, so the engine must never close the device while
    // holding the lock.
    std::lock_guard<std::mutex> guard(mutex_);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const int channels = std::max(channels_, 1);
    // Example: 4096 bytes of stereo give 1024 frames.
    const size_t frames = size_t(bytes) / (2 * size_t(channels));
    size_t done = 0;
    if (phase_ == Phase::Ready && playing_ && !seekPending_ && !ring_.empty()) {
        const size_t n = std::min(frames, ringFill_);
        while (done < n) {
            const size_t part = std::min(n - done, ringFrames_ - ringRead_);
            std::memcpy(out + done * channels, &ring_[ringRead_ * channels],
                        part * channels * sizeof(int16_t));
            ringRead_ = (ringRead_ + part) % ringFrames_;
            done += part;
        }
        ringFill_ -= n;
        consumed_ += int64_t(n);
        if (volume_ < 100)
            for (size_t i = 0; i < n * channels; ++i)
                out[i] = int16_t(out[i] * volume_ / 100);
        // The ring is drained after decoding ended, so the engine wakes to post ZPS_END.
        if (ringFill_ == 0 && decodeEnded_) {
            playing_ = false;
            endReached_ = true;
            wake_.notify_all();
        } else if (ringFill_ < ringFrames_ / 2) {
            wake_.notify_all();
        }
    }
    // Whatever was not filled from the ring (paused, seeking, or underrun) is output as silence.
    std::memset(out + done * channels, 0, size_t(bytes) - done * channels * sizeof(int16_t));
}

} // namespace zez
