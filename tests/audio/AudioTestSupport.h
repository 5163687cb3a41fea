#pragma once
// Fixtures for the rendering tests: generated songs, file digests and small size-limited file
// systems.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <sys/mount.h>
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
// Mounted() is false where mounting is not allowed, and such tests skip). Mounted by the system
// call, not a mount process: a child started beside the ring maker's threads is what ThreadSanitizer
// cannot follow.
class TSmallFileSystem {
public:
    explicit TSmallFileSystem(const QString& options) {
        if (!dir_.isValid()) return;
        unsigned long flags = 0;
        QStringList data;
        for (const QString& option : options.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (option == QLatin1String("ro"))
                flags |= MS_RDONLY;
            else
                data << option;
        }
        mounted_ = ::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", flags,
                           data.join(QLatin1Char(',')).toLatin1().constData()) == 0;
    }
    ~TSmallFileSystem() {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

} // namespace vt_audio_test
