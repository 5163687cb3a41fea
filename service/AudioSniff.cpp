#include "service/AudioSniff.h"

#include <cstdint>

namespace {

uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// Length in bytes of the MPEG audio frame whose header starts at p, 0 when it is no valid header.
int FrameLength(const unsigned char* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    const int version = (p[1] >> 3) & 3; // 0 = 2.5, 2 = 2, 3 = 1
    const int layer = (p[1] >> 1) & 3;   // 1 = III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
    static const int kRates[3] = {44100, 48000, 32000};
    int sampleRate = kRates[rateIndex];
    if (version == 2) sampleRate /= 2;
    if (version == 0) sampleRate /= 4;
    if (layer != 1) return 0; // layer III only: MPEG-1 and MPEG-2/2.5 bit-rate rows
    static const int kV1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kV2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    if (version == 3) return 144 * kV1[bitrateIndex] * 1000 / sampleRate + padding;
    return 72 * kV2[bitrateIndex] * 1000 / sampleRate + padding;
}

bool IsMp3(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    if (size >= 10 && data[0] == 'I' && data[1] == 'D' && data[2] == '3') {
        const unsigned char* s = data + 6;
        if ((s[0] | s[1] | s[2] | s[3]) & 0x80) return false;
        pos = 10 + ((qsizetype(s[0]) << 21) | (s[1] << 14) | (s[2] << 7) | s[3]);
        if (data[5] & 0x10) pos += 10; // footer
    }
    // Two frames that follow each other exactly, or one that ends the file, rule out chance matches.
    int frames = 0;
    while (frames < 2) {
        if (pos + 4 > size) return frames > 0 && pos == size;
        const int length = FrameLength(data + pos);
        if (length < 4) return false;
        pos += length;
        ++frames;
        if (pos > size) return false;
    }
    return true;
}

bool IsWave(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 12 || bytes.left(4) != "RIFF" || bytes.mid(8, 4) != "WAVE") return false;
    bool formatOk = false;
    qsizetype pos = 12;
    while (pos + 8 <= size) {
        const QByteArray id = bytes.mid(pos, 4);
        const qsizetype length = Le32(data + pos + 4);
        const qsizetype body = pos + 8;
        if (id == "fmt ") {
            if (length < 16 || body + 16 > size) return false;
            uint16_t tag = Le16(data + body);
            if (tag == 0xFFFE) { // extensible: the real format is the first two bytes of the sub-format GUID
                if (length < 40 || body + 40 > size) return false;
                tag = Le16(data + body + 24);
            }
            const uint16_t channels = Le16(data + body + 2);
            const uint32_t rate = Le32(data + body + 4);
            const uint16_t bits = Le16(data + body + 14);
            formatOk = tag == 1 && channels >= 1 && channels <= 8 && rate >= 1000 && rate <= 384000 &&
                       (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            if (!formatOk) return false;
        } else if (id == "data") {
            return formatOk && body + length <= size;
        }
        pos = body + length + (length & 1);
    }
    return false;
}

} // namespace

RingKind SniffRingKind(const QByteArray& bytes) {
    if (IsWave(bytes)) return RingKind::Wave;
    if (IsMp3(bytes)) return RingKind::Mp3;
    return RingKind::None;
}

const char* RingKindExtension(RingKind kind) {
    switch (kind) {
    case RingKind::Mp3:
        return "mp3";
    case RingKind::Wave:
        return "wav";
    default:
        return "";
    }
}

const char* RingKindMimeType(RingKind kind) {
    switch (kind) {
    case RingKind::Mp3:
        return "audio/mpeg";
    case RingKind::Wave:
        return "audio/wav";
    default:
        return "application/octet-stream";
    }
}
