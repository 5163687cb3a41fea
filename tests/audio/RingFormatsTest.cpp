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
#include <algorithm>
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
// dualMono: a mono file counted on both sides, as a phone plays it.
TR128 Measure(const QString& file, bool dualMono = false) {
    QString err;
    RunTool("ffmpeg",
            {"-hide_banner", "-nostats", "-i", file, "-af",
             dualMono ? "ebur128=peak=true:dualmono=true" : "ebur128=peak=true", "-f", "null", "-"},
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
        QStringList extra;
    };
    // Mono rings are measured as a phone plays them: on both sides (ffmpeg's dualmono). MP3 at a low
    // and a high bit rate: LAME scales its input by 0.95 up to 160 kbit/s and not at all from 256.
    const Case cases[] = {{loud, "a.wav", {}},
                          {loud, "a.mp3", {}},
                          {loud, "a.m4r", {}},
                          {loud, "a.ogg", {}},
                          {quiet, "b.wav", {}},
                          {quiet, "b.mp3", {}},
                          {loud, "c.wav", {"--mono"}},
                          {loud, "c.mp3", {"--mono"}},
                          {quiet, "c.ogg", {"--mono"}},
                          {quiet, "d.mp3", {"--bitrate", "64"}},
                          {quiet, "e.mp3", {"--bitrate", "320"}}};
    for (const Case& c : cases) {
        QString err;
        ASSERT_EQ(
            Cut(QStringList{c.song, "-o", Path(c.ring), "--end", "29", "--loudness", "-14"} + c.extra, &err),
            0)
            << c.ring << err.toStdString();
        EXPECT_TRUE(err.contains("ring -14.0 LUFS")) << err.toStdString();
        const TR128 r = Measure(Path(c.ring), c.extra.contains("--mono"));
        EXPECT_NEAR(r.I, -14.0, 0.5) << c.ring << " " << c.extra.join(' ').toStdString();
        EXPECT_LE(r.TruePeak, -1.0) << c.ring << " " << c.extra.join(' ').toStdString();
    }
    // Without the option the level is the song's.
    ASSERT_EQ(Cut({quiet, "-o", Path("same.wav"), "--end", "29"}), 0);
    EXPECT_NEAR(Measure(Path("same.wav")).I, Measure(quiet).I, 0.3);
}

namespace {

// ffmpeg's short-term loudness (3 s windows) of a file, every 100 ms: (time in s, LUFS).
std::vector<std::pair<double, double>> ShortTerm(const QString& file) {
    QString err;
    RunTool("ffmpeg",
            {"-hide_banner", "-nostats", "-i", file, "-af", "ebur128=framelog=verbose", "-f", "null", "-"},
            nullptr, &err);
    std::vector<std::pair<double, double>> out;
    const QRegularExpression line(R"(t:\s*(-?[\d.]+)\s.*S:\s*(-?[\d.]+))");
    for (const QString& l : err.split('\n')) {
        const auto m = line.match(l);
        if (m.hasMatch()) out.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return out;
}

double ShortTermAt(const std::vector<std::pair<double, double>>& s, double t) {
    double best = 1e9, value = 0;
    for (const auto& [time, lufs] : s)
        if (std::abs(time - t) < best) {
            best = std::abs(time - t);
            value = lufs;
        }
    return value;
}

struct TJunction {
    int step = 0;      // the largest sample step (over the channels) from the ring's end to its start
    double p99 = 0;    // the 99th percentile of the steps inside the ring
    double before = 0; // short-term loudness of the 3 s up to the junction, across it, and after it
    double across = 0;
    double after = 0;
};

// The ring decoded by ffmpeg, cut to the length it declares (an M4R's edit list ends before AAC's
// padding, which ffmpeg keeps), joined to itself as a phone repeats it.
TJunction Junction(const QString& ring, const QString& scratch) {
    const QJsonObject stream = Probe(ring)["streams"].toArray().at(0).toObject();
    const int channels = stream["channels"].toInt();
    const int rate = stream["sample_rate"].toString().toInt();
    std::vector<int16_t> pcm = Decode(ring);
    const auto declared = static_cast<size_t>(std::llround(stream["duration"].toString().toDouble() * rate));
    if (pcm.size() / channels > declared) pcm.resize(declared * channels);
    const size_t frames = pcm.size() / channels;
    TJunction j;
    std::vector<int> steps;
    for (size_t i = 1; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            steps.push_back(std::abs(pcm[i * channels + c] - pcm[(i - 1) * channels + c]));
    std::sort(steps.begin(), steps.end());
    j.p99 = steps.empty() ? 0 : steps[steps.size() * 99 / 100];
    for (int c = 0; c < channels; ++c)
        j.step = std::max(j.step, std::abs(pcm[c] - pcm[(frames - 1) * channels + c]));
    std::vector<int16_t> joined = pcm;
    joined.insert(joined.end(), pcm.begin(), pcm.end());
    if (!WriteWav16(scratch, channels, rate, joined)) return j;
    const auto s = ShortTerm(scratch);
    const double t = static_cast<double>(frames) / rate;
    j.before = ShortTermAt(s, t);
    j.across = ShortTermAt(s, t + 1.5);
    j.after = ShortTermAt(s, t + 3.0);
    return j;
}

} // namespace

namespace {

// Music-like: two tones with a slow tremolo and pink noise (seeded), different on each side. A
// section's ends lie at different phases of the tones, so a plain cut clicks where the ring repeats.
bool MakeMusic(const QString& file, int seed, int rate = 44100) {
    int code = -1;
    RunTool("ffmpeg",
            {"-v", "error", "-f", "lavfi", "-i",
             "aevalsrc=exprs='0.3*(0.6*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.5*t))+0.4*sin(2*PI*331*t))|" +
                 QStringLiteral(
                     "0.3*(0.6*sin(2*PI*277*t)*(0.6+0.4*sin(2*PI*0.7*t))+0.4*sin(2*PI*440*t))':s=%1:d=30")
                     .arg(rate),
             "-f", "lavfi", "-i",
             QStringLiteral("anoisesrc=c=pink:a=0.04:r=%1:d=30:seed=%2").arg(rate).arg(seed),
             "-filter_complex", "[0][1]amix=inputs=2:normalize=0,pan=stereo|c0=c0|c1=c1", "-c:a", "pcm_s16le",
             file},
            &code);
    return code == 0;
}

// The length of a ring as ffmpeg decodes it, cut to the length its container declares: frames at
// the ring's own rate.
struct TRingLength {
    int64_t frames = 0;
    int rate = 0;
};
TRingLength RingLength(const QString& ring) {
    const QJsonObject stream = Probe(ring)["streams"].toArray().at(0).toObject();
    const int channels = stream["channels"].toInt();
    const int rate = stream["sample_rate"].toString().toInt();
    const auto declared = std::llround(stream["duration"].toString().toDouble() * rate);
    const auto decoded = static_cast<int64_t>(Decode(ring).size()) / std::max(channels, 1);
    return {std::min<int64_t>(declared, decoded), rate};
}

} // namespace

TEST_F(RingFormats, LoopedRingsRepeatWithoutAClickOrALevelJump) {
    // Songs (noise seeds), a short and a long section, stereo and mono, even loudness, and a song
    // at 48 kHz (which the MP3 encoder writes at 44.1); every ring in each of the four formats. The lossy
    // rings' edges are coded as the ring's own repeat and the encoder's priming and padding are trimmed by
    // ffmpeg as it reads the file, so a ring that repeats shows no step beyond those inside it.
    struct Case {
        int seed;
        const char* start;
        const char* end;
        QStringList extra;
        int rate = 44100;
    };
    const Case cases[] = {{7, "5.3", "25.05", {}},
                          {3, "5.3", "25.05", {}},
                          {3, "2.71", "22.4", {}},
                          {11, "2.71", "22.4", {}},
                          {7, "5.3", "8.3", {}},
                          {5, "12.02", "15.05", {}},
                          {11, "5.3", "25.05", {"--mono"}},
                          {5, "2.71", "5.71", {"--mono"}},
                          {7, "5.3", "25.05", {"--loudness", "-14"}},
                          {3, "12.02", "15.05", {"--mono", "--loudness", "-14"}},
                          {7, "5.3", "25.05", {}, 48000}};
    int caseNo = 0;
    for (const Case& c : cases) {
        ++caseNo;
        const QString song = Path(QStringLiteral("music%1-%2.wav").arg(c.seed).arg(c.rate));
        if (!QFileInfo::exists(song)) {
            ASSERT_TRUE(MakeMusic(song, c.seed, c.rate));
        }
        const QStringList section = QStringList{"--start", c.start, "--end", c.end} + c.extra;
        const std::string what = QStringLiteral("seed %1 at %2 Hz, %3-%4 s %5")
                                     .arg(c.seed)
                                     .arg(c.rate)
                                     .arg(c.start, c.end, c.extra.join(' '))
                                     .toStdString();
        TRingLength wav;
        for (const char* format : {"wav", "mp3", "m4r", "ogg"}) {
            const QString ring = Path(QStringLiteral("loop%1.%2").arg(caseNo).arg(format));
            QString err;
            ASSERT_EQ(Cut(QStringList{song, "-o", ring, "--loop"} + section, &err), 0)
                << what << " " << format << err.toStdString();
            const TJunction j =
                Junction(ring, Path(QStringLiteral("joined%1-%2.wav").arg(caseNo).arg(format)));
            EXPECT_LE(j.step, j.p99) << what << " " << format;
            EXPECT_LE(std::abs(j.across - j.before), 1.0)
                << what << " " << format << " " << j.before << " " << j.across;
            EXPECT_LE(std::abs(j.after - j.across), 1.0)
                << what << " " << format << " " << j.across << " " << j.after;
            // Priming and padding accounted for: every format plays as long as the WAV ring, to the
            // sample at the same rate (within one where the encoder resampled).
            const TRingLength length = RingLength(ring);
            if (wav.rate == 0) wav = length;
            if (length.rate == wav.rate) {
                EXPECT_EQ(length.frames, wav.frames) << what << " " << format;
            } else {
                EXPECT_NEAR(static_cast<double>(length.frames),
                            static_cast<double>(wav.frames) * length.rate / wav.rate, 1.0)
                    << what << " " << format;
            }
            if (c.extra.contains("--loudness")) {
                EXPECT_NEAR(Measure(ring, c.extra.contains("--mono")).I, -14.0, 0.5) << what << " " << format;
            }
        }
    }
}

TEST_F(RingFormats, APlainCutClicksWhereItRepeatsAndTheLoopTakesNoFades) {
    // The comparison for the loop: without it the step where the ring repeats is far beyond its own.
    const QString song = Path("music.wav");
    ASSERT_TRUE(MakeMusic(song, 7));
    const QStringList section{"--start", "5.3", "--end", "25.05"};
    ASSERT_EQ(Cut(QStringList{song, "-o", Path("plain.wav")} + section), 0);
    const TJunction plain = Junction(Path("plain.wav"), Path("plain-joined.wav"));
    EXPECT_GT(plain.step, 3 * plain.p99);
    // The fades make no sense with the loop, and the command line says so.
    QString err;
    EXPECT_EQ(Cut(QStringList{song, "-o", Path("x.wav"), "--loop", "--fade-in", "2000"} + section, &err), 2);
    EXPECT_TRUE(err.contains("--loop")) << err.toStdString();
}
