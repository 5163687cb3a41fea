/*
 * Scales, mixes and shapes little-endian PCM in place, with gains as fixed-point factors where
 * kUnityGain leaves a sample unchanged. TShapingState::Start sets the layout, the fade lengths and
 * the section's byte count. An optional StartLoop then hands over the song's audio from just
 * before the section. ShapeSectionStep is called repeatedly: each call pulls whole frames from a
 * reader and applies volume, fade-in, loop crossfade and fade-out according to where those bytes
 * sit in the section. ReadSample and WriteClamped let the per-frame steps treat 8, 16, 24 and
 * 32-bit samples as signed 64-bit values.
 */
#include "audio/uDSPFunc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "player/ZEZadedeAbi.h"

// Samples are copied byte for byte into native integers, which gives their correct values only on
// a little-endian host.
static_assert(std::endian::native == std::endian::little, "PCM is handled as little-endian in place");

namespace {

// v * factor / 10000 for one width; the product is 64-bit wherever 32 bits could overflow.
void Gain8(uint8_t* p, int64_t samples, int factor) {
    for (int64_t i = 0; i < samples; ++i) {
        // 8-bit PCM is unsigned around 128, so it is centred before scaling and shifted back after
        // clamping: with factor 20000, a byte of 250 gives 244, clamped to 127 and written as 255.
        const int64_t v = (static_cast<int64_t>(p[i]) - 128) * factor / kUnityGain;
        p[i] = static_cast<uint8_t>(std::clamp<int64_t>(v, -128, 127) + 128);
    }
}

// A table of every 16-bit sample's result pays for itself from a few thousand samples on (a volume
// over a whole section); it is kept per thread for the last factor.
constexpr int64_t kTableFromSamples = 4096;

// Returns a pointer to the middle entry so a signed sample indexes it directly, table[-32768]
// being the first. The table is rebuilt only when the factor differs from this thread's last one.
// Division truncates toward zero, so factor 5000 maps -3 to -1.
const int16_t* Gain16Table(int factor) {
    thread_local std::vector<int16_t> table;
    thread_local int tableFactor = 0;
    if (table.empty() || tableFactor != factor) {
        table.resize(65536);
        for (int s = -32768; s <= 32767; ++s)
            table[static_cast<size_t>(s + 32768)] =
                static_cast<int16_t>(std::clamp<int32_t>(s * factor / kUnityGain, -32768, 32767));
        tableFactor = factor;
    }
    return table.data() + 32768;
}

// The range test below keeps the int products exact, since even -32768 * 65535 stays under 2^31;
// the table is built with the same products.
void Gain16(uint8_t* p, int64_t samples, int factor) {
    // 32767 * 65535 still fits in 32 bits.
    if (factor >= -65535 && factor <= 65535) {
        // Filling the table costs 65536 products, so shorter runs compute each sample directly.
        if (samples >= kTableFromSamples) {
            const int16_t* table = Gain16Table(factor);
            for (int64_t i = 0; i < samples; ++i) {
                int16_t s;
                std::memcpy(&s, p + i * 2, 2);
                std::memcpy(p + i * 2, &table[s], 2);
            }
            return;
        }
        for (int64_t i = 0; i < samples; ++i) {
            int16_t s;
            std::memcpy(&s, p + i * 2, 2);
            const auto out =
                static_cast<int16_t>(std::clamp<int32_t>(s * factor / kUnityGain, -32768, 32767));
            std::memcpy(p + i * 2, &out, 2);
        }
        return;
    }
    // Factors beyond ±65535 could overflow 32 bits, so the product is taken in 64 bits.
    for (int64_t i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, p + i * 2, 2);
        const int64_t v = static_cast<int64_t>(s) * factor / kUnityGain;
        const auto out = static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
        std::memcpy(p + i * 2, &out, 2);
    }
}

void Gain24(uint8_t* p, int64_t samples, int factor) {
    for (int64_t i = 0; i < samples; ++i) {
        const int64_t v = static_cast<int64_t>(ReadSample24(p + i * 3)) * factor / kUnityGain;
        WriteSample24(static_cast<int32_t>(std::clamp<int64_t>(v, -8388608, 8388607)), p + i * 3);
    }
}

void Gain32(uint8_t* p, int64_t samples, int factor) {
    for (int64_t i = 0; i < samples; ++i) {
        int32_t s;
        std::memcpy(&s, p + i * 4, 4);
        const int32_t out = ClampSample32(static_cast<int64_t>(s) * factor / kUnityGain);
        std::memcpy(p + i * 4, &out, 4);
    }
}

// Scales sampleCount samples; false for a width this module does not handle.
bool GainSamples(uint8_t* p, int64_t samples, int bitsPerSample, int factor) {
    switch (bitsPerSample) {
    case 8:
        Gain8(p, samples, factor);
        return true;
    case 16:
        Gain16(p, samples, factor);
        return true;
    case 24:
        Gain24(p, samples, factor);
        return true;
    case 32:
        Gain32(p, samples, factor);
        return true;
    default:
        return false;
    }
}

// Callers check this first because ReadSample and WriteClamped treat any other width as 32-bit.
bool IsHandledWidth(int bitsPerSample) {
    return bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
}

// Gives a signed value at any width, 8-bit recentred from its unsigned form, so the channels can
// be summed and blended in 64-bit arithmetic.
int64_t ReadSample(const uint8_t* p, int bitsPerSample) {
    switch (bitsPerSample) {
    case 8:
        return static_cast<int64_t>(*p) - 128;
    case 16: {
        int16_t s;
        std::memcpy(&s, p, 2);
        return s;
    }
    case 24:
        return ReadSample24(p);
    default: {
        int32_t s;
        std::memcpy(&s, p, 4);
        return s;
    }
    }
}

// The inverse of ReadSample: it clamps to the width's range, then stores the value, adding the 128
// offset back for 8-bit.
void WriteClamped(uint8_t* p, int bitsPerSample, int64_t v) {
    switch (bitsPerSample) {
    case 8:
        *p = static_cast<uint8_t>(std::clamp<int64_t>(v, -128, 127) + 128);
        break;
    case 16: {
        const auto s = static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
        std::memcpy(p, &s, 2);
        break;
    }
    case 24:
        WriteSample24(static_cast<int32_t>(std::clamp<int64_t>(v, -8388608, 8388607)), p);
        break;
    default: {
        const int32_t s = ClampSample32(v);
        std::memcpy(p, &s, 4);
        break;
    }
    }
}

} // namespace

// Only whole frames are scaled: 10 bytes of 16-bit stereo make 2 frames, so the last 2 bytes stay
// as they are.
void ApplyGain(void* buffer, int byteCount, int bitsPerSample, int factor, int channels) {
    if (!IsHandledWidth(bitsPerSample) || channels <= 0 || byteCount <= 0 || factor == kUnityGain) return;
    const int64_t frames = byteCount / (bitsPerSample / 8) / channels;
    GainSamples(static_cast<uint8_t*>(buffer), frames * channels, bitsPerSample, factor);
}

// Averages each frame into the first byteCount / channels bytes, truncating toward zero. Mono
// samples are rewritten unchanged, and more than two channels leaves the buffer untouched.
void MixToMono(void* buffer, int byteCount, int bitsPerSample, int channels) {
    if (!IsHandledWidth(bitsPerSample) || (channels != 1 && channels != 2) || byteCount <= 0) return;
    const int width = bitsPerSample / 8;
    const int64_t frames = byteCount / width / channels;
    auto* p = static_cast<uint8_t*>(buffer);
    for (int64_t i = 0; i < frames; ++i) {
        const uint8_t* frame = p + i * width * channels;
        int64_t sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += ReadSample(frame + c * width, bitsPerSample);
        // Sample i lands at or before frame i, which has just been read.
        WriteClamped(p + i * width, bitsPerSample, sum / channels);
    }
}

// The factor rises linearly from 0 to kUnityGain: with fadeBytes 4000, position 1000 gives 2500. A
// non-positive position, or the NaN from 0/0, fails the negated test and gives 0. A position of
// fadeBytes or beyond gives unity.
int FadeFactor(int64_t position, int64_t fadeBytes) {
    const double factor = static_cast<double>(position) / static_cast<double>(fadeBytes) * kUnityGain;
    if (!(factor > 0)) return 0;
    if (factor >= kUnityGain) return kUnityGain;
    return static_cast<int>(factor);
}

// Resets the per-section counters and converts fade lengths to bytes, rounded down to whole
// frames. At 44100 Hz 16-bit stereo a millisecond is 176.4 bytes, so 3 ms gives 529.2, then 529,
// then 528.
void TShapingState::Start(const TStreamFormat& format, int64_t totalBytes, int fadeInMs, int fadeOutMs,
                          int volume) {
    BitsPerSample = format.BitsPerSample;
    Channels = format.Channels;
    FrameSize = (BitsPerSample / 8) * Channels;
    Volume = volume;
    Done = 0;
    LoopBytes = 0;
    Preroll.clear();
    const double bytesPerMs =
        static_cast<double>(format.SampleRate) * (BitsPerSample / 8) * Channels / 1000.0;
    auto fadeBytes = [&](int ms) -> int64_t {
        const double bytes = bytesPerMs * ms;
        if (!(bytes > 0) || FrameSize <= 0) return 0;
        const auto whole = static_cast<int64_t>(bytes);
        return whole - whole % FrameSize;
    };
    FadeInBytes = fadeBytes(fadeInMs);
    FadeOutBytes = fadeBytes(fadeOutMs);
    Remaining = FrameSize > 0 && totalBytes > 0 ? totalBytes - totalBytes % FrameSize : 0;
}

// Must follow Start, which sets FrameSize and Remaining. The preroll is cut to whole frames and
// then to its last Remaining bytes, so the crossfade fits within the section. Fades are turned
// off, and volume is applied here once because the section's samples are scaled before being
// blended with it.
void TShapingState::StartLoop(std::vector<uint8_t> preroll) {
    if (FrameSize <= 0) return;
    preroll.resize(preroll.size() - preroll.size() % static_cast<size_t>(FrameSize));
    if (static_cast<int64_t>(preroll.size()) > Remaining)
        preroll.erase(preroll.begin(), preroll.end() - Remaining);
    FadeInBytes = FadeOutBytes = 0;
    LoopBytes = static_cast<int64_t>(preroll.size());
    Preroll = std::move(preroll);
    if (Volume != kUnityGain)
        ApplyGain(Preroll.data(), static_cast<int>(Preroll.size()), BitsPerSample, Volume, Channels);
}

namespace {

// Frame k (of loopFrames) of the loop's tail: the section's fading out as the song before its start
// fades in, at equal power; the last frame is all the song before the start, so the ring's end runs
// on into its first frame.
void CrossFadeFrame(uint8_t* frame, const uint8_t* preroll, int64_t k, int64_t loopFrames, int bits,
                    int channels) {
    // The angle reaches exactly pi/2 at k = loopFrames - 1, and cos² + sin² = 1 keeps the summed
    // power even. With loopFrames 4, frame 0 weights the section by about 0.92 and the preroll by
    // 0.38.
    const double angle = M_PI / 2 * static_cast<double>(k + 1) / static_cast<double>(loopFrames);
    const double out = std::cos(angle), in = std::sin(angle);
    const int width = bits / 8;
    for (int c = 0; c < channels; ++c) {
        const double v = out * static_cast<double>(ReadSample(frame + c * width, bits)) +
                         in * static_cast<double>(ReadSample(preroll + c * width, bits));
        WriteClamped(frame + c * width, bits, std::llround(v));
    }
}

} // namespace

// Returns the bytes produced and a flag that another call can give more; call it after Start until
// that flag is false.
TShapingStepResult ShapeSectionStep(TShapingState& st, uint8_t* buffer, int bufferSize,
                                    const TPcmReader& read) {
    const int frameSize = st.FrameSize;
    if (frameSize <= 0 || st.Remaining <= 0 || !read) return {};
    const int wholeBuffer = bufferSize - bufferSize % frameSize;
    // A buffer smaller than one frame holds nothing and yields the empty result.
    if (wholeBuffer <= 0) return {};

    // Cutting the chunk where the fade-out starts puts each chunk wholly before it or wholly
    // inside it. With Remaining 10000, FadeOutBytes 4000 and an 8192-byte buffer, the chunk is
    // 6000 and the next call starts at Remaining 4000.
    int64_t chunk = std::min<int64_t>(st.Remaining, wholeBuffer);
    if (st.FadeOutBytes < st.Remaining && st.Remaining - chunk < st.FadeOutBytes)
        chunk = st.Remaining - st.FadeOutBytes;

    int got = 0;
    bool ended = false;
    // The reader may return less than asked, so it is called until the chunk is full; zero or less
    // marks the song's end, and min caps an over-reported count.
    while (got < chunk) {
        const int want = static_cast<int>(chunk) - got;
        const int n = read(buffer + got, want);
        if (n <= 0) {
            ended = true;
            break;
        }
        got += std::min(n, want);
    }
    // A song that stops inside a frame leaves a part frame nobody could shape or play.
    got -= got % frameSize;

    // Volume comes first, so fades and crossfade act on scaled samples, matching the preroll
    // scaled in StartLoop.
    if (st.Volume != kUnityGain) ApplyGain(buffer, got, st.BitsPerSample, st.Volume, st.Channels);

    // Done counts section bytes already passed, and each fading frame gets the factor for its
    // position, so the first frame is silenced. Done keeps counting past the fade, which ends this
    // block's work once the fade is over.
    if (st.FadeInBytes > 0 && st.Done <= st.FadeInBytes && IsHandledWidth(st.BitsPerSample)) {
        int offset = 0;
        // Frames past the fade get factor 10000, which changes nothing: skip them.
        for (; offset < got && st.Done < st.FadeInBytes; offset += frameSize, st.Done += frameSize) {
            const int factor = FadeFactor(st.Done, st.FadeInBytes);
            if (factor != kUnityGain) GainSamples(buffer + offset, st.Channels, st.BitsPerSample, factor);
        }
        st.Done += got - offset;
    }

    // For each frame among the section's last LoopBytes, left is its distance to the end, and k
    // picks the preroll frame at the same distance past the preroll's start. The frame at left =
    // LoopBytes blends with preroll frame 0, and the last frame takes the preroll's last frame in
    // full.
    if (st.LoopBytes > 0 && st.Remaining - got < st.LoopBytes && IsHandledWidth(st.BitsPerSample)) {
        const int64_t loopFrames = st.LoopBytes / frameSize;
        for (int offset = 0; offset < got; offset += frameSize) {
            const int64_t left = st.Remaining - offset; // bytes from this frame to the section's end
            if (left > st.LoopBytes) continue;
            const int64_t k = (st.LoopBytes - left) / frameSize;
            CrossFadeFrame(buffer + offset, st.Preroll.data() + k * frameSize, k, loopFrames,
                           st.BitsPerSample, st.Channels);
        }
    }

    // Only chunks wholly inside the fade-out get here. r falls by a frame per frame, so the factor
    // runs from unity down to frameSize / FadeOutBytes of it, never quite 0.
    if (st.FadeOutBytes > 0 && st.Remaining <= st.FadeOutBytes && IsHandledWidth(st.BitsPerSample)) {
        int64_t r = st.Remaining;
        for (int offset = 0; offset < got; offset += frameSize, r -= frameSize) {
            const int factor = FadeFactor(r, st.FadeOutBytes);
            if (factor != kUnityGain) GainSamples(buffer + offset, st.Channels, st.BitsPerSample, factor);
        }
    }

    st.Remaining -= got;
    // A short read ends the section even with bytes remaining, since the flag also needs the
    // reader not to have ended.
    return {got, !ended && got > 0 && st.Remaining > 0};
}
