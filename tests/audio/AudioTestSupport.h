#pragma once
// Fixtures for the rendering tests: generated songs, file digests and small size-limited file
// systems.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <ostream>

// Readable failure messages for Qt strings.
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << s.toStdString();
}
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace vt_audio_test {

// Deterministic PCM with loud passages, so gain and clamping are exercised. Sample values are
// spread over the whole 16-bit range.
inline std::vector<int16_t> NoiseSamples(size_t count, uint32_t seed = 12345) {
    std::vector<int16_t> out(count);
    uint32_t x = seed;
    for (size_t i = 0; i < count; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = static_cast<int16_t>(x >> 16);
    }
    return out;
}

// A 16-bit PCM WAVE file written by the test itself.
inline bool WriteWav16(const QString& path, int channels, int rate, const std::vector<int16_t>& samples) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    auto put32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    put32(36 + data);
    f.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(static_cast<uint16_t>(channels));
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate * channels * 2));
    put16(static_cast<uint16_t>(channels * 2));
    put16(16);
    f.write("data", 4);
    put32(data);
    f.write(reinterpret_cast<const char*>(samples.data()), data);
    return f.error() == QFileDevice::NoError;
}

inline QByteArray FileDigest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// A tmpfs of the given size mounted on a scratch folder for the life of this object (root only;
// Mounted() is false where mounting is not allowed, and such tests skip).
class TSmallFileSystem {
public:
    explicit TSmallFileSystem(const QString& options) {
        if (!dir_.isValid()) return;
        QProcess p;
        p.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", options, "tmpfs", dir_.path()});
        mounted_ = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    ~TSmallFileSystem() {
        if (!mounted_) return;
        QProcess p;
        p.start(QStringLiteral("umount"), {dir_.path()});
        p.waitForFinished(10000);
    }
    bool Mounted() const { return mounted_; }
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

} // namespace vt_audio_test
