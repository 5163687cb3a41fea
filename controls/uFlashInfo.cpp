/*
 * Reads SWF movie headers and turns compressed movies into their stored form. Both entry points
 * take the 8-byte prefix (three-letter signature, version byte, 32-bit length) from the stream. A
 * "CWS" body is inflated through zlib in 4096-byte blocks, capped at a maximum number of input
 * bytes. ReadFlashMovieInfo inflates only the first header bytes, then decodes the bit-packed
 * frame rectangle with BitReader and the rate and count fields that follow it.
 * UncompressedFlashMovie inflates the whole body and requires it to end exactly at the stated
 * length.
 */
#include "controls/uFlashInfo.h"

#include <QIODevice>
#include <algorithm>
#include <zlib.h>

namespace {

constexpr int kHeaderBody = 56; // 64 header bytes less the fixed 8
constexpr int kInflateBlock = 4096;

// Byte 0 is the lowest. b[3] is widened to quint32 before the shift by 24, so its top bit lands in
// an unsigned value.
quint32 LittleEndian32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<quint32>(b[3]) << 24);
}

// Bits most significant first, refusing to run past the end.
class BitReader {
public:
    explicit BitReader(const QByteArray& bytes) : bytes_(bytes) {}
    // Shifts count bits into value, most significant first. It returns false once a bit would come
    // from past the last byte; the bits read so far stay consumed. A count of 0 yields 0 and
    // succeeds.
    bool Read(int count, quint32& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            const qint64 byte = bit_ / 8;
            if (byte >= bytes_.size()) return false;
            const int bit = (static_cast<unsigned char>(bytes_[byte]) >> (7 - bit_ % 8)) & 1;
            value = (value << 1) | static_cast<quint32>(bit);
            ++bit_;
        }
        return true;
    }
    // Rounds a partly read byte up, so fields after the bit data start on a whole byte.
    qint64 NextByte() const { return (bit_ + 7) / 8; }

private:
    const QByteArray& bytes_;
    qint64 bit_ = 0;
};

// Inflates from the stream until want bytes came out (or, with exact, until the zlib stream ends),
// reading no more than inputLimit bytes; false on a damaged stream or when the limit is reached.
bool Inflate(QIODevice& stream, qsizetype want, qint64 inputLimit, bool exact, QByteArray& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    // The output is sized to want up front, and the loop runs until avail_out reaches zero or the
    // zlib stream ends.
    out.resize(want);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(want);
    char in[kInflateBlock];
    qint64 taken = 0;
    int rc = Z_OK;
    while (z.avail_out > 0 && rc != Z_STREAM_END) {
        if (z.avail_in == 0) {
            // Each read asks for at most what is left of inputLimit. Once taken reaches the limit,
            // the read asks for 0 bytes, n is 0, and the loop stops; the call then fails unless
            // the output is already full.
            const qint64 n = stream.read(in, std::min<qint64>(sizeof in, inputLimit - taken));
            if (n <= 0) break;
            taken += n;
            z.next_in = reinterpret_cast<Bytef*>(in);
            z.avail_in = static_cast<uInt>(n);
        }
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
    }
    bool ok = z.avail_out == 0;
    if (ok && exact && rc != Z_STREAM_END) {
        // Full output: the stream must end here, not go on past the stated length.
        unsigned char probe;
        z.next_out = &probe;
        z.avail_out = 1;
        if (z.avail_in == 0) {
            const qint64 n = stream.read(in, std::min<qint64>(sizeof in, inputLimit - taken));
            if (n > 0) {
                z.next_in = reinterpret_cast<Bytef*>(in);
                z.avail_in = static_cast<uInt>(n);
            }
        }
        rc = inflate(&z, Z_NO_FLUSH);
        // Succeeds only if the stream ends at this point and the one-byte probe was left
        // unwritten.
        ok = rc == Z_STREAM_END && z.avail_out == 1;
    }
    inflateEnd(&z);
    return ok;
}

} // namespace

TFlashMovieInfo ReadFlashMovieInfo(QIODevice& stream) {
    TFlashMovieInfo info;
    const qint64 remaining = stream.size() - stream.pos();
    // Fewer than 23 bytes left from the current position gives an invalid header without reading
    // anything.
    if (remaining <= 22) return info;
    const QByteArray head = stream.read(8);
    if (head.size() != 8) return info;
    info.Signature = head.left(3);
    info.Version = static_cast<quint8>(head[3]);
    info.FileLength = LittleEndian32(head.constData() + 4);
    if (info.FileLength <= 8) return info;
    // The body is capped at 56 bytes and at what FileLength says follows the prefix. For example,
    // FileLength 40 gives 32.
    const qsizetype bodyLength = std::min<quint32>(kHeaderBody, info.FileLength - 8);
    QByteArray body;
    // exact is false because only the header's leading bytes are wanted. The rest of the
    // compressed stream is left unread.
    if (info.Signature == "CWS" && info.Version >= 6) {
        if (!Inflate(stream, bodyLength, kSwfHeaderInputLimit, false, body)) return info;
    } else if (info.Signature == "FWS") {
        body = stream.read(bodyLength);
    } else {
        return info;
    }
    BitReader bits(body);
    quint32 n = 0;
    // The rectangle is a 5-bit width n followed by four n-bit fields. With n = 15 that is 65 bits.
    // NextByte gives (65 + 7) / 8 = 9, so the rate is read from bytes 9 and 10 and the count from
    // bytes 11 and 12.
    if (!bits.Read(5, n) || !bits.Read(n, info.Xmin) || !bits.Read(n, info.Xmax) ||
        !bits.Read(n, info.Ymin) || !bits.Read(n, info.Ymax))
        return info;
    const qint64 at = bits.NextByte();
    if (at + 4 > body.size()) return info;
    info.FrameRate = static_cast<quint16>(static_cast<unsigned char>(body[at]) |
                                          (static_cast<unsigned char>(body[at + 1]) << 8));
    info.FrameCount = static_cast<quint16>(static_cast<unsigned char>(body[at + 2]) |
                                           (static_cast<unsigned char>(body[at + 3]) << 8));
    info.Valid = true;
    return info;
}

QByteArray UncompressedFlashMovie(QIODevice& stream) {
    if (!stream.seek(0)) return {};
    const QByteArray head = stream.read(8);
    if (head.size() != 8) return {};
    const quint32 length = LittleEndian32(head.constData() + 4);
    // A length outside 9..kSwfMovieLimit is refused before any body byte is read or inflated.
    if (length <= 8 || length > kSwfMovieLimit) return {};
    if (head.startsWith("FWS")) {
        // A stored movie must deliver every byte its length states, or the result is empty.
        QByteArray movie = head + stream.read(length - 8);
        return movie.size() == static_cast<qsizetype>(length) ? movie : QByteArray();
    }
    if (!head.startsWith("CWS")) return {};
    QByteArray rest;
    // The compressed input can be no longer than a stored stream of the same content.
    const qint64 inputLimit = static_cast<qint64>(length) + length / 100 + 1024;
    // For example, length 1000 gives an input limit of 1000 + 10 + 1024 = 2034 bytes, and exactly
    // 992 bytes must come out before the zlib stream ends.
    if (!Inflate(stream, length - 8, inputLimit, true, rest)) return {};
    // Keeps the version byte and the four length bytes (mid(3, 5)) and swaps only the signature,
    // so the result reads as a stored movie of the same length.
    QByteArray movie = QByteArray("FWS") + head.mid(3, 5) + rest;
    return movie;
}
