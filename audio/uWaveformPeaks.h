#pragma once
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

private:
    void CloseColumn(); // mutex_ held

    mutable std::mutex mutex_;
    std::vector<TColumn> levels_[kLevels];
    int64_t framesPerColumn_ = 0;
    int columns_ = 0; // expected columns at the finest level; grows when the length was unknown
    int filled_ = 0;  // finest columns complete
    bool finished_ = false;
    bool growing_ = false;

    // The writer's own state (no lock needed: one writer).
    int channels_ = 0;
    int bits_ = 0;
    int64_t inColumn_ = 0;
    TColumn current_{1.0f, -1.0f};
    TFrameAssembler frames_;
};
