// M4R and OGG rings, ring names and even loudness, rendered by vorntone-cut and checked with
// ffmpeg's own decoding, probing and EBU R128 meter.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>

#include "tests/audio/AudioTestSupport.h"

using namespace vt_audio_test;

namespace {

QByteArray RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr,
                   QString* err = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) return {};
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    const QByteArray e = p.readAllStandardError();
    if (err) *err = QString::fromUtf8(e);
    return p.readAllStandardOutput();
}

int Cut(const QStringList& args, QString* err = nullptr) {
    int code = -1;
    RunTool(QStringLiteral(VT_PROGRAM_DIR "/vorntone-cut"), args, &code, err);
    return code;
}

QJsonObject Probe(const QString& file) {
    const QByteArray out =
        RunTool("ffprobe", {"-v", "error", "-show_format", "-show_streams", "-of", "json", file});
    return QJsonDocument::fromJson(out).object();
}

// ffmpeg's decoding of a file as 16-bit interleaved samples of its own channel count.
std::vector<int16_t> Decode(const QString& file) {
    const QByteArray pcm = RunTool("ffmpeg", {"-v", "error", "-i", file, "-f", "s16le", "-"});
    std::vector<int16_t> out(static_cast<size_t>(pcm.size()) / 2);
    std::memcpy(out.data(), pcm.constData(), out.size() * 2);
    return out;
}

struct TR128 {
    double I = 0, TruePeak = 0;
};
TR128 Measure(const QString& file) {
    QString err;
    RunTool("ffmpeg", {"-hide_banner", "-nostats", "-i", file, "-af", "ebur128=peak=true", "-f", "null", "-"},
            nullptr, &err);
    TR128 r;
    const auto i = QRegularExpression(R"(I:\s+(-?[\d.]+) LUFS)").globalMatch(err);
    const auto p = QRegularExpression(R"(Peak:\s+(-?[\d.]+) dBFS)").globalMatch(err);
    for (auto m = i; m.hasNext();)
        r.I = m.next().captured(1).toDouble();
    for (auto m = p; m.hasNext();)
        r.TruePeak = m.next().captured(1).toDouble();
    return r;
}

// A sweep that never repeats, so a shifted copy cannot line up by chance.
std::vector<int16_t> Sweep(int rate, double seconds, double level) {
    std::vector<int16_t> out;
    const int frames = static_cast<int>(rate * seconds);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        phase += 2 * M_PI * (200 + 40 * t) / rate;
        const int16_t v = static_cast<int16_t>(level * 32767 * std::sin(phase));
        out.push_back(v);
        out.push_back(static_cast<int16_t>(v / 2));
    }
    return out;
}

// The shift (in frames, within +-range) at which b's left channel best matches a's from start.
int BestLag(const std::vector<int16_t>& a, int64_t start, const std::vector<int16_t>& b, int range) {
    int best = 0;
    double bestScore = -1e300;
    for (int lag = -range; lag <= range; ++lag) {
        double s = 0;
        for (int i = 0; i < 4096; ++i) {
            const int64_t ia = start + i + lag;
            if (ia < 0 || static_cast<size_t>(2 * ia) >= a.size() || static_cast<size_t>(2 * i) >= b.size())
                continue;
            s += static_cast<double>(a[2 * ia]) * b[2 * i];
        }
        if (s > bestScore) {
            bestScore = s;
            best = lag;
        }
    }
    return best;
}

class RingFormats : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

} // namespace

TEST_F(RingFormats, M4rAndOggOpenInFfmpegAtTheSectionsLengthAndStart) {
    const QString song = Path("Some Singer - Sweep Song.wav");
    // Noise: no stretch of it looks like another, so the best match shows the true shift.
    std::vector<int16_t> samples = NoiseSamples(44100 * 2 * 40);
    for (int16_t& s : samples)
        s = static_cast<int16_t>(s / 3);
    ASSERT_TRUE(WriteWav16(song, 2, 44100, samples));
    const QByteArray digest = FileDigest(song);
    struct Case {
        const char* file;
        const char* codec;
        bool tagsInStream; // Vorbis comments belong to the stream
    };
    for (const Case& c : {Case{"ring.m4r", "aac", false}, Case{"ring.ogg", "vorbis", true}}) {
        const QString ring = Path(c.file);
        QString err;
        ASSERT_EQ(Cut({song, "-o", ring, "--start", "5", "--end", "25"}, &err), 0)
            << c.file << err.toStdString();
        const QJsonObject probe = Probe(ring);
        const QJsonObject stream = probe["streams"].toArray().at(0).toObject();
        EXPECT_EQ(stream["codec_name"].toString(), c.codec);
        EXPECT_EQ(stream["sample_rate"].toString(), "44100");
        // The section is 20 s plus the one extra frame every ring gets.
        EXPECT_NEAR(stream["duration"].toString().toDouble(), 20.0, 2.0 / 44100) << c.file;
        const QJsonObject tags = (c.tagsInStream ? stream : probe["format"].toObject())["tags"].toObject();
        EXPECT_EQ(tags[c.tagsInStream ? "TITLE" : "title"].toString(), QStringLiteral(u"Sweep Song (铃声)"))
            << c.file;
        EXPECT_EQ(tags[c.tagsInStream ? "ARTIST" : "artist"].toString(), "Some Singer") << c.file;

        const std::vector<int16_t> decoded = Decode(ring);
        // The first sample ffmpeg gives is the section's first: the M4R's priming is declared.
        EXPECT_EQ(BestLag(samples, 5 * 44100, decoded, 1500), 0) << c.file;
        if (QByteArray(c.codec) == "vorbis") {
            EXPECT_EQ(decoded.size(), static_cast<size_t>(20 * 44100 + 1) * 2);
        } else {
            // ffmpeg keeps the padding of AAC's last frame (under 1024 samples) when decoding.
            EXPECT_GE(decoded.size(), static_cast<size_t>(20 * 44100) * 2);
            EXPECT_LT(decoded.size(), static_cast<size_t>(20 * 44100 + 1024) * 2);
        }
    }
    EXPECT_EQ(FileDigest(song), digest) << "the song was touched";
}

// The AAC packets of a file as ffmpeg reads them (one line per packet: times, size, digest).
QStringList Packets(const QString& file) {
    const QByteArray out =
        RunTool("ffmpeg", {"-v", "error", "-i", file, "-c", "copy", "-f", "framemd5", "-"});
    QStringList packets;
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty() && !line.startsWith('#')) packets.append(QString::fromLatin1(line));
    return packets;
}

TEST_F(RingFormats, M4rPacketsAreFfmpegsOwnAacEncodingOfTheSection) {
    // The same samples through ffmpeg's own command line: the same encoder at the same settings
    // gives the same stream, so the ring is no worse than ffmpeg's, however the work is spread.
    const QString song = Path("song.wav");
    std::vector<int16_t> samples = NoiseSamples(44100 * 2 * 12, 777);
    for (int16_t& s : samples)
        s = static_cast<int16_t>(s / 3);
    ASSERT_TRUE(WriteWav16(song, 2, 44100, samples));
    QString err;
    ASSERT_EQ(Cut({song, "-o", Path("ring.m4r"), "--start", "2", "--end", "10"}, &err), 0)
        << err.toStdString();
    int code = -1;
    RunTool(
        "ffmpeg",
        {"-v", "error", "-i", song, "-ss", "2", "-t", "8", "-c:a", "aac", "-b:a", "128k", Path("ref.m4a")},
        &code);
    ASSERT_EQ(code, 0);
    const QStringList ours = Packets(Path("ring.m4r"));
    const QStringList reference = Packets(Path("ref.m4a"));
    ASSERT_EQ(ours.size(), reference.size());
    ASSERT_GT(ours.size(), 300);
    // The ring holds one sample more than ffmpeg's 8 s; that sample lies in the last two packets
    // (each AAC frame spans two blocks of samples), so these differ.
    for (qsizetype i = 0; i + 2 < ours.size(); ++i)
        ASSERT_EQ(ours[i], reference[i]) << "packet " << i;
}

TEST_F(RingFormats, M4rOf30SecondsOrMoreIsRefused) {
    const QString song = Path("song.wav");
    ASSERT_TRUE(WriteWav16(song, 2, 22050, Sweep(22050, 40, 0.5)));
    QString err;
    EXPECT_EQ(Cut({song, "-o", Path("long.m4r"), "--end", "30"}, &err), 2);
    EXPECT_TRUE(err.contains("30 s")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Path("long.m4r")));
    // Resampled to 44.1 kHz, just under the limit.
    EXPECT_EQ(Cut({song, "-o", Path("ok.m4r"), "--end", "29.9"}, &err), 0) << err.toStdString();
    const QJsonObject stream = Probe(Path("ok.m4r"))["streams"].toArray().at(0).toObject();
    EXPECT_EQ(stream["sample_rate"].toString(), "44100");
    EXPECT_NEAR(stream["duration"].toString().toDouble(), 29.9, 0.001);
}

TEST_F(RingFormats, Mp3RingsAreNamedFromTheSongsTagsWhichStayUntouched) {
    const QString wav = Path("plain.wav");
    ASSERT_TRUE(WriteWav16(wav, 2, 44100, Sweep(44100, 10, 0.5)));
    const QString song = Path("tagged.mp3");
    int code = -1;
    RunTool("ffmpeg", {"-v", "error", "-i", wav, "-metadata", "title=夜曲", "-metadata", "artist=Jay", song},
            &code);
    ASSERT_EQ(code, 0);
    const QByteArray digest = FileDigest(song);
    ASSERT_EQ(Cut({song, "-o", Path("ring.mp3"), "--end", "5"}), 0);
    const QJsonObject tags = Probe(Path("ring.mp3"))["format"].toObject()["tags"].toObject();
    EXPECT_EQ(tags["title"].toString(), QStringLiteral(u"夜曲 (铃声)"));
    EXPECT_EQ(tags["artist"].toString(), "Jay");
    EXPECT_EQ(FileDigest(song), digest);
    // A song without tags: its file name.
    ASSERT_EQ(Cut({wav, "-o", Path("plain.mp3"), "--end", "5"}), 0);
    const QJsonObject plain = Probe(Path("plain.mp3"))["format"].toObject()["tags"].toObject();
    EXPECT_EQ(plain["title"].toString(), QStringLiteral(u"plain (铃声)"));
    EXPECT_FALSE(plain.contains("artist"));
}

TEST_F(RingFormats, EvenLoudnessLandsAtTheTargetWithPeaksLimited) {
    // A quiet tone under loud clicks: reaching -14 LUFS needs the clicks limited by some 15 dB.
    std::vector<int16_t> clicks;
    const int rate = 44100;
    for (int i = 0; i < rate * 30; ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.03 * std::sin(2 * M_PI * 330 * t);
        if (std::fmod(t, 0.5) < 0.002) v += 0.95 * std::sin(2 * M_PI * 3000 * t);
        clicks.push_back(static_cast<int16_t>(v * 32767));
        clicks.push_back(static_cast<int16_t>(v * 32767));
    }
    const QString loud = Path("clicks.wav");
    ASSERT_TRUE(WriteWav16(loud, 2, rate, clicks));
    const QString quiet = Path("quiet.wav");
    ASSERT_TRUE(WriteWav16(quiet, 2, rate, Sweep(rate, 30, 0.05)));
    struct Case {
        QString song;
        const char* ring;
        double peakLimit; // lossy encoders add a little of their own to the peaks
    };
    const Case cases[] = {{loud, "a.wav", -1.0}, {loud, "a.mp3", -0.7},  {loud, "a.m4r", -0.7},
                          {loud, "a.ogg", -0.7}, {quiet, "b.wav", -1.0}, {quiet, "b.mp3", -0.7}};
    for (const Case& c : cases) {
        QString err;
        ASSERT_EQ(Cut({c.song, "-o", Path(c.ring), "--end", "29", "--loudness", "-14"}, &err), 0)
            << c.ring << err.toStdString();
        EXPECT_TRUE(err.contains("ring -14.0 LUFS")) << err.toStdString();
        const TR128 r = Measure(Path(c.ring));
        EXPECT_NEAR(r.I, -14.0, 0.6) << c.ring;
        EXPECT_LE(r.TruePeak, c.peakLimit) << c.ring;
    }
    // Without the option the level is the song's.
    ASSERT_EQ(Cut({quiet, "-o", Path("same.wav"), "--end", "29"}), 0);
    EXPECT_NEAR(Measure(Path("same.wav")).I, Measure(quiet).I, 0.3);
}
