#pragma once
// 16-bit PCM WAVE files written and read by the tests themselves, so the samples are known exactly
// and no code under test stands between the fixture and the check.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <vector>

namespace vt_test {

// Writes interleaved 16-bit samples as a canonical 44-byte-header WAVE file.
inline bool WriteWav16(const QString& path, int channels, int rate, const std::vector<int16_t>& samples) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const auto data = static_cast<uint32_t>(samples.size() * 2);
    auto put32 = [&](uint32_t v) {
        const uint32_t le = qToLittleEndian(v);
        f.write(reinterpret_cast<const char*>(&le), 4);
    };
    auto put16 = [&](uint16_t v) {
        const uint16_t le = qToLittleEndian(v);
        f.write(reinterpret_cast<const char*>(&le), 2);
    };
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

// What a WAVE file says about itself; channels 0 when it is not one.
struct TWavInfo {
    int channels = 0, rate = 0, bits = 0;
    QByteArray data;
};

// Walks the chunks of a RIFF WAVE file: "fmt " and "data".
inline TWavInfo ReadWav(const QString& path) {
    QFile f(path);
    TWavInfo w;
    if (!f.open(QIODevice::ReadOnly)) return w;
    const QByteArray b = f.readAll();
    if (!b.startsWith("RIFF") || b.mid(8, 4) != "WAVE") return w;
    qsizetype pos = 12;
    while (pos + 8 <= b.size()) {
        const QByteArray id = b.mid(pos, 4);
        const quint32 len = qFromLittleEndian<quint32>(b.constData() + pos + 4);
        if (id == "fmt " && pos + 24 <= b.size()) {
            w.channels = qFromLittleEndian<quint16>(b.constData() + pos + 10);
            w.rate = static_cast<int>(qFromLittleEndian<quint32>(b.constData() + pos + 12));
            w.bits = qFromLittleEndian<quint16>(b.constData() + pos + 22);
        } else if (id == "data") {
            w.data = b.mid(pos + 8, static_cast<qsizetype>(len));
        }
        pos += 8 + static_cast<qsizetype>(len) + (len & 1);
    }
    return w;
}

} // namespace vt_test
