#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "audio/dspUtils.h"

// The min/max overview of a song that a waveform is drawn from. One thread fills it from the left
// while it decodes; any thread may read what is there so far.
class TWaveformPeaks {
public:
    struct TColumn {
        float Min = 0; // -1 .. 1, over every channel
        float Max = 0;
    };
    // The finest level's columns over the whole song; each coarser level has a quarter as many.
    static constexpr int kFinestColumns = 16384;
    static constexpr int kLevels = 4;
    // Below the finest level, for a close look at a few seconds: columns of at most 1/200 s (a pixel
    // each of a strip 1200 pixels wide showing 6 s), kept in 16 bits. Past kMaxDetailColumns (4 MiB;
    // songs longer than 87 minutes) the columns widen instead, so the memory stays bounded. Songs
    // short enough that the finest level is already that fine have no detail level.
    static constexpr int kDetailColumnsPerSecond = 200;
    static constexpr int kMaxDetailColumns = 1 << 20;

    // Starts a song of the given layout and length; durationSeconds <= 0 when unknown (the columns
    // then cover 10 ms each and the overview grows as it fills).
    void Start(int sampleRate, int channels, int bitsPerSample, double durationSeconds);
    // Appends interleaved PCM in the layout given to Start (whole frames or not).
    void Add(const void* pcm, int bytes);
    // The song has ended: the last partial column counts, and the overview covers what was decoded.
    void Finish();

    // How much of the song is covered so far, 0 .. 1.
    double Filled() const;
    bool Finished() const;
    // width columns over the whole song, each merged from the finest level that has at least width
    // columns; answers how many from the left are computed (the rest are zero).
    int Columns(int width, std::vector<TColumn>& out) const;
    // Columns held at a level (0 = finest).
    int LevelSize(int level) const;

    // width columns over fromSeconds .. toSeconds of the song, each the peaks of the samples under it
    // from the finest columns held. A column before the song's start, past its end, or not decoded
    // yet holds nothing: Min > Max. Answers how many columns hold peaks.
    int Detail(double fromSeconds, double toSeconds, int width, std::vector<TColumn>& out) const;
    // Frames per column of the detail level (0: none, the finest level serves) and its columns so far.
    int64_t DetailFramesPerColumn() const;
    int DetailSize() const;
    // Frames per column of the finest level.
    int64_t FramesPerColumn() const;
    // Bytes the columns of every level take.
    size_t MemoryBytes() const;

private:
    struct TDetailColumn {
        int16_t Min = 0;
        int16_t Max = 0;
    };
    void CloseColumn(); // mutex_ held
    void CloseDetail(); // mutex_ held
    // The writer's peaks since the last column edge go into both open columns.
    void Fold(float lo, float hi, int64_t frames);
    int64_t FramesToEdge() const;

    mutable std::mutex mutex_;
    std::vector<TColumn> levels_[kLevels];
    std::vector<TDetailColumn> detail_;
    int64_t framesPerColumn_ = 0;
    int64_t detailFrames_ = 0; // 0: no detail level
    int columns_ = 0;          // expected columns at the finest level; grows when the length was unknown
    int filled_ = 0;           // finest columns complete
    int sampleRate_ = 0;
    int64_t framesTotal_ = 0; // frames decoded, once finished
    bool finished_ = false;
    bool growing_ = false;

    // The writer's own state (no lock needed: one writer).
    int channels_ = 0;
    int bits_ = 0;
    int64_t inColumn_ = 0;
    int64_t inDetail_ = 0;
    int64_t framesIn_ = 0;
    TColumn current_{1.0f, -1.0f};
    TColumn currentDetail_{1.0f, -1.0f};
    TFrameAssembler frames_;
};
