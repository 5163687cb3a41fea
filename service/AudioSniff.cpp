#include "service/AudioSniff.h"

#include <QList>

#include <algorithm>
#include <array>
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

uint32_t Be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// One ISO base media box: where its contents start and end. False when the box is malformed or runs
// past `end`.
struct Box {
    QByteArray type;
    qsizetype body;
    qsizetype end;
};
bool ReadBox(const unsigned char* data, qsizetype pos, qsizetype end, Box* box) {
    if (pos + 8 > end) return false;
    quint64 size = Be32(data + pos);
    qsizetype header = 8;
    if (size == 1) { // 64-bit size follows the type
        if (pos + 16 > end) return false;
        size = (quint64(Be32(data + pos + 8)) << 32) | Be32(data + pos + 12);
        header = 16;
    } else if (size == 0) { // to the end of the enclosing space
        size = quint64(end - pos);
    }
    if (size < quint64(header) || size > quint64(end - pos)) return false;
    box->type = QByteArray(reinterpret_cast<const char*>(data + pos + 4), 4);
    box->body = pos + header;
    box->end = pos + qsizetype(size);
    return true;
}

// The boxes directly inside [begin, end), which must fill it exactly.
bool Children(const unsigned char* data, qsizetype begin, qsizetype end, QList<Box>* boxes) {
    boxes->clear();
    for (qsizetype pos = begin; pos < end;) {
        Box box;
        if (!ReadBox(data, pos, end, &box)) return false;
        boxes->append(box);
        pos = box.end;
        if (boxes->size() > 4096) return false;
    }
    return true;
}

const Box* FindBox(const QList<Box>& boxes, const char* type) {
    for (const Box& box : boxes)
        if (box.type == type) return &box;
    return nullptr;
}

// The length of an MPEG-4 descriptor: one to four bytes of seven bits each.
bool DescriptorLength(const unsigned char* data, qsizetype* pos, qsizetype end, qsizetype* length) {
    *length = 0;
    for (int i = 0; i < 4; ++i) {
        if (*pos >= end) return false;
        const unsigned char b = data[(*pos)++];
        *length = (*length << 7) | (b & 0x7F);
        if (!(b & 0x80)) return *pos + *length <= end;
    }
    return false;
}

// An 'mp4a' sample entry whose decoder is AAC: MPEG-4 audio (0x40) or an MPEG-2 AAC profile. 'mp4a'
// alone would also let MP3 in MP4 pass, which no phone takes as a ring.
bool IsAacEntry(const unsigned char* data, const Box& entry) {
    // Reserved, data reference, reserved, channels, sample size, pre-defined, reserved, sample rate.
    QList<Box> children;
    if (entry.type != "mp4a" || entry.body + 28 > entry.end ||
        !Children(data, entry.body + 28, entry.end, &children))
        return false;
    const Box* esds = FindBox(children, "esds");
    if (!esds) return false;
    qsizetype pos = esds->body + 4; // version and flags
    qsizetype length = 0;
    if (pos >= esds->end || data[pos++] != 0x03 || !DescriptorLength(data, &pos, esds->end, &length))
        return false;
    const qsizetype end = pos + length;
    if (pos + 3 > end) return false;
    const unsigned char flags = data[pos + 2];
    pos += 3;                   // ES id, flags
    if (flags & 0x80) pos += 2; // depends on another stream
    if (flags & 0x40) {         // a URL
        if (pos >= end) return false;
        pos += 1 + data[pos];
    }
    if (flags & 0x20) pos += 2; // OCR stream
    if (pos + 2 > end || data[pos++] != 0x04 || !DescriptorLength(data, &pos, end, &length) || length < 1)
        return false;
    const unsigned char objectType = data[pos];
    return objectType == 0x40 || (objectType >= 0x66 && objectType <= 0x68);
}

// What a track holds: 'soun' with its first sample entry's format, 'vide', or something else.
bool TrackKind(const unsigned char* data, const Box& trak, QByteArray* handler, QByteArray* format) {
    QList<Box> level;
    if (!Children(data, trak.body, trak.end, &level)) return false;
    const Box* mdia = FindBox(level, "mdia");
    if (!mdia || !Children(data, mdia->body, mdia->end, &level)) return false;
    const Box* hdlr = FindBox(level, "hdlr");
    // version and flags, pre-defined, then the handler type
    if (!hdlr || hdlr->body + 12 > hdlr->end) return false;
    *handler = QByteArray(reinterpret_cast<const char*>(data + hdlr->body + 8), 4);
    const Box* minf = FindBox(level, "minf");
    if (!minf || !Children(data, minf->body, minf->end, &level)) return false;
    const Box* stbl = FindBox(level, "stbl");
    if (!stbl || !Children(data, stbl->body, stbl->end, &level)) return false;
    const Box* stsd = FindBox(level, "stsd");
    // version and flags, entry count, then the first sample entry
    Box entry;
    if (!stsd || stsd->body + 8 > stsd->end || Be32(data + stsd->body + 4) < 1 ||
        !ReadBox(data, stsd->body + 8, stsd->end, &entry))
        return false;
    *format = IsAacEntry(data, entry) ? QByteArray("aac") : entry.type;
    return true;
}

bool IsM4r(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    QList<Box> top;
    if (bytes.size() < 8 || bytes.mid(4, 4) != "ftyp" || !Children(data, 0, bytes.size(), &top)) return false;
    const Box& ftyp = top.first();
    if (ftyp.end - ftyp.body < 8) return false;
    const QByteArray brand = bytes.mid(ftyp.body, 4);
    static const QByteArray kBrands[] = {"M4A ", "M4R ", "M4B ", "mp42", "mp41", "isom", "iso2", "dash"};
    if (std::find(std::begin(kBrands), std::end(kBrands), brand) == std::end(kBrands)) return false;
    const Box* moov = FindBox(top, "moov");
    if (!moov || !FindBox(top, "mdat")) return false;
    QList<Box> tracks;
    if (!Children(data, moov->body, moov->end, &tracks)) return false;
    bool sound = false;
    for (const Box& trak : tracks) {
        if (trak.type != "trak") continue;
        QByteArray handler, format;
        if (!TrackKind(data, trak, &handler, &format)) return false;
        if (handler == "vide") return false;
        if (handler == "soun") {
            if (format != "aac") return false;
            sound = true;
        }
    }
    return sound;
}

uint32_t OggCrc(const unsigned char* data, qsizetype size) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // The checksum field itself (bytes 22 to 25 of the page) counts as zero.
        const unsigned char byte = (i >= 22 && i < 26) ? 0 : data[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

bool IsOgg(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    bool last = false;
    int pages = 0;
    while (pos < size) {
        if (last) return false; // nothing may follow the stream's last page
        if (pos + 27 > size || bytes.mid(pos, 4) != "OggS" || data[pos + 4] != 0) return false;
        const unsigned char flags = data[pos + 5];
        const int segments = data[pos + 26];
        if (pos + 27 + segments > size) return false;
        qsizetype bodySize = 0;
        for (int i = 0; i < segments; ++i)
            bodySize += data[pos + 27 + i];
        const qsizetype pageSize = 27 + segments + bodySize;
        if (pos + pageSize > size) return false;
        if (OggCrc(data + pos, pageSize) != Le32(data + pos + 22)) return false;
        const bool first = (flags & 0x02) != 0;
        if (pages == 0) {
            // The first page opens the stream and carries the codec's identification header.
            const QByteArray head = bytes.mid(pos + 27 + segments, 8);
            if (!first || !(head.startsWith("\x01vorbis") || head == "OpusHead")) return false;
        } else if (first) {
            return false; // one logical stream only
        }
        last = (flags & 0x04) != 0;
        pos += pageSize;
        ++pages;
    }
    return last;
}

} // namespace

RingKind SniffRingKind(const QByteArray& bytes) {
    if (IsWave(bytes)) return RingKind::Wave;
    if (IsMp3(bytes)) return RingKind::Mp3;
    if (IsM4r(bytes)) return RingKind::M4r;
    if (IsOgg(bytes)) return RingKind::Ogg;
    return RingKind::None;
}

const char* RingKindExtension(RingKind kind) {
    switch (kind) {
    case RingKind::Mp3:
        return "mp3";
    case RingKind::Wave:
        return "wav";
    case RingKind::M4r:
        return "m4r";
    case RingKind::Ogg:
        return "ogg";
    default:
        return "";
    }
}

RingKind RingKindFromExtension(const QString& extension) {
    for (RingKind kind : {RingKind::Mp3, RingKind::Wave, RingKind::M4r, RingKind::Ogg})
        if (extension == QLatin1String(RingKindExtension(kind))) return kind;
    return RingKind::None;
}

const char* RingKindMimeType(RingKind kind) {
    switch (kind) {
    case RingKind::Mp3:
        return "audio/mpeg";
    case RingKind::Wave:
        return "audio/wav";
    case RingKind::M4r:
        return "audio/mp4";
    case RingKind::Ogg:
        return "audio/ogg";
    default:
        return "application/octet-stream";
    }
}
