#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "audio/dspUtils.h"

struct TStreamFormat;

// Gain factors are integers in units of 1/10000: 10000 leaves the data unchanged.
inline constexpr int kUnityGain = 10000;

// Scales every sample of the whole frames in buffer by factor / 10000, truncating toward zero and
// clamping to the sample width. Widths other than 8, 16, 24 and 32 bits are left untouched.
void ApplyGain(void* buffer, int byteCount, int bitsPerSample, int factor, int channels);

// Averages each frame's channels (truncating toward zero) into one sample packed at the front of
// buffer; the caller then takes byteCount / channels bytes. Only for 1 or 2 channels.
void MixToMono(void* buffer, int byteCount, int bitsPerSample, int channels);

// Where a section's PCM comes from: fills buffer with up to count bytes, answers the count
// delivered, 0 or negative when no more data comes.
using TPcmReader = std::function<int(void* buffer, int count)>;

// What an encoder keeps for one section while shaping it chunk by chunk.
struct TShapingState {
    int Volume = kUnityGain;
    int64_t FadeInBytes = 0;
    int64_t FadeOutBytes = 0;
    int64_t Done = 0;      // bytes already passed through the fade-in
    int64_t Remaining = 0; // bytes of the section not read yet
    int BitsPerSample = 0;
    int Channels = 0;
    int FrameSize = 0; // bytes per frame of the source
    // The seamless loop: the section's last LoopBytes are cross-faded, at equal power, with the
    // LoopBytes of the song just before the section (Preroll, volume applied), so that the ring's end
    // runs on into its start. 0: no loop.
    int64_t LoopBytes = 0;
    std::vector<uint8_t> Preroll;

    // Sets the state up for a section of totalBytes in format. The fade lengths and the section are
    // cut down to whole frames so that every chunk, and every fade step, covers whole frames.
    void Start(const TStreamFormat& format, int64_t totalBytes, int fadeInMs, int fadeOutMs, int volume);
    // After Start: loops the section into preroll (the PCM before its start, whole frames, no longer
    // than the section) instead of fading it in and out.
    void StartLoop(std::vector<uint8_t> preroll);
};

struct TShapingStepResult {
    int Bytes = 0;     // PCM bytes read into the buffer and shaped (whole frames)
    bool More = false; // the section has more to read
};

// One shaping step: reads the next chunk of at most bufferSize bytes (less before the fade-out
// starts, so that a chunk ends exactly where it begins), applies the volume, then the fades.
// A read that delivers nothing ends the section, as the end of the song does.
TShapingStepResult ShapeSectionStep(TShapingState& state, uint8_t* buffer, int bufferSize,
                                    const TPcmReader& read);

// Fade factor (0 .. 10000) for a position inside a fade of fadeBytes.
int FadeFactor(int64_t position, int64_t fadeBytes);
