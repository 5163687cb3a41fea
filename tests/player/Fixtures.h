#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <map>
#include <vector>

#include "player/SongDecoder.h"
#include "tests/player/PlayerTestSupport.h"
#include "tests/support/WaveFile.h"

namespace playertest {

// Everything the decoder gives from where it stands, interleaved.
inline std::vector<int16_t> ReadAll(zez::SongDecoder& d) {
    std::vector<int16_t> out;
    std::vector<int16_t> chunk(size_t(4096 * d.Channels()));
    for (;;) {
        const int64_t got = d.Read(chunk.data(), 4096);
        if (got <= 0) break;
        out.insert(out.end(), chunk.begin(), chunk.begin() + long(got * d.Channels()));
    }
    return out;
}

// Our own writer, so the samples are known exactly.
inline bool WriteWav(const QString& path, int rate, int channels, const std::vector<int16_t>& samples) {
    return vt_test::WriteWav16(path, channels, rate, samples);
}

// Mono 8 kHz silence with one-sample markers: the marker at sample s has a value derived from s,
// so a read that starts one sample off shows at once.
inline int16_t MarkerValue(int64_t sample) {
    return int16_t(1000 + (sample * 7919) % 30000);
}

inline std::vector<int16_t> MarkerSignal(int64_t length, const std::vector<int64_t>& markers) {
    std::vector<int16_t> s(size_t(length), 0);
    for (int64_t m : markers)
        s[size_t(m)] = MarkerValue(m);
    return s;
}

// Song fixtures, generated on first use into one temporary folder per test process.
class Songs {
public:
    static Songs& Get() {
        static Songs songs;
        return songs;
    }
    QString Dir() const { return dir_.path(); }
    // The path of the named fixture, made on first use; empty when it could not be made.
    QString Path(const QString& name) {
        auto it = made_.find(name);
        if (it != made_.end()) return it->second;
        const QString path = dir_.path() + "/" + name;
        const bool ok = Make(name, path);
        made_[name] = ok ? path : QString();
        return made_[name];
    }

private:
    bool Make(const QString& name, const QString& path) {
        // A five-second two-tone stereo song and its encodings.
        const QStringList tone{"-f",
                               "lavfi",
                               "-i",
                               "sine=frequency=440:duration=5:sample_rate=44100",
                               "-f",
                               "lavfi",
                               "-i",
                               "sine=frequency=660:duration=5:sample_rate=44100",
                               "-filter_complex",
                               "[0][1]amerge=inputs=2"};
        const QString wav = dir_.path() + "/tone.wav";
        if (name == "tone.wav") return Ffmpeg(tone + QStringList{path});
        if (name == "tone.flac") return !Path("tone.wav").isEmpty() && Ffmpeg({"-i", wav, path});
        if (name == "tone_cbr.mp3")
            return !Path("tone.wav").isEmpty() && Ffmpeg({"-i", wav, "-b:a", "128k", path});
        if (name == "tone_ff_noxing.mp3")
            return !Path("tone.wav").isEmpty() && Ffmpeg({"-i", wav, "-q:a", "4", "-write_xing", "0", path});
        if (name == "tone_vbr_xing.mp3")
            return !Path("tone.wav").isEmpty() && RunTool("lame", {"--quiet", "-V", "4", wav, path});
        if (name == "tone_vbr_noxing.mp3")
            return !Path("tone.wav").isEmpty() && RunTool("lame", {"--quiet", "-V", "4", "-t", wav, path});
        if (name == "tone_lowrate.mp3") // small frames: the bit reservoir reaches back over many of them
            return !Path("tone.wav").isEmpty() &&
                   Ffmpeg({"-i", wav, "-ar", "8000", "-ac", "1", "-b:a", "8k", path});
        if (name == "tone.m4a")
            return !Path("tone.wav").isEmpty() && Ffmpeg({"-i", wav, "-c:a", "aac", "-aac_pns", "0", path});
        if (name == "tone.aac")
            return !Path("tone.wav").isEmpty() &&
                   Ffmpeg({"-i", wav, "-c:a", "aac", "-aac_pns", "0", "-f", "adts", path});
        if (name == "tone.ogg")
            return !Path("tone.wav").isEmpty() && Ffmpeg({"-i", wav, "-c:a", "libvorbis", path});
        if (name == "tone24.flac")
            return !Path("tone.wav").isEmpty() &&
                   Ffmpeg({"-i", wav, "-sample_fmt", "s32", "-ar", "48000", path});
        if (name == "mono8.wav")
            return !Path("tone.wav").isEmpty() &&
                   Ffmpeg({"-i", wav, "-ac", "1", "-ar", "22050", "-c:a", "pcm_u8", path});
        if (name.startsWith("surround_")) {
            // 5.1 with a tone in one channel only: "surround_FL.wav", "surround_FR.flac", ...
            const QString channel = name.mid(9, 2);
            const QStringList order{"FL", "FR", "FC", "LF", "BL", "BR"};
            QStringList exprs;
            for (const QString& c : order)
                exprs << (c == channel ? "0.5*sin(2*PI*440*t)" : "0");
            return Ffmpeg(
                {"-f", "lavfi", "-i",
                 "aevalsrc=exprs=" + exprs.join('|') + ":channel_layout=5.1:sample_rate=44100:duration=2",
                 path});
        }
        if (name == "markers.wav") return WriteWav(path, 8000, 1, MarkerSignal(80000, Markers()));
        if (name == "markers.flac")
            return !Path("markers.wav").isEmpty() && Ffmpeg({"-i", Path("markers.wav"), path});
        if (name == "long_markers.flac") {
            // Ten minutes with a marker every minute and at 9:59.
            const QString longWav = dir_.path() + "/long_markers.wav";
            return WriteWav(longWav, 8000, 1, MarkerSignal(8000 * 600, LongMarkers())) &&
                   Ffmpeg({"-i", longWav, path}) && QFile::remove(longWav);
        }
        return false;
    }

public:
    static std::vector<int64_t> Markers() { return {0, 1, 4410, 7999, 8000, 12345, 40000, 79999}; }
    static std::vector<int64_t> LongMarkers() {
        std::vector<int64_t> m;
        for (int64_t minute = 1; minute < 10; ++minute)
            m.push_back(minute * 60 * 8000 + minute);
        m.push_back(8000 * 599 + 7);
        return m;
    }

private:
    QTemporaryDir dir_;
    std::map<QString, QString> made_;
};

} // namespace playertest
