/*
 * Clamps samples to each width, packs and unpacks 24-bit little-endian samples, and converts 8,
 * 16, 24 and 32-bit PCM to 16 bits or to floats, which FramesToFloat applies frame by frame.
 */
#include "audio/dspUtils.h"

#include <algorithm>
#include <cstring>

int32_t ClampSample8(int32_t value) {
    return std::clamp<int32_t>(value, -128, 127);
}

int32_t ClampSample16(int32_t value) {
    return std::clamp<int32_t>(value, -32768, 32767);
}

int32_t ClampSample24(int32_t value) {
    return std::clamp<int32_t>(value, -8388608, 8388607);
}

int32_t ClampSample32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, -2147483647, 2147483647));
}

int32_t ReadSample24(const uint8_t* source) {
    return static_cast<int32_t>(source[0]) + static_cast<int32_t>(source[1]) * 256 +
           static_cast<int32_t>(static_cast<int8_t>(source[2])) * 65536;
}

void WriteSample24(int32_t value, uint8_t* destination) {
    const auto bits = static_cast<uint32_t>(value);
    destination[0] = static_cast<uint8_t>(bits);
    destination[1] = static_cast<uint8_t>(bits >> 8);
    // A value outside the 24-bit range loses its top byte: 8388608 is written 00 00 80 and read
    // back as −8388608.
    destination[2] = static_cast<uint8_t>(bits >> 16);
}

int16_t SampleTo16(const uint8_t* sample, int bitsPerSample) {
    switch (bitsPerSample) {
    case 8:
        // 8-bit PCM is unsigned: 0 maps to −32768, 128 to 0, 255 to 32512.
        return static_cast<int16_t>((static_cast<int32_t>(*sample) - 128) * 256);
    case 16: {
        int16_t s;
        std::memcpy(&s, sample, 2);
        return s;
    }
    case 24:
        return static_cast<int16_t>(ReadSample24(sample) >> 8);
    case 32: {
        int32_t s;
        std::memcpy(&s, sample, 4);
        return static_cast<int16_t>(s >> 16);
    }
    default:
        return 0;
    }
}

float SampleToFloatAnyWidth(const uint8_t* sample, int bitsPerSample) {
    switch (bitsPerSample) {
    case 8:
        return static_cast<float>(static_cast<int32_t>(*sample) - 128) / 128.0f;
    case 16: {
        int16_t s;
        std::memcpy(&s, sample, 2);
        return static_cast<float>(s) / 32768.0f;
    }
    case 24:
        return static_cast<float>(ReadSample24(sample)) / 8388608.0f;
    case 32: {
        int32_t s;
        std::memcpy(&s, sample, 4);
        // Divided in double so the 32-bit value is not first rounded to a float's 24-bit mantissa.
        return static_cast<float>(static_cast<double>(s) / 2147483648.0);
    }
    default:
        return 0.0f;
    }
}

void FramesToFloat(const uint8_t* pcm, int frames, int bitsPerSample, int channels, int outChannels,
                   float* out) {
    const int width = bitsPerSample / 8;
    const int frameBytes = width * channels;
    // For a mono source r reads the same sample as l, so both outputs carry it; channels past the
    // first two are skipped by the frameBytes stride.
    const int right = channels > 1 ? width : 0;
    for (int i = 0; i < frames; ++i) {
        const uint8_t* frame = pcm + static_cast<size_t>(i) * frameBytes;
        const float l = SampleToFloat(frame, bitsPerSample);
        const float r = SampleToFloat(frame + right, bitsPerSample);
        if (outChannels == 1) {
            out[i] = (l + r) * 0.5f;
        } else {
            out[2 * i] = l;
            out[2 * i + 1] = r;
        }
    }
}
