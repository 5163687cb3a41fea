/*
 * Builds the starting rings by turning each entry of a tune table into a WAVE byte array.
 * MakeSeedRings walks the table and hands each tune to Synthesise. Synthesise reads the note/beat
 * pairs, writes 16-bit little-endian samples at one fixed rate, puts a header in front and reports
 * the whole-second length through its out parameter.
 */
#include "service/SeedRings.h"

#include "audio/uWAVEncoder.h"

#include <cmath>
#include <numbers>

namespace {

// Samples per second for every seed ring, and also the divisor for the reported length in seconds.
constexpr int kSampleRate = 22050;

struct Tune {
    const char16_t* song;
    const char16_t* singer;
    int downloads;
    int beatMs;
    // Notes as semitones above middle C (-100 = rest), each followed by its length in beats.
    std::initializer_list<int> notes;
};

// A soft bell-like tone per note: a sine with its octave, a quick attack and an exponential decay.
QByteArray Synthesise(const Tune& tune, int* seconds) {
    QByteArray pcm;
    const auto* it = tune.notes.begin();
    // Notes are read in pairs, so a last value without a partner is ignored.
    while (it != tune.notes.end() && it + 1 != tune.notes.end()) {
        const int note = *it++;
        const int beats = *it++;
        // With beatMs 300 and 2 beats: 22050 * 300 * 2 / 1000 = 13230 samples. The product is
        // formed in int before the division.
        const int samples = kSampleRate * tune.beatMs * beats / 1000;
        // Equal temperament above middle C. Note 4 gives 261.6256 * 2^(4/12) ≈ 329.6 Hz, and note
        // 12 doubles the base. For a rest the frequency is computed but never used.
        const double freq = 261.6256 * std::pow(2.0, note / 12.0);
        for (int i = 0; i < samples; ++i) {
            double v = 0;
            if (note > -100) {
                const double t = double(i) / kSampleRate;
                // Rises over the first 200 samples and falls over the last 300, so each note
                // starts and ends at zero.
                const double envelope = std::min(1.0, i / 200.0) * std::exp(-3.0 * t) *
                                        std::min(1.0, double(samples - i) / 300.0);
                v = envelope * (0.6 * std::sin(2 * std::numbers::pi * freq * t) +
                                0.2 * std::sin(4 * std::numbers::pi * freq * t));
            }
            // The peak is at most 0.8 * 20000 = 16000, which fits in int16.
            const auto s = static_cast<int16_t>(std::lround(v * 20000));
            pcm.append(char(s & 0xFF));
            pcm.append(char((s >> 8) & 0xFF));
        }
    }
    *seconds = int(pcm.size() / 2 / kSampleRate);
    // The length in seconds is truncated: 13230 samples (26460 bytes) report 0 seconds. The header
    // gets 1, the rate, 16 bits to match the two bytes written per sample, and the file length
    // including the header.
    const auto header =
        TWAVEncoder::MakeHeader(1, kSampleRate, 16, uint32_t(pcm.size() + TWAVEncoder::kHeaderSize));
    return QByteArray(reinterpret_cast<const char*>(header.data()), TWAVEncoder::kHeaderSize) + pcm;
}

} // namespace

QList<SeedRing> MakeSeedRings() {
    // C=0 D=2 E=4 F=5 G=7 A=9 B=11, C'=12 ...
    const Tune tunes[] = {
        {u"茉莉花", u"江苏民歌", 168, 300, {4,  2, 4,  1, 7, 1, 9, 1, 12, 1, 12, 1, 9, 1, 7,
                                            2,  7, 1,  9, 1, 7, 4, 4, 2,  4, 1,  7, 1, 9, 1,
                                            12, 1, 12, 1, 9, 1, 7, 2, 7,  1, 9,  1, 7, 4}},
        {u"欢乐颂", u"贝多芬", 142, 320, {4, 1, 4, 1, 5, 1, 7, 1, 7, 1, 5, 1, 4, 1, 2,
                                          1, 0, 1, 0, 1, 2, 1, 4, 1, 4, 2, 2, 1, 2, 3}},
        {u"小星星", u"儿歌", 97, 320, {0, 1, 0, 1, 7, 1, 7, 1, 9, 1, 9, 1, 7, 2,
                                       5, 1, 5, 1, 4, 1, 4, 1, 2, 1, 2, 1, 0, 2}},
        {u"两只老虎", u"儿歌", 75, 280, {0, 1, 2, 1, 4, 1, 0, 1, 0, 1, 2, 1, 4, 1,
                                         0, 1, 4, 1, 5, 1, 7, 2, 4, 1, 5, 1, 7, 2}},
        {u"生日快乐", u"希尔姐妹", 51, 300, {7, 1, 7, 1, 9, 2, 7, 2, 12, 2, 11, 4,
                                             7, 1, 7, 1, 9, 2, 7, 2, 14, 2, 12, 4}},
        {u"铃儿响叮当", u"皮尔彭特", 33, 260, {4, 1, 4, 1, 4, 2, 4, 1, 4, 1, 4, 2, 4, 1, 7, 1, 0, 1,
                                               2, 1, 4, 4, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 4, 1, 4, 2}},
    };
    QList<SeedRing> rings;
    for (const Tune& tune : tunes) {
        // seconds starts at 0 and is filled in by Synthesise. downloads becomes the ring's
        // starting count.
        SeedRing ring{QString::fromUtf16(tune.song), QString::fromUtf16(tune.singer), tune.downloads, {}, 0};
        ring.wave = Synthesise(tune, &ring.seconds);
        rings.append(std::move(ring));
    }
    return rings;
}
