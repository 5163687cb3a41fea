// The real player library's decoder, through TDecoderEx as the ring maker uses it, and its core
// directly where the test needs to see how a seek was done.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <random>

#include "audio/uDecoderEx.h"
#include "audio/uZEZadede.h"
#include "audio/uZEZadedeDllExport.h"
#include "player/SongDecoder.h"
#include "tests/player/Fixtures.h"

using playertest::Songs;

namespace {

// Loads the player library from the program folder once before any test, and unloads it after the
// last.
class Library : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(LoadZEZadede(QStringLiteral(VT_PROGRAM_DIR "/"))); }
    void TearDown() override { UnloadZEZadede(); }
};
// The environment is registered during static initialisation, and gtest takes ownership of it.
const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(new Library);

// Everything from the read position to the end; also checks Read's contract on the way.
std::vector<int16_t> ReadToEnd(TDecoderEx& d, int chunk = 32768) {
    std::vector<int16_t> out;
    std::vector<char> buffer(static_cast<size_t>(chunk));
    // A frame is one 16-bit sample per channel; for example, stereo gives 4 bytes.
    const int frameBytes = 2 * d.Format.Channels;
    for (;;) {
        const int got = d.Read(buffer.data(), chunk);
        // A negative count is the end-of-song signal. A count of 0 is reported as a failure
        // because it would mean no progress while the song goes on.
        if (got < 0) break;
        EXPECT_GT(got, 0) << "0 bytes although the song goes on";
        EXPECT_EQ(got % frameBytes, 0) << "not whole frames";
        EXPECT_LE(got, chunk);
        // The loop still stops on 0, so a broken decoder cannot make it spin forever.
        if (got <= 0) break;
        const size_t at = out.size();
        // got is in bytes while out holds 16-bit samples, hence the halving; for example, 32768
        // bytes add 16384 samples.
        out.resize(at + size_t(got) / 2);
        std::memcpy(out.data() + at, buffer.data(), size_t(got));
    }
    return out;
}

int64_t ExactSamples(const TStreamFormat& f) {
    // Duration must be a whole number of sample periods; for example, 5.0 s at 44100 Hz gives
    // 220500 samples, the count the full read must reach.
    const double samples = f.Duration * f.SampleRate;
    EXPECT_NEAR(samples, std::nearbyint(samples), 1e-6) << "duration is not a whole number of samples";
    return int64_t(std::nearbyint(samples));
}

// Samples ffmpeg's own command-line decoder gives for the file (16-bit, at most stereo).
int64_t FfmpegSamples(const QString& path, int channels) {
    const QString out = Songs::Get().Dir() + "/ffmpeg-out.raw";
    // The sample count is the raw output size over 2 * channels bytes. It is -1 when ffmpeg fails.
    if (!playertest::Ffmpeg({"-i", path, "-ac", QString::number(channels), "-f", "s16le", out})) return -1;
    return QFileInfo(out).size() / (2 * channels);
}

struct SongCase {
    const char* name;
    int channels;
    int rate;
    bool ffmpegAgrees; // trims the same as the command-line tool (which leaves AAC end padding in)
};

void PrintTo(const SongCase& c, std::ostream* os) {
    *os << c.name;
}

// surround_FL.flac is expected to come out with 2 channels, the mix-down checked in
// DecoderChannels.
const SongCase kSongs[] = {
    {"tone.wav", 2, 44100, true},
    {"tone.flac", 2, 44100, true},
    {"tone_cbr.mp3", 2, 44100, true},
    {"tone_vbr_xing.mp3", 2, 44100, true},
    {"tone_vbr_noxing.mp3", 2, 44100, true},
    {"tone_ff_noxing.mp3", 2, 44100, true},
    {"tone_lowrate.mp3", 1, 8000, true},
    {"tone.m4a", 2, 44100, false},
    {"tone.aac", 2, 44100, true},
    {"tone.ogg", 2, 44100, false},
    {"tone24.flac", 2, 48000, true},
    {"mono8.wav", 1, 22050, true},
    {"surround_FL.flac", 2, 44100, true},
};

class EverySong : public ::testing::TestWithParam<SongCase> {};

} // namespace

TEST_P(EverySong, LengthIsTheDecodedSampleCount) {
    const SongCase c = GetParam();
    const QString path = Songs::Get().Path(c.name);
    ASSERT_FALSE(path.isEmpty()) << "fixture " << c.name;
    TDecoderEx d;
    ASSERT_TRUE(d.Open(path));
    // Output is 16-bit whatever the source; tone24.flac too must decode to 16 bits.
    EXPECT_EQ(d.Format.BitsPerSample, 16);
    EXPECT_EQ(d.Format.Channels, c.channels);
    EXPECT_EQ(d.Format.SampleRate, c.rate);
    const int64_t expected = ExactSamples(d.Format);
    EXPECT_EQ(int64_t(ReadToEnd(d).size()) / c.channels, expected);
    if (c.ffmpegAgrees) {
        EXPECT_EQ(FfmpegSamples(path, c.channels), expected);
    }
    char buffer[64];
    // After the end, Read keeps returning a negative count rather than 0.
    EXPECT_LT(d.Read(buffer, sizeof buffer), 0) << "still negative at the end";
}

TEST_P(EverySong, SeekIsSampleExactAndUndamaged) {
    const SongCase c = GetParam();
    const QString path = Songs::Get().Path(c.name);
    ASSERT_FALSE(path.isEmpty());
    TDecoderEx d;
    ASSERT_TRUE(d.Open(path));
    const std::vector<int16_t> whole = ReadToEnd(d);
    const int64_t total = int64_t(whole.size()) / c.channels;
    const double duration = d.Format.Duration;
    // A compare window keeps the test quick; the remaining length is checked in full.
    const size_t window = size_t(c.rate) * c.channels;
    for (const double at :
         {0.0, 0.5, 1.0 / c.rate, 1.234567, duration / 2, duration - 0.3, duration - 1.0 / c.rate, 0.0}) {
        d.Seek(at);
        // The target sample is at * rate rounded to nearest and capped at total; for example,
        // 1.234567 s at 8000 Hz gives 9876.536, which rounds to 9877.
        const int64_t start = std::min<int64_t>(total, int64_t(std::nearbyint(at * c.rate)));
        const std::vector<int16_t> rest = ReadToEnd(d);
        // The rest after a seek must be exactly total - start samples, so no sample is lost or
        // repeated at the seek point.
        ASSERT_EQ(int64_t(rest.size()) / c.channels, total - start) << "after seeking to " << at;
        const size_t n = std::min(window, rest.size());
        EXPECT_TRUE(
            std::equal(rest.begin(), rest.begin() + long(n), whole.begin() + long(start) * c.channels))
            << "samples after seeking to " << at << "s differ from those decoded from the start";
    }
    // A seek past the end is accepted and leaves nothing to read.
    d.Seek(duration + 5);
    char buffer[64];
    EXPECT_LT(d.Read(buffer, sizeof buffer), 0) << "a seek beyond the end leaves nothing to read";

    // The seeks took the direct route: none decoded from the start.
    zez::SongDecoder core;
    ASSERT_TRUE(core.Open(path.toStdString()));
    // These times are out of order, so a backward seek is among them.
    for (const double at : {duration - 0.3, 1.234567, duration / 2}) {
        core.SeekSample(int64_t(std::nearbyint(at * c.rate)));
        int16_t sample[2];
        EXPECT_EQ(core.Read(sample, 1), 1);
    }
    EXPECT_EQ(core.SlowSeeks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, EverySong, ::testing::ValuesIn(kSongs), [](const auto& info) {
    // gtest parameter names may contain only letters, digits and underscores, so tone.wav becomes
    // tone_wav.
    return QString(info.param.name).replace('.', '_').toStdString();
});

TEST(DecoderMarkers, SeekLandsOnTheMarkerSample) {
    for (const char* name : {"markers.wav", "markers.flac"}) {
        const QString path = Songs::Get().Path(name);
        ASSERT_FALSE(path.isEmpty()) << name;
        TDecoderEx d;
        ASSERT_TRUE(d.Open(path));
        // Seeks below use 8000 samples per second, so these 10 s hold the 80000 samples the bound
        // in the next lines refers to.
        ASSERT_EQ(d.Format.Duration, 10.0) << name;
        for (const int64_t m : Songs::Markers()) {
            d.Seek(double(m) / 8000.0);
            int16_t got[2] = {0, 0};
            // Two 16-bit samples are 4 bytes; at the last sample, 79999, only one remains, giving
            // 2.
            const int expected = m + 1 < 80000 ? 4 : 2;
            ASSERT_EQ(d.Read(got, 4), expected) << name << " marker " << m;
            EXPECT_EQ(got[0], playertest::MarkerValue(m)) << name << " marker " << m;
            if (expected == 4) {
                // The next sample must not repeat the marker value, so a match in got[0] pins the
                // exact position.
                EXPECT_NE(got[1], playertest::MarkerValue(m)) << name << " marker " << m;
            }
        }
    }
}

TEST(DecoderMarkers, LongFlacSeeksStraightToTheMarker) {
    const QString path = Songs::Get().Path("long_markers.flac");
    ASSERT_FALSE(path.isEmpty());
    zez::SongDecoder d;
    ASSERT_TRUE(d.Open(path.toStdString()));
    EXPECT_EQ(d.TotalSamples(), 8000 * 600);
    std::vector<int64_t> markers = Songs::LongMarkers();
    // Markers are visited from last to first, so each seek goes backward and cannot be served by
    // decoding forward.
    std::reverse(markers.begin(), markers.end());
    for (const int64_t m : markers) {
        d.SeekSample(m);
        int16_t got = 0;
        ASSERT_EQ(d.Read(&got, 1), 1);
        EXPECT_EQ(got, playertest::MarkerValue(m)) << m;
    }
    EXPECT_EQ(d.SlowSeeks(), 0);
}

TEST(DecoderChannels, MoreThanTwoChannelsAreMixedToStereo) {
    struct Case {
        const char* name;
        bool left;
        bool right;
    };
    // Each case states which stereo side must carry sound; the FC file is expected on both sides.
    for (const Case c : {Case{"surround_FL.wav", true, false}, Case{"surround_FR.flac", false, true},
                         Case{"surround_FC.wav", true, true}, Case{"surround_BL.wav", true, false}}) {
        const QString path = Songs::Get().Path(c.name);
        ASSERT_FALSE(path.isEmpty()) << c.name;
        TDecoderEx d;
        ASSERT_TRUE(d.Open(path));
        EXPECT_EQ(d.Format.Channels, 2) << c.name;
        const std::vector<int16_t> pcm = ReadToEnd(d);
        double energy[2] = {0, 0};
        for (size_t i = 0; i < pcm.size(); ++i)
            energy[i % 2] += double(pcm[i]) * pcm[i];
        // A side counts as sounding when its summed squared samples exceed 1e9.
        EXPECT_EQ(energy[0] > 1e9, c.left) << c.name << " left " << energy[0];
        EXPECT_EQ(energy[1] > 1e9, c.right) << c.name << " right " << energy[1];
    }
}

TEST(DecoderBitRate, ReportsTheSongsRate) {
    struct Case {
        const char* name;
        int decoder;
        int shown;
    };
    for (const Case c :
         {Case{"tone.wav", 1411, 1411}, Case{"tone_cbr.mp3", 128, 128}, Case{"tone.flac", -1, 1411}}) {
        const QString path = Songs::Get().Path(c.name);
        TDecoderEx d;
        ASSERT_TRUE(d.Open(path));
        EXPECT_EQ(d.Format.BitRate, c.decoder) << c.name;
        EXPECT_EQ(SongBitRateKbps(path), c.shown) << c.name;
    }
}

namespace {

struct Snapshot {
    bool exists;
    QByteArray digest;
    QDateTime modified;
};

// A missing path or a folder gives an empty digest. Existence and modification time are compared
// as well, so any write would show.
Snapshot Take(const QString& path) {
    QFileInfo info(path);
    QFile f(path);
    QByteArray digest;
    if (info.isFile() && f.open(QIODevice::ReadOnly))
        digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    return {info.exists(), digest, info.lastModified()};
}

QString MakeBadInput(const QString& kind) {
    const QString dir = Songs::Get().Dir();
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return dir + "/" + name;
    };
    auto head = [&](const char* song, int bytes) {
        QFile f(Songs::Get().Path(song));
        f.open(QIODevice::ReadOnly);
        return f.read(bytes);
    };
    // The fixed seed gives the same noise bytes on every run.
    std::mt19937 random(42);
    QByteArray noise(64 * 1024, 0);
    for (char& b : noise)
        b = char(random());
    if (kind == "zero-length") return write("empty.mp3", {});
    if (kind == "header-only mp3") return write("cut.mp3", head("tone_cbr.mp3", 200));
    if (kind == "header-only wav") return write("cut.wav", head("tone.wav", 40));
    if (kind == "header-only flac") return write("cut.flac", head("tone.flac", 60));
    if (kind == "random mp3") return write("noise.mp3", noise);
    if (kind == "random wav") return write("noise.wav", noise);
    if (kind == "random flac") return write("noise.flac", noise);
    if (kind == "text as mp3")
        return write("notes.mp3", QByteArray("just some words, not a song\n").repeated(500));
    if (kind == "image as mp3") {
        const QString png = dir + "/picture.png";
        playertest::Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1", png});
        // The old copy is removed first because QFile::copy does not overwrite an existing file.
        QFile::remove(dir + "/picture.mp3");
        QFile::copy(png, dir + "/picture.mp3");
        return dir + "/picture.mp3";
    }
    if (kind == "directory") {
        QDir(dir).mkpath("folder song.mp3");
        return dir + "/folder song.mp3";
    }
    if (kind == "missing") return dir + "/no such song.mp3";
    if (kind == "odd name, no audio")
        return write(QString::fromUtf8("歌曲 \"引号\" it's.mp3"), noise.left(1000));
    // An unknown kind gives an empty path, which the caller's assertion rejects.
    return {};
}

} // namespace

TEST(DecoderBadInput, RefusedWithoutTouchingTheFile) {
    for (const char* kind :
         {"zero-length", "header-only mp3", "header-only wav", "header-only flac", "random mp3", "random wav",
          "random flac", "text as mp3", "image as mp3", "directory", "missing", "odd name, no audio"}) {
        const QString path = MakeBadInput(kind);
        ASSERT_FALSE(path.isEmpty()) << kind;
        const Snapshot before = Take(path);
        {
            TDecoderEx d;
            EXPECT_FALSE(d.Open(path)) << kind;
            // After a failed Open, Format stays zeroed. Seek and Read remain callable, and Read
            // returns -1.
            EXPECT_EQ(d.Format.SampleRate, 0) << kind;
            char buffer[256];
            d.Seek(1.0);
            EXPECT_EQ(d.Read(buffer, sizeof buffer), -1) << kind;
        }
        const Snapshot after = Take(path);
        EXPECT_EQ(after.exists, before.exists) << kind;
        EXPECT_EQ(after.digest, before.digest) << kind;
        EXPECT_EQ(after.modified, before.modified) << kind;
    }
}

TEST(DecoderBadInput, TruncatedSongPlaysWhatIsThere) {
    for (const char* name : {"tone_cbr.mp3", "tone.wav", "tone.flac", "tone.m4a"}) {
        const QString source = Songs::Get().Path(name);
        QFile in(source);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // Half the bytes, so the song is cut off in its middle.
        const QByteArray half = in.read(in.size() / 2);
        const QString path = Songs::Get().Dir() + "/half_" + name;
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(half);
        out.close();
        TDecoderEx d;
        if (!d.Open(path)) {
            // A container whose index sits at the end (MP4) cannot be read without it.
            EXPECT_STREQ(name, "tone.m4a");
            continue;
        }
        // The cut song must report less than the full fixture's 5.0 s, and its read must match
        // that shorter duration exactly.
        EXPECT_LT(d.Format.Duration, 5.0) << name;
        EXPECT_EQ(int64_t(ReadToEnd(d).size()) / d.Format.Channels, ExactSamples(d.Format)) << name;
    }
}

TEST(DecoderNames, ChineseSpacesAndQuotesOpen) {
    const QString source = Songs::Get().Path("tone_cbr.mp3");
    for (const QString& name : {QString::fromUtf8("歌曲 一.mp3"), QStringLiteral("it's \"quoted\" song.mp3"),
                                QStringLiteral("a  b ; c & d.mp3"), QStringLiteral("file:like a url.mp3")}) {
        const QString path = Songs::Get().Dir() + "/" + name;
        // Removed first because QFile::copy does not replace an existing file.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(source, path));
        const Snapshot before = Take(path);
        TDecoderEx d;
        ASSERT_TRUE(d.Open(path)) << name.toStdString();
        EXPECT_EQ(d.Format.Duration, 5.0);
        // Opening must leave the file's content unchanged.
        EXPECT_EQ(Take(path).digest, before.digest);
    }
}
