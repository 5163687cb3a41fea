#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// Sample-level helpers shared by the PCM routines and the encoders: clamps to each sample width,
// 24-bit packing, and the width conversion the MP3 path needs.

int32_t ClampSample8(int32_t value);
int32_t ClampSample16(int32_t value);
int32_t ClampSample24(int32_t value);
// The low bound is -2147483647 (not INT32_MIN), so negating a clamped sample never overflows.
int32_t ClampSample32(int64_t value);

// byte0 + byte1 * 256 + signed byte2 * 65536
int32_t ReadSample24(const uint8_t* source);
// The low three bytes of value, low byte first.
void WriteSample24(int32_t value, uint8_t* destination);

// One sample of an 8, 16, 24 or 32-bit width as 16 bits, keeping the top bits (8-bit data loses
// its bias; wider data is shifted down, rounding toward minus infinity). 0 for other widths.
int16_t SampleTo16(const uint8_t* sample, int bitsPerSample);
// One sample of an 8, 16, 24 or 32-bit width scaled to -1 .. 1 (full scale = 1). 0 for other widths.
float SampleToFloatAnyWidth(const uint8_t* sample, int bitsPerSample);
// The same, with 16 bits (what most songs decode to) converted inline: the overview and the chorus
// features call it for every sample of a song.
inline float SampleToFloat(const uint8_t* sample, int bitsPerSample) {
    if (bitsPerSample != 16) return SampleToFloatAnyWidth(sample, bitsPerSample);
    int16_t s;
    std::memcpy(&s, sample, 2);
    return static_cast<float>(s) / 32768.0f;
}

// Hands out the whole frames of interleaved PCM that arrives block by block, keeping the bytes of a
// frame split between two blocks until the rest comes.
class TFrameAssembler {
public:
    void Reset(int frameBytes) {
        frameBytes_ = frameBytes;
        partial_.clear();
    }
    // fn(const uint8_t* frame) for each whole frame, in order.
    template <typename Fn> void Feed(const void* data, int bytes, Fn&& fn) {
        if (frameBytes_ <= 0 || bytes <= 0) return;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        const uint8_t* end = p + bytes;
        if (!partial_.empty()) {
            const size_t n = std::min<size_t>(frameBytes_ - partial_.size(), static_cast<size_t>(end - p));
            partial_.insert(partial_.end(), p, p + n);
            p += n;
            if (partial_.size() < static_cast<size_t>(frameBytes_)) return;
            fn(static_cast<const uint8_t*>(partial_.data()));
            partial_.clear();
        }
        for (; end - p >= frameBytes_; p += frameBytes_)
            fn(p);
        partial_.assign(p, end);
    }

private:
    int frameBytes_ = 0;
    std::vector<uint8_t> partial_;
};

// frames of interleaved PCM (channels of bitsPerSample) as interleaved floats of outChannels (1 or
// 2): mono is the mean of the front pair, stereo the front pair (a mono source on both sides).
void FramesToFloat(const uint8_t* pcm, int frames, int bitsPerSample, int channels, int outChannels,
                   float* out);
