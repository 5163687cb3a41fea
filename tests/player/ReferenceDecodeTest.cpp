// The decoder against ffmpeg's own command-line decode of the same file: every kind of song the
// open dialog lists that ffmpeg can make here, from the start and after a seek, sample for sample.
// The material switches on and off and has clicks and noise bursts, so block switches, transients
// and noise coding all happen (a steady tone hides most of what goes wrong).
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstring>

#include "player/SongDecoder.h"
#include "tests/player/Fixtures.h"

using playertest::Songs;

namespace {

// Four seconds of stereo: a gated tone with 10 ms bursts on the left, another gated tone with
// noise bursts on the right.
QString Material() {
    const QString path = Songs::Get().Dir() + "/material.wav";
    if (QFileInfo::exists(path)) return path;
    const QString expr =
        "aevalsrc='0.5*sin(2*PI*440*t)*mod(floor(t*8)\\,2)+0.3*sin(2*PI*3000*t)*lt(mod(t\\,0.7)\\,0.01)"
        "|0.4*sin(2*PI*660*t)*mod(floor(t*5)\\,2)+0.2*(random(0)-0.5)*lt(mod(t\\,1.3)\\,0.2)'"
        ":s=44100:d=4";
    return playertest::Ffmpeg({"-f", "lavfi", "-i", expr, path}) ? path : QString();
}

std::vector<int16_t> ReadPcm(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    std::vector<int16_t> pcm(size_t(bytes.size()) / 2);
    std::memcpy(pcm.data(), bytes.constData(), pcm.size() * 2);
    return pcm;
}

// ffmpeg's decode of the song to 16 bits with the given channel count: the reference.
std::vector<int16_t> Reference(const QString& song, int channels) {
    const QString out = song + ".ref.raw";
    if (!playertest::Ffmpeg({"-i", song, "-ac", QString::number(channels), "-f", "s16le", out})) return {};
    return ReadPcm(out);
}

std::vector<int16_t> Decode(zez::SongDecoder& d, int64_t from) {
    d.SeekSample(from);
    return playertest::ReadAll(d);
}

struct Kind {
    const char* name; // file name of the fixture; its extension chooses ffmpeg's container
    const char* args; // encoder options, space-separated
    int channels;     // what the decoder delivers (the reference is asked for the same)
    int tolerance;    // largest difference allowed per sample: 0 lossless, 1 lossy
    int paddingKept;  // samples of encoder padding ffmpeg leaves at the end and we trim
    // The decoder's output depends on everything decoded before (AC3's dither noise): a seek must
    // decode from the start, which this test checks with more seeks.
    bool wholeHistory;
};

void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

const Kind kKinds[] = {
    {"pcm_u8.wav", "-c:a pcm_u8", 2, 0, false, false},
    {"pcm_s16.wav", "-c:a pcm_s16le", 2, 0, false, false},
    {"pcm_s24.wav", "-c:a pcm_s24le", 2, 0, false, false},
    {"pcm_s32.wav", "-c:a pcm_s32le", 2, 0, false, false},
    {"pcm_f32.wav", "-c:a pcm_f32le", 2, 0, false, false},
    {"pcm_f64.wav", "-c:a pcm_f64le", 2, 0, false, false},
    {"alaw.wav", "-c:a pcm_alaw", 2, 0, false, false},
    {"mulaw.wav", "-c:a pcm_mulaw", 2, 0, false, false},
    {"song.flac", "", 2, 0, false, false},
    {"flac_in_ogg.oga", "-c:a flac", 2, 0, false, false},
    {"alac.m4a", "-c:a alac", 2, 0, false, false},
    {"song.aiff", "", 2, 0, false, false},
    {"s24.aifc", "-c:a pcm_s24be -f aiff", 2, 0, false, false},
    {"song.au", "", 2, 0, false, false},
    {"song.caf", "", 2, 0, false, false},
    {"song.wv", "", 2, 0, false, false},
    {"song.tta", "", 2, 0, false, false},
    {"song.mp2", "-c:a mp2", 2, 1, false, false},
    {"song.mp3", "-c:a libmp3lame", 2, 1, false, false},
    {"vbr.mp3", "-c:a libmp3lame -q:a 4", 2, 1, false, false},
    {"mono.mp3", "-c:a libmp3lame -ac 1", 1, 1, false, false},
    {"wmav1.wma", "-c:a wmav1", 2, 1, false, false},
    {"wmav2.wma", "-c:a wmav2 -b:a 128k", 2, 1, false, false},
    {"vorbis_q3.ogg", "-c:a libvorbis -q:a 3", 2, 1, false, false},
    {"vorbis_q5.ogg", "-c:a libvorbis -q:a 5", 2, 1, false, false},
    {"opus_in_ogg.ogg", "-c:a libopus", 2, 1, false, false},
    {"song.opus", "", 2, 1, false, false},
    {"aac.m4a", "-c:a aac -aac_pns 0", 2, 1, true, false},
    {"adts.aac", "-c:a aac -aac_pns 0", 2, 1, false, false},
    {"song.ac3", "", 2, 1, false, true},
    {"song.dts", "-strict -2 -c:a dca", 2, 1, false, false},
    {"dts_in.dtswav", "-strict -2 -c:a dca -f wav", 2, 1, false, false},
    {"song.a52", "-f ac3", 2, 1, false, true},
    {"song.eac3", "-c:a eac3", 2, 1, false, true},
    {"song.fla", "-f flac", 2, 0, false, false},
    {"song.aif", "-f aiff", 2, 0, false, false},
    {"aac.mp4", "-c:a aac -aac_pns 0", 2, 1, true, false},
    {"mp3_in.mka", "-c:a libmp3lame", 2, 1, false, false},
    {"vorbis.webm", "-c:a libvorbis", 2, 1, false, false},
    {"opus.webm", "-c:a libopus", 2, 1, false, false},
    {"surround.ogg", "-c:a libvorbis -af pan=5.1|c0=c0|c1=c1|c2=0.5*c0|c3=0.2*c1|c4=c1|c5=0.3*c0", 2, 1,
     false, false},
};

class ReferenceDecode : public ::testing::TestWithParam<Kind> {};

// Number of samples differing by more than the tolerance, and the first of them (in frames).
struct Difference {
    int64_t count = 0;
    int64_t first = -1;
    int largest = 0;
};

Difference Compare(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, size_t refOffset,
                   size_t length, int channels, int tolerance) {
    Difference d;
    for (size_t i = 0; i < length; ++i) {
        const int diff = std::abs(int(ours[i]) - int(ref[refOffset + i]));
        d.largest = std::max(d.largest, diff);
        if (diff > tolerance && d.count++ == 0) d.first = int64_t(i) / channels;
    }
    return d;
}

double SnrDb(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, size_t refOffset) {
    double signal = 0, error = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const double r = ref[refOffset + i];
        signal += r * r;
        error += (ours[i] - r) * (ours[i] - r);
    }
    return error > 0 ? 10 * std::log10(signal / error) : 200;
}

} // namespace

TEST_P(ReferenceDecode, EqualsFfmpegFromTheStartAndAfterASeek) {
    const Kind k = GetParam();
    const QString source = Material();
    ASSERT_FALSE(source.isEmpty());
    const QString song = Songs::Get().Dir() + "/ref_" + k.name;
    QStringList args{"-i", source};
    if (std::strlen(k.args) > 0) args += QString(k.args).split(' ');
    ASSERT_TRUE(playertest::Ffmpeg(args + QStringList{song})) << "encoding " << k.name;
    const std::vector<int16_t> ref = Reference(song, k.channels);
    ASSERT_FALSE(ref.empty());

    zez::SongDecoder d;
    ASSERT_TRUE(d.Open(song.toStdString()));
    ASSERT_EQ(d.Channels(), k.channels);
    const int64_t refFrames = int64_t(ref.size()) / k.channels;
    if (k.paddingKept) {
        EXPECT_GT(refFrames, d.TotalSamples()) << "length";
        EXPECT_LT(refFrames, d.TotalSamples() + 1024) << "length";
    } else {
        EXPECT_EQ(d.TotalSamples(), refFrames) << "length";
    }

    // From the start, and from a seek into a gated section between two blocks.
    for (const double seconds : {0.0, 2.345}) {
        const int64_t at = int64_t(std::nearbyint(seconds * d.SampleRate()));
        const std::vector<int16_t> ours = Decode(d, at);
        ASSERT_EQ(int64_t(ours.size()) / k.channels, d.TotalSamples() - at) << "after seeking to " << seconds;
        const size_t offset = size_t(at) * k.channels;
        ASSERT_LE(offset + ours.size(), ref.size());
        const Difference diff = Compare(ours, ref, offset, ours.size(), k.channels, k.tolerance);
        EXPECT_EQ(diff.count, 0) << "after seeking to " << seconds << ": first differing frame " << diff.first
                                 << ", largest difference " << diff.largest;
    }
}

// Seeks back and forth, with and without reading between them: each read equals ffmpeg's decode of
// the whole file at the same place, for the decoders that need their whole history.
class WholeHistoryDecode : public ::testing::TestWithParam<Kind> {};

TEST_P(WholeHistoryDecode, SeeksBackAndForthEqualFfmpegsWholeDecode) {
    const Kind k = GetParam();
    const QString source = Material();
    ASSERT_FALSE(source.isEmpty());
    const QString song = Songs::Get().Dir() + "/seeks_" + k.name;
    QStringList args{"-i", source};
    if (std::strlen(k.args) > 0) args += QString(k.args).split(' ');
    ASSERT_TRUE(playertest::Ffmpeg(args + QStringList{song}));
    const std::vector<int16_t> ref = Reference(song, k.channels);
    ASSERT_FALSE(ref.empty());
    zez::SongDecoder d;
    ASSERT_TRUE(d.Open(song.toStdString()));
    const int64_t rate = d.SampleRate();
    struct Step {
        double seconds;
        int64_t frames; // read after the seek (0: seek again at once)
    };
    // Far in; back; forward within what was decoded; forward with nothing read; forward past it.
    const Step steps[] = {{3.1, 2000}, {0.7, 3000}, {0.72, 1500}, {1.9, 0},
                          {2.2, 2500}, {2.21, 800}, {3.5, 4000}};
    std::vector<int16_t> buffer;
    for (const Step& step : steps) {
        const int64_t at = int64_t(std::nearbyint(step.seconds * double(rate)));
        d.SeekSample(at);
        if (step.frames == 0) continue;
        buffer.assign(size_t(step.frames * k.channels), 0);
        const int64_t got = d.Read(buffer.data(), step.frames);
        ASSERT_EQ(got, std::min(step.frames, d.TotalSamples() - at)) << "at " << step.seconds;
        buffer.resize(size_t(got * k.channels));
        const size_t offset = size_t(at) * k.channels;
        ASSERT_LE(offset + buffer.size(), ref.size());
        const Difference diff = Compare(buffer, ref, offset, buffer.size(), k.channels, k.tolerance);
        EXPECT_EQ(diff.count, 0) << "at " << step.seconds << ": first differing frame " << diff.first
                                 << ", largest difference " << diff.largest << ", "
                                 << SnrDb(buffer, ref, offset) << " dB";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReferenceDecode, ::testing::ValuesIn(kKinds), [](const auto& info) {
    return QString(info.param.name).replace('.', '_').toStdString();
});

std::vector<Kind> WholeHistoryKinds() {
    std::vector<Kind> kinds;
    for (const Kind& k : kKinds)
        if (k.wholeHistory) kinds.push_back(k);
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Kinds, WholeHistoryDecode, ::testing::ValuesIn(WholeHistoryKinds()),
                         [](const auto& info) {
                             return QString(info.param.name).replace('.', '_').toStdString();
                         });

// Songs whose sample rate changes midway play at the first rate, the rest resampled: as long as
// their parts are, and no gap where they meet. (ffmpeg is no reference here: at the MP3 switch it
// drops frames.)
TEST(ReferenceDecodeFormatChange, RateChangePlaysWithoutGaps) {
    struct Case {
        const char* name;
        const char* codec;
        const char* extra;
    };
    // Longest run of near-silence: the tone crosses zero every 50 samples, so a longer run is a gap
    // (or an encoder's start delay, which each part has of its own, or what ffmpeg has there).
    auto longestQuiet = [](const std::vector<int16_t>& pcm) {
        int64_t run = 0, longest = 0;
        for (size_t i = 0; i < pcm.size(); i += 2) {
            run = std::abs(pcm[i]) < 64 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    for (const Case c :
         {Case{"chained.ogg", "libvorbis", ""}, Case{"switching.mp3", "libmp3lame", "-write_xing 0"}}) {
        const QString dir = Songs::Get().Dir();
        const QString song = dir + "/" + c.name;
        QFile out(song);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        int64_t partsLength = 0, partsQuiet = 0;
        for (const char* rate : {"44100", "22050"}) {
            const QString part = dir + "/part_" + rate + "_" + c.name;
            QStringList args{
                "-f",  "lavfi", "-i",   QString("sine=frequency=440:duration=3:sample_rate=") + rate,
                "-ac", "2",     "-c:a", c.codec};
            if (std::strlen(c.extra) > 0) args += QString(c.extra).split(' ');
            ASSERT_TRUE(playertest::Ffmpeg(args + QStringList{part}));
            QFile in(part);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            out.write(in.readAll());
            const QString pcm = part + ".raw";
            ASSERT_TRUE(playertest::Ffmpeg({"-i", part, "-ar", "44100", "-f", "s16le", pcm}));
            const std::vector<int16_t> decoded = ReadPcm(pcm);
            partsLength += int64_t(decoded.size()) / 2;
            partsQuiet = std::max(partsQuiet, longestQuiet(decoded));
        }
        out.close();
        partsQuiet = std::max(partsQuiet, longestQuiet(Reference(song, 2)));
        zez::SongDecoder d;
        ASSERT_TRUE(d.Open(song.toStdString())) << c.name;
        EXPECT_EQ(d.SampleRate(), 44100) << c.name;
        const std::vector<int16_t> ours = Decode(d, 0);
        EXPECT_EQ(int64_t(ours.size()) / 2, d.TotalSamples()) << c.name;
        // Within an MP3 frame at the lower rate: the parts' own start and end trimming may differ.
        EXPECT_NEAR(double(d.TotalSamples()), double(partsLength), 2304.0) << c.name;
        EXPECT_LT(longestQuiet(ours), partsQuiet + 64) << c.name << ": a gap in the sound";
    }
}
