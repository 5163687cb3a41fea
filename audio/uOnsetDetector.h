#pragma once
#include <mutex>
#include <optional>
#include <vector>

#include "audio/uRealFft.h"

// Note onsets of a song: where sound appears in frequency bands that were quieter just before (a
// struck or sung note, a drum, a chord change). Found from the spectral flux of a mono signal every
// 23 ms, each then placed to a few milliseconds by a finer look around it. One thread feeds the
// signal block by block as the song decodes; any thread may ask for the onsets found so far.
class TOnsetDetector {
public:
    struct TOnset {
        double Seconds = 0;
        float Strength = 0; // the flux that found it: more new sound, larger
    };
    // How far a point set by hand looks for an onset to move to.
    static constexpr int kSnapWithinMs = 300;

    TOnsetDetector() = default;
    TOnsetDetector(const TOnsetDetector& other);
    TOnsetDetector& operator=(const TOnsetDetector& other);

    // Starts a signal of this rate (samples per second, not necessarily whole).
    void Start(double sampleRate);
    // Appends count samples.
    void Add(const float* samples, int count);
    // The signal has ended: the onsets of its last moments are decided.
    void Finish();

    // The onsets found so far, in time order.
    std::vector<TOnset> Onsets() const;
    // The onset nearest to ms, at most withinMs before or after it, in ms. None when no onset is
    // that near, or when the signal has not been looked at as far as ms + withinMs yet.
    std::optional<int> NearestMs(int ms, int withinMs = kSnapWithinMs) const;
    // How far the onsets are final, in seconds (the whole signal once Finish has run).
    double DecidedSeconds() const;

private:
    void Frame();       // the next flux frame, its samples all present
    void Decide(int c); // whether flux frame c is an onset, once its neighbours are known
    double Refine(int c);
    float At(int64_t sample) const; // 0 outside what has been kept

    double rate_ = 0;
    int size_ = 0; // flux frame, about 46 ms
    int hop_ = 0;
    int fineSize_ = 0; // the finer look, about 12 ms
    int fineHop_ = 0;
    TRealFft fft_, fineFft_;
    std::vector<float> window_, fineWindow_;
    static constexpr int kKeep = 8;    // frames whose bands' rises are kept for the finer look
    std::vector<int> band_, fineBand_; // per transform bin
    std::vector<float> rises_[kKeep];  // per band, how much it gained at frame n (n % kKeep)
    std::vector<float> block_, power_, bandPower_;
    std::vector<float> last_;    // the previous frame's compressed band magnitudes
    std::vector<float> flux_;    // per frame
    std::vector<float> samples_; // the recent signal; samples_[0] is sample base_
    int64_t base_ = 0;
    int64_t received_ = 0;
    int frames_ = 0;        // flux frames computed
    int decided_ = 0;       // frames whose onset question is settled
    int lastOnset_ = -1000; // frame of the last onset
    float level_ = 0;       // a slowly falling peak of the flux: how loud new notes are here

    struct Found {
        std::vector<TOnset> Onsets;
        double Decided = 0;
        bool Finished = false;
    };
    mutable std::mutex mutex_; // guards found_, which other threads read
    Found found_;
};
