/*
 * Builds a zip archive in memory. Each Add writes a member's local header and data to body_ and
 * keeps a Member record. Finish appends the central directory and end record to a copy of body_,
 * so more members can still be added afterwards and Finish called again. Every entry carries the
 * same fixed timestamp, so the same inputs give the same bytes, and Options let a caller write
 * header values other than the ones derived from the data.
 */
#include "tools/skinbuilder/ZipWriter.h"

#include <QtEndian>
#include <zlib.h>

namespace {

constexpr uint16_t kDosTime = 0;                                   // 00:00:00
constexpr uint16_t kDosDate = ((2024 - 1980) << 9) | (1 << 5) | 1; // 2024-01-01

// Zip fields are little-endian, so both helpers write that byte order whatever the host uses.
void Put16(QByteArray& out, uint16_t v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void Put32(QByteArray& out, uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

QByteArray TZipWriter::RawDeflate(const QByteArray& data) {
    z_stream zs{};
    // A negative window size gives raw deflate data without the zlib wrapper, which is what zip
    // method 8 stores.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the whole output, so a single Z_FINISH call completes. The
    // buffer is then cut to total_out.
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size()))),
                   Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

void TZipWriter::Add(const QByteArray& name, const QByteArray& data, bool deflate) {
    Options options;
    options.deflate = deflate;
    Add(name, data, options);
}

void TZipWriter::Add(const QByteArray& name, const QByteArray& data, const Options& options) {
    const QByteArray stored = options.deflate ? RawDeflate(data) : data;
    Member m;
    m.name = name;
    m.flags = options.flags;
    m.method = options.methodOverride >= 0 ? static_cast<uint16_t>(options.methodOverride)
                                           : static_cast<uint16_t>(options.deflate ? 8 : 0);
    // The CRC is taken over the uncompressed data, as zip requires, unless an override is given.
    m.crc = options.crcOverride >= 0
                ? static_cast<uint32_t>(options.crcOverride)
                : static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()),
                                              static_cast<uInt>(data.size())));
    m.compressedSize = static_cast<uint32_t>(stored.size());
    m.uncompressedSize = options.uncompressedOverride >= 0
                             ? static_cast<uint32_t>(options.uncompressedOverride)
                             : static_cast<uint32_t>(data.size());
    // The offset is taken before the header is written, so the central directory points at the
    // start of this member's local header.
    m.offset = static_cast<uint32_t>(body_.size());

    Put32(body_, 0x04034B50);
    // Version needed is 20. The extra field length written further down is 0, so the name is
    // followed directly by the data.
    Put16(body_, 20);
    Put16(body_, m.flags);
    Put16(body_, m.method);
    Put16(body_, kDosTime);
    Put16(body_, kDosDate);
    Put32(body_, m.crc);
    Put32(body_, m.compressedSize);
    Put32(body_, m.uncompressedSize);
    Put16(body_, static_cast<uint16_t>(name.size()));
    Put16(body_, 0);
    body_ += name;
    body_ += stored;
    members_.push_back(m);
}

QByteArray TZipWriter::Finish() const {
    QByteArray out = body_;
    const auto directoryOffset = static_cast<uint32_t>(out.size());
    // Each central entry repeats its local header's values. Version made by and version needed are
    // both 20; comment length, disk number and internal and external attributes are 0; the last
    // field is the local header offset.
    for (const Member& m : members_) {
        Put32(out, 0x02014B50);
        Put16(out, 20);
        Put16(out, 20);
        Put16(out, m.flags);
        Put16(out, m.method);
        Put16(out, kDosTime);
        Put16(out, kDosDate);
        Put32(out, m.crc);
        Put32(out, m.compressedSize);
        Put32(out, m.uncompressedSize);
        Put16(out, static_cast<uint16_t>(m.name.size()));
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, m.offset);
        out += m.name;
    }
    const auto directorySize = static_cast<uint32_t>(out.size()) - directoryOffset;
    // The end record gives both entry counts, the directory size and offset, and an empty archive
    // comment.
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(members_.size()));
    Put16(out, static_cast<uint16_t>(members_.size()));
    Put32(out, directorySize);
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}
