// Sample arithmetic and the section shaping step shared by both encoders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "audio/uDSPFunc.h"
#include "player/ZEZadedeAbi.h"

namespace {

// Copies the samples into bytes in host byte order, two bytes per sample, as the DSP functions
// read 16-bit PCM from a byte buffer.
std::vector<uint8_t> Pcm16(std::initializer_list<int16_t> samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), std::data(samples), bytes.size());
    return bytes;
}

// Reads the i-th 16-bit sample through memcpy, so the byte buffer needs no 16-bit alignment.
int16_t At16(const std::vector<uint8_t>& bytes, size_t i) {
    int16_t s;
    std::memcpy(&s, bytes.data() + i * 2, 2);
    return s;
}

// Every field other than width, channels and rate stays value-initialised; the rate defaults to
// 44100 Hz.
TStreamFormat Format(int bits, int channels, int rate = 44100) {
    TStreamFormat f{};
    f.BitsPerSample = bits;
    f.Channels = channels;
    f.SampleRate = rate;
    return f;
}

} // namespace

TEST(DspClamps, LimitEachWidth) {
    EXPECT_EQ(ClampSample8(200), 127);
    EXPECT_EQ(ClampSample8(-129), -128);
    EXPECT_EQ(ClampSample16(40000), 32767);
    EXPECT_EQ(ClampSample16(-40000), -32768);
    EXPECT_EQ(ClampSample24(8388608), 8388607);
    EXPECT_EQ(ClampSample24(-8388609), -8388608);
    // Two to the 40th is far above the 32-bit range and clamps to the largest int32.
    EXPECT_EQ(ClampSample32(int64_t{1} << 40), 2147483647);
    // The 32-bit clamp is symmetric: the most negative int32 comes back one higher, as
    // -2147483647.
    EXPECT_EQ(ClampSample32(-2147483648LL), -2147483647);
}

TEST(DspSample24, ReadsSignedAndWritesLowThreeBytes) {
    // Bytes are low first, and the top byte 0xFF carries the sign, so the value is 0xFF0201 minus
    // 2^24, which is -65023.
    uint8_t b[3] = {0x01, 0x02, 0xFF};
    EXPECT_EQ(ReadSample24(b), 1 + 2 * 256 - 65536);
    // Only the low three bytes of the two's complement of -2 are written: FE FF FF.
    WriteSample24(-2, b);
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(b[2], 0xFF);
    EXPECT_EQ(ReadSample24(b), -2);
}

TEST(DspApplyGain, SixteenBitTruncatesAndClamps) {
    auto pcm = Pcm16({30000, -30000, 3, -3});
    // 10000 is unity, so 15000 is 1.5: 30000 gives 45000 and clamps to 32767, and -3 gives -4.5,
    // truncated toward zero to -4.
    ApplyGain(pcm.data(), 8, 16, 15000, 2);
    EXPECT_EQ(At16(pcm, 0), 32767);
    EXPECT_EQ(At16(pcm, 1), -32768);
    EXPECT_EQ(At16(pcm, 2), 4); // 4.5 truncated
    EXPECT_EQ(At16(pcm, 3), -4);
}

TEST(DspApplyGain, EightBitWorksAroundTheBias) {
    std::vector<uint8_t> pcm{0, 200, 128, 129};
    // 8-bit samples are unsigned around 128, so the bias comes off before the gain and goes back
    // on after: 129 is 1, doubled to 2, stored as 130.
    ApplyGain(pcm.data(), 4, 8, 20000, 1);
    EXPECT_EQ(pcm[0], 0);   // -128 * 2 clamped to -128
    EXPECT_EQ(pcm[1], 255); // 72 * 2 = 144, clamped to 127
    EXPECT_EQ(pcm[2], 128);
    EXPECT_EQ(pcm[3], 130);
}

TEST(DspApplyGain, TwentyFourBitUsesA64BitProduct) {
    std::vector<uint8_t> pcm(6);
    // 8000000 times 15000 is 1.2e11, beyond 32 bits; the result 12000000 clamps to the 24-bit
    // maximum.
    WriteSample24(8000000, pcm.data());
    WriteSample24(-7, pcm.data() + 3);
    ApplyGain(pcm.data(), 6, 24, 15000, 2);
    EXPECT_EQ(ReadSample24(pcm.data()), 8388607);
    EXPECT_EQ(ReadSample24(pcm.data() + 3), -10); // -10.5 truncated toward zero
}

TEST(DspApplyGain, ThirtyTwoBitNeverStoresTheMostNegativeValue) {
    int32_t pcm[2] = {-1073741824, 1000000000};
    // -1073741824 doubled is exactly -2^31, which the symmetric clamp turns into -2147483647.
    ApplyGain(pcm, 8, 32, 20000, 2);
    EXPECT_EQ(pcm[0], -2147483647);
    EXPECT_EQ(pcm[1], 2000000000);
}

TEST(DspApplyGain, LeavesPartFramesUnityAndOtherWidthsAlone) {
    auto pcm = Pcm16({100, 100, 100}); // one stereo frame and half of another
    // Six bytes of 16-bit stereo hold one whole 4-byte frame; the third sample lies in a part
    // frame and keeps its 100.
    ApplyGain(pcm.data(), 6, 16, 20000, 2);
    EXPECT_EQ(At16(pcm, 0), 200);
    EXPECT_EQ(At16(pcm, 2), 100);

    auto unity = Pcm16({-32768, 32767});
    // A factor of 10000 leaves even the extreme samples as they are.
    ApplyGain(unity.data(), 4, 16, 10000, 2);
    EXPECT_EQ(unity, Pcm16({-32768, 32767}));

    std::vector<uint8_t> odd{1, 2, 3, 4, 5, 6};
    // A width of 12 bits is not handled, so the bytes come back unchanged.
    ApplyGain(odd.data(), 6, 12, 20000, 1);
    EXPECT_EQ(odd, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(DspApplyGain, LargeFactorsDoNotOverflow) {
    auto pcm = Pcm16({20000, -1});
    // A factor of 200000 is twenty times: 20000 gives 400000, clamped to 32767, and -1 gives -20;
    // 20000 times 200000 is 4e9, beyond 32 bits.
    ApplyGain(pcm.data(), 4, 16, 200000, 2);
    EXPECT_EQ(At16(pcm, 0), 32767);
    EXPECT_EQ(At16(pcm, 1), -20);
}

// A whole section's volume goes through a table of results; it must give what the arithmetic
// gives, whichever factor came before on the same thread.
TEST(DspApplyGain, LongBuffersTruncateAndClampAsShortOnes) {
    // Repeated 1024 times this is 8192 samples, 16384 bytes, so the long-buffer path is taken.
    const std::vector<int16_t> pattern{30000, -30000, 3, -3, 7, -7, -32768, 32767};
    struct Case {
        int factor;
        std::vector<int16_t> expected;
    };
    // For 7000: 7 times 0.7 is 4.9, truncated to 4, and -32768 gives -22937.6, truncated to
    // -22937; for -5000: 32767 gives -16383.5, truncated to -16383; the third case repeats the
    // first after 7000 was used.
    const Case cases[] = {
        {15000, {32767, -32768, 4, -4, 10, -10, -32768, 32767}},
        {7000, {21000, -21000, 2, -2, 4, -4, -22937, 22936}},
        {15000, {32767, -32768, 4, -4, 10, -10, -32768, 32767}},
        {-5000, {-15000, 15000, -1, 1, -3, 3, 16384, -16383}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> pcm;
        for (int i = 0; i < 1024; ++i)
            pcm.insert(pcm.end(), pattern.begin(), pattern.end());
        // The byte count is two per sample.
        ApplyGain(pcm.data(), static_cast<int>(pcm.size() * 2), 16, c.factor, 2);
        for (size_t i = 0; i < pcm.size(); ++i)
            ASSERT_EQ(pcm[i], c.expected[i % pattern.size()]) << "factor " << c.factor << ", sample " << i;
    }
}

TEST(DspMixToMono, AveragesTowardZeroInPlace) {
    // Pairs are averaged into the first half of the buffer: (-3, 0) gives -1, (10, 20) gives 15,
    // and two 32767s sum beyond 16 bits yet average back to 32767.
    auto pcm = Pcm16({-3, 0, 10, 20, 32767, 32767});
    MixToMono(pcm.data(), 12, 16, 2);
    EXPECT_EQ(At16(pcm, 0), -1); // -1.5 truncated toward zero
    EXPECT_EQ(At16(pcm, 1), 15);
    EXPECT_EQ(At16(pcm, 2), 32767);
}

TEST(DspMixToMono, OtherWidths) {
    // After the bias comes off, (0, 255) is (-128, 127) and (100, 103) is (-28, -25).
    std::vector<uint8_t> eight{0, 255, 100, 103};
    MixToMono(eight.data(), 4, 8, 2);
    EXPECT_EQ(eight[0], 128); // (-128 + 127) / 2 = -0.5 -> 0
    EXPECT_EQ(eight[1], 102); // (-28 - 25) / 2 = -26.5 -> -26
    std::vector<uint8_t> b24(12);
    // The pair (-8388608, -8388607) sums below the 24-bit range before halving; (5, -8) averages
    // to -1.5, truncated to -1.
    WriteSample24(-8388608, b24.data());
    WriteSample24(-8388607, b24.data() + 3);
    WriteSample24(5, b24.data() + 6);
    WriteSample24(-8, b24.data() + 9);
    MixToMono(b24.data(), 12, 24, 2);
    EXPECT_EQ(ReadSample24(b24.data()), -8388607); // -8388607.5 toward zero
    EXPECT_EQ(ReadSample24(b24.data() + 3), -1);
    // Two int32 maxima sum beyond 32 bits; the average must still come back as the maximum.
    int32_t b32[2] = {2147483647, 2147483647};
    MixToMono(b32, 8, 32, 2);
    EXPECT_EQ(b32[0], 2147483647);
}

TEST(DspMixToMono, ThreeChannelsAreLeftUntouched) {
    auto pcm = Pcm16({1, 2, 3, 4, 5, 6});
    const auto before = pcm;
    // Only stereo is mixed; with three channels the buffer is left as it was.
    MixToMono(pcm.data(), 12, 16, 3);
    EXPECT_EQ(pcm, before);
}

TEST(DspShaping, FadeLengthsFollowTheFormatInWholeFrames) {
    TShapingState s;
    // 16-bit stereo at 44100 Hz is 176.4 bytes per millisecond, so 2000 ms is 352800 bytes.
    s.Start(Format(16, 2), 1000000, 2000, 2000, 10000);
    EXPECT_EQ(s.FadeInBytes, 352800);
    EXPECT_EQ(s.FadeOutBytes, 352800);
    // 22050 Hz, 24 bits, stereo: 132.3 bytes/ms; 7 ms = 926.1 -> 926 -> 924 (whole 6-byte frames)
    s.Start(Format(24, 2, 22050), 1000000, 7, 0, 10000);
    EXPECT_EQ(s.FadeInBytes, 924);
    EXPECT_EQ(s.FadeOutBytes, 0);
    // The section of 1000000 bytes is cut to whole 6-byte frames: 166666 frames, 999996 bytes.
    EXPECT_EQ(s.Remaining, 999996);
}

TEST(DspShaping, FadeInReachesHalfAtTheMiddleFrame) {
    TShapingState s;
    // A 2000 ms fade-in, 352800 bytes, over a 400000-byte section of constant 10000, so the second
    // half of the fade is checked too.
    s.Start(Format(16, 2), 400000, 2000, 0, 10000);
    std::vector<uint8_t> buffer(32768);
    int64_t position = 0;
    bool checked = false;
    auto constant = [](void* data, int count) {
        auto* p = static_cast<int16_t*>(data);
        for (int i = 0; i < count / 2; ++i)
            p[i] = 10000;
        return count;
    };
    TShapingStepResult step;
    // Position counts bytes across steps; the stride of 4 is one stereo frame, and only its left
    // sample is checked.
    do {
        step = ShapeSectionStep(s, buffer.data(), 32768, constant);
        for (int offset = 0; offset < step.Bytes; offset += 4, position += 4) {
            int16_t left;
            std::memcpy(&left, buffer.data() + offset, 2);
            if (position == 0) {
                EXPECT_EQ(left, 0);
            }
            // At 176400 bytes, half the fade-in length, the factor is one half: 10000 becomes
            // 5000.
            if (position == 176400) {
                EXPECT_EQ(left, 5000);
                checked = true;
            }
            if (position >= 352800) {
                ASSERT_EQ(left, 10000);
            }
        }
    } while (step.More);
    EXPECT_TRUE(checked);
    // The steps together deliver the whole section.
    EXPECT_EQ(position, 400000);
}

TEST(DspShaping, ChunkEndsWhereTheFadeOutBegins) {
    TShapingState s;
    s.Start(Format(16, 2), 33000, 0, 0, 10000);
    // The fade-out is set by hand to 1000 bytes, so it begins at 32000 bytes into the 33000-byte
    // section.
    s.FadeOutBytes = 1000;
    std::vector<uint8_t> buffer(32768);
    std::vector<int> asked;
    auto reader = [&](void* data, int count) {
        asked.push_back(count);
        std::memset(data, 0, count);
        return count;
    };
    auto first = ShapeSectionStep(s, buffer.data(), 32768, reader);
    // The first chunk stops at 32000 though the buffer takes 32768, so the fade-out starts a chunk
    // of its own.
    EXPECT_EQ(first.Bytes, 32000);
    EXPECT_TRUE(first.More);
    auto second = ShapeSectionStep(s, buffer.data(), 32768, reader);
    EXPECT_EQ(second.Bytes, 1000);
    EXPECT_FALSE(second.More);
    // The reader is asked for exactly those two lengths, never for more than the section holds.
    EXPECT_EQ(asked, (std::vector<int>{32000, 1000}));
}

TEST(DspShaping, FadeOutStartsAtUnityAndEndsAtOneFrame) {
    TShapingState s;
    s.Start(Format(16, 1, 1000), 40, 0, 10, 10000); // 10 ms at 1000 Hz mono = 20 bytes
    // 16-bit mono at 1000 Hz is 2 bytes per millisecond; the 40-byte section holds 20 samples and
    // the fade covers the last 10.
    ASSERT_EQ(s.FadeOutBytes, 20);
    std::vector<uint8_t> buffer(64);
    auto reader = [](void* data, int count) {
        auto* p = static_cast<int16_t*>(data);
        for (int i = 0; i < count / 2; ++i)
            p[i] = 1000;
        return count;
    };
    std::vector<int16_t> out;
    TShapingStepResult step;
    do {
        step = ShapeSectionStep(s, buffer.data(), 64, reader);
        for (int i = 0; i < step.Bytes / 2; ++i)
            out.push_back(At16(buffer, i));
    } while (step.More);
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out[9], 1000);
    EXPECT_EQ(out[10], 1000); // r = 20 of 20
    // Sample 11 has 18 of the 20 fade bytes left, so its factor is 0.9 and 1000 becomes 900.
    EXPECT_EQ(out[11], 900);
    EXPECT_EQ(out[19], 100); // r = frame size of 20
}

TEST(DspShaping, VolumeThenFadeEachTruncate) {
    TShapingState s;
    // 16-bit mono at 1000 Hz: the 8-byte section is four samples and the 4 ms fade-in covers all
    // four, with a volume of 1.5.
    s.Start(Format(16, 1, 1000), 8, 4, 0, 15000); // fade-in of 4 frames
    std::vector<uint8_t> buffer(64);
    auto reader = [](void* data, int count) {
        auto* p = static_cast<int16_t*>(data);
        for (int i = 0; i < count / 2; ++i)
            p[i] = 333;
        return count;
    };
    auto step = ShapeSectionStep(s, buffer.data(), 64, reader);
    ASSERT_EQ(step.Bytes, 8);
    // 333 * 1.5 = 499 (truncated), then factors 0, 2500, 5000, 7500
    EXPECT_EQ(At16(buffer, 0), 0);
    // 499 times 0.25 is 124.75, truncated to 124; 499 times 0.5 is 249.5, giving 249; times 0.75
    // is 374.25, giving 374.
    EXPECT_EQ(At16(buffer, 1), 124);
    EXPECT_EQ(At16(buffer, 2), 249);
    EXPECT_EQ(At16(buffer, 3), 374);
}

TEST(DspShaping, AReadThatDeliversNothingEndsTheSection) {
    // Both a read of nothing and a failed read end the section after a single call, with no bytes
    // delivered.
    for (int result : {0, -1}) {
        TShapingState s;
        s.Start(Format(16, 2), 100000, 0, 0, 10000);
        std::vector<uint8_t> buffer(32768);
        int calls = 0;
        auto reader = [&](void*, int) {
            ++calls;
            return result;
        };
        auto step = ShapeSectionStep(s, buffer.data(), 32768, reader);
        EXPECT_EQ(step.Bytes, 0);
        EXPECT_FALSE(step.More) << "read result " << result;
        EXPECT_EQ(calls, 1);
    }
}

TEST(DspShaping, ShortReadsFillWholeFramesAndAPartFrameAtTheEndIsDropped) {
    TShapingState s;
    // 24-bit stereo frames are 6 bytes; the reader ends after 40001 bytes, well short of the
    // 60000-byte section.
    s.Start(Format(24, 2), 60000, 0, 0, 10000);
    std::vector<uint8_t> buffer(32768);
    int delivered = 0;
    auto reader = [&](void* data, int count) {
        if (delivered >= 40001) return -1;
        // At most 7 bytes per call, so a frame is often split across two reads and must be filled
        // by later reads.
        const int n = std::min({count, 7, 40001 - delivered}); // odd pieces, never a whole frame
        std::memset(data, 0, n);
        delivered += n;
        return n;
    };
    auto first = ShapeSectionStep(s, buffer.data(), 32768, reader);
    // 32766 is 5461 frames of 6 bytes.
    EXPECT_EQ(first.Bytes, 32766); // 32768 is not a whole number of 6-byte frames
    EXPECT_TRUE(first.More);
    auto second = ShapeSectionStep(s, buffer.data(), 32768, reader);
    // 7235 bytes remain after the first step; 7235 mod 6 is 5, so 7230 are delivered and the
    // trailing 5 are dropped.
    EXPECT_EQ(second.Bytes, 40001 - 32766 - (40001 - 32766) % 6);
    EXPECT_FALSE(second.More);
}

TEST(DspShaping, LoopCrossFadesTheEndIntoWhatPrecedesTheStart) {
    // 16-bit mono, eight frames of 1000, looped into four frames of -2000 before the start: the
    // last four frames go from cos to sin of 22.5, 45, 67.5 and 90 degrees, worked out by hand:
    // 1000 * 0.92388 - 2000 * 0.38268 = 158.5; -707.1; 382.7 - 1847.8 = -1465.1; -2000.
    // The fades asked for give way, and the volume reaches what came before the start too.
    for (const int volume : {10000, 5000}) {
        TShapingState s;
        // Eight mono samples, 16 bytes, with fades of 4 ms asked for, which StartLoop then clears.
        s.Start(Format(16, 1), 16, 4, 4, volume);
        s.StartLoop(Pcm16({-2000, -2000, -2000, -2000}));
        EXPECT_EQ(s.FadeInBytes, 0);
        EXPECT_EQ(s.FadeOutBytes, 0);
        // The pre-roll of four 16-bit samples gives an 8-byte loop, the last four frames of the
        // section.
        EXPECT_EQ(s.LoopBytes, 8);
        std::vector<uint8_t> buffer(64);
        // Read in two uneven steps: the cross-fade follows the position, not the chunk.
        auto reader = [](void* data, int count) {
            const std::vector<uint8_t> ones = Pcm16({1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000});
            std::memcpy(data, ones.data(), count);
            return count;
        };
        std::vector<int16_t> out;
        // A 10-byte first step ends after five samples, one frame into the four-frame cross-fade.
        for (int step : {10, 64}) {
            const TShapingStepResult r = ShapeSectionStep(s, buffer.data(), step, reader);
            for (int i = 0; i < r.Bytes / 2; ++i)
                out.push_back(At16(buffer, static_cast<size_t>(i)));
        }
        // The volume scales the whole output: at 5000, 158.51 becomes 79.255, rounded to 79, and
        // -2000 becomes -1000.
        const double k = volume / 10000.0;
        const std::vector<int16_t> expected{int16_t(1000 * k),
                                            int16_t(1000 * k),
                                            int16_t(1000 * k),
                                            int16_t(1000 * k),
                                            int16_t(std::lround(158.51 * k)),
                                            int16_t(std::lround(-707.11 * k)),
                                            int16_t(std::lround(-1465.08 * k)),
                                            int16_t(-2000 * k)};
        EXPECT_EQ(out, expected) << "volume " << volume;
    }
    // A pre-roll longer than the section keeps only its end.
    TShapingState s;
    // A 4-byte section, two samples, with a pre-roll of four samples.
    s.Start(Format(16, 1), 4, 0, 0, 10000);
    s.StartLoop(Pcm16({1, 2, 3, 4}));
    EXPECT_EQ(s.LoopBytes, 4);
    // Only the last 4 bytes of the pre-roll, the samples 3 and 4, are kept.
    EXPECT_EQ(s.Preroll, Pcm16({3, 4}));
}
