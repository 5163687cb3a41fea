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

#include "tests/support/Songs.h"
#include "tests/support/WaveFile.h"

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

using vt_test::FileDigest;
using vt_test::WriteWav16;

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
