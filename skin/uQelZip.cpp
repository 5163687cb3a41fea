/*
 * A minimal zip reader that loads a whole archive into memory and hands out its members.
 * LoadFromFile and LoadFromStream only gather bytes under a size limit and pass them to
 * LoadFromBytes. LoadFromBytes walks the archive front to back with Cursor: first the local
 * headers and their data, then the central entries, then the end record. Extract checks a member's
 * flags and sizes before calling Inflate, then checks the result against the stored CRC-32.
 * IndexOf and ExtractStream find members by name, trying the raw bytes first and then the decoded
 * names from NameText.
 */
#include "skin/uQelZip.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <cstring>
#include <zlib.h>

#include "platform/CodePage.h"

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;

// Reads front to back like a stream; reads past the end give short strings and zero bits.
class Cursor {
public:
    // Keeps a reference, not a copy, so the QByteArray must outlive the Cursor.
    explicit Cursor(const QByteArray& data) : data_(data) {}

    bool AtEnd() const { return pos_ == static_cast<size_t>(data_.size()); }

    QByteArray Bytes(size_t count) {
        // Reads are clamped to what is left, so pos_ never passes the end and a short archive
        // cannot be read out of range.
        const size_t n = std::min(count, static_cast<size_t>(data_.size()) - pos_);
        QByteArray out(data_.constData() + pos_, static_cast<qsizetype>(n));
        pos_ += n;
        return out;
    }

    // Builds the value little-endian from the low byte up; for example the bytes 01 02 read as a
    // uint16_t give 0x0201. Bytes missing at the end stay zero in buf.
    template <typename T> T Int() {
        unsigned char buf[sizeof(T)] = {};
        const size_t n = std::min(sizeof(T), static_cast<size_t>(data_.size()) - pos_);
        std::memcpy(buf, data_.constData() + pos_, n);
        pos_ += n;
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v |= static_cast<T>(static_cast<T>(buf[i]) << (8 * i));
        return v;
    }

private:
    const QByteArray& data_;
    size_t pos_ = 0;
};

QByteArray Inflate(const QByteArray& data, uint32_t expected) {
    // Raw deflate expands at most about 1032:1; a larger claim cannot be met, so the member would
    // inflate short anyway. Answer that without allocating the claimed size.
    const uint64_t possible = static_cast<uint64_t>(data.size()) * 1032U + 1024U;
    // For example, 10 compressed bytes allow at most 10*1032+1024 = 11344 bytes, so a claim of
    // 20000 returns empty. A claim of 0 also returns empty, and the CRC-32 of empty data is 0.
    if (expected == 0 || expected > possible) return {};
    QByteArray out(static_cast<qsizetype>(expected), Qt::Uninitialized);
    z_stream zs{};
    // A negative window size makes zlib read raw deflate data with no zlib header, which is how
    // zip members are stored.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return {};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = expected;
    int rc = Z_OK;
    // The loop stops when the buffer is full, when the stream ends (Z_STREAM_END), or on an error
    // code.
    while (zs.avail_out > 0 && rc == Z_OK)
        rc = inflate(&zs, Z_SYNC_FLUSH);
    const bool full = zs.avail_out == 0;
    inflateEnd(&zs);
    // Only a result of exactly the claimed size is returned; a stream that ends early gives an
    // empty array.
    return full ? out : QByteArray();
}

} // namespace

QString FileOpenErrorText(const QString& fileName, const QString& reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason);
}

uint32_t ZipCrc32(const char* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // crc32 takes a uInt length, so larger inputs are fed in 1 GiB pieces; 3 GiB takes three
        // calls.
        const uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1U << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

void TZipFile::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EZipError(FileOpenErrorText(fileName, file.errorString()).toStdString());
    LoadFromStream(file);
}

void TZipFile::LoadFromStream(QIODevice& stream) {
    QByteArray bytes;
    if (!stream.isSequential()) {
        // Only the part after the current position is read; the size is checked before the read
        // allocates anything.
        const qint64 left = stream.size() - stream.pos();
        if (left > kMaxArchiveSize) throw EZipError("Zip archive too large.");
        // If the position is past the reported size, left is negative, so the read is clamped to
        // 0.
        bytes = stream.read(std::max<qint64>(left, 0));
    } else {
        // waitForReadyRead(0) does not block. It only picks up data that has already arrived once
        // atEnd reports no more.
        while (!stream.atEnd() || stream.waitForReadyRead(0)) {
            const QByteArray chunk = stream.read(64 * 1024);
            if (chunk.isEmpty()) break;
            bytes += chunk;
            // The size is checked after each chunk, so the buffer grows at most one 64 KiB chunk
            // past the limit before the throw.
            if (bytes.size() > kMaxArchiveSize) throw EZipError("Zip archive too large.");
        }
    }
    LoadFromBytes(bytes);
}

void TZipFile::LoadFromBytes(const QByteArray& bytes) {
    // Every field is reset first, so an archive with no local header leaves the object empty, with
    // nothing kept from an earlier load.
    Files.clear();
    Headers.clear();
    EndRecord = {};
    Comment.clear();

    Cursor in(bytes);
    uint32_t word = 0;
    // The signature search moves in 4-byte steps; a read that ends at the stream's end stops it.
    do {
        word = in.Int<uint32_t>();
        // Reaching the end before a local signature is found means the bytes hold no member.
        if (in.AtEnd()) return;
    } while (word != kLocalSignature);

    while (word == kLocalSignature) {
        TLocalFile f;
        f.Signature = word;
        f.VersionNeeded = in.Int<uint16_t>();
        f.Flags = in.Int<uint16_t>();
        f.Method = in.Int<uint16_t>();
        f.ModTime = in.Int<uint16_t>();
        f.ModDate = in.Int<uint16_t>();
        f.CRC32 = in.Int<uint32_t>();
        f.CompressedSize = in.Int<uint32_t>();
        f.UncompressedSize = in.Int<uint32_t>();
        f.NameLength = in.Int<uint16_t>();
        f.ExtraLength = in.Int<uint16_t>();
        f.Name = in.Bytes(f.NameLength).replace('\\', '/');
        f.Extra = in.Bytes(f.ExtraLength);
        f.Data = in.Bytes(f.CompressedSize);
        Files.push_back(std::move(f));
        // Adds an empty central entry for each member, so that Headers always has as many entries
        // as Files.
        Headers.emplace_back();
        word = in.Int<uint32_t>();
    }

    // The table is sized by the local headers; surplus central entries are read past and dropped.
    size_t next = 0;
    while (word == kCentralSignature) {
        TFileHeader h;
        h.Signature = word;
        h.VersionMadeBy = in.Int<uint16_t>();
        h.VersionNeeded = in.Int<uint16_t>();
        h.Flags = in.Int<uint16_t>();
        h.Method = in.Int<uint16_t>();
        h.ModTime = in.Int<uint16_t>();
        h.ModDate = in.Int<uint16_t>();
        h.CRC32 = in.Int<uint32_t>();
        h.CompressedSize = in.Int<uint32_t>();
        h.UncompressedSize = in.Int<uint32_t>();
        h.NameLength = in.Int<uint16_t>();
        h.ExtraLength = in.Int<uint16_t>();
        h.CommentLength = in.Int<uint16_t>();
        h.DiskNumberStart = in.Int<uint16_t>();
        h.InternalAttributes = in.Int<uint16_t>();
        h.ExternalAttributes = in.Int<uint32_t>();
        h.LocalHeaderOffset = in.Int<uint32_t>();
        h.Name = in.Bytes(h.NameLength);
        h.Extra = in.Bytes(h.ExtraLength);
        h.Comment = in.Bytes(h.CommentLength);
        // Central entries are matched to members by their order, not by name or offset.
        if (next < Headers.size()) Headers[next++] = std::move(h);
        word = in.Int<uint32_t>();
    }

    if (word == kEndSignature) {
        EndRecord.Signature = word;
        EndRecord.DiskNumber = in.Int<uint16_t>();
        EndRecord.CentralDirectoryDisk = in.Int<uint16_t>();
        EndRecord.EntriesOnDisk = in.Int<uint16_t>();
        EndRecord.TotalEntries = in.Int<uint16_t>();
        EndRecord.CentralDirectorySize = in.Int<uint32_t>();
        EndRecord.CentralDirectoryOffset = in.Int<uint32_t>();
        EndRecord.CommentLength = in.Int<uint16_t>();
        // The comment is read from the end record's own length field and is cut short if the data
        // ends first.
        Comment = in.Bytes(EndRecord.CommentLength);
    }
}

int TZipFile::IndexOf(const QByteArray& name) const {
    for (size_t i = 0; i < Files.size(); ++i)
        if (Files[i].Name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

int TZipFile::IndexOf(const QString& name) const {
    // Names stored as UTF-8 match byte for byte. The second loop then matches names stored in
    // another code page by their decoded text.
    const int utf8 = IndexOf(name.toUtf8());
    if (utf8 >= 0) return utf8;
    for (size_t i = 0; i < Files.size(); ++i)
        if (NameText(static_cast<int>(i)).compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

QString TZipFile::NameText(int index) const {
    const TLocalFile& f = Files[static_cast<size_t>(index)];
    QString text = QString::fromUtf8(f.Name);
    // Invalid UTF-8 decodes with replacement characters and does not survive the round trip. So
    // text equal to the raw bytes after encoding shows the name was already UTF-8.
    if ((f.Flags & 0x0800) != 0 || text.toUtf8() == f.Name) return text;
    // Without the UTF-8 flag, tools of a Chinese locale write names in its code page.
    return platform::FromGbk(f.Name);
}

QByteArray TZipFile::Extract(int index) const {
    if (index < 0 || index >= Count()) throw std::out_of_range("Index out of range.");
    const TLocalFile& f = Files[static_cast<size_t>(index)];
    const auto unsupported = [&](const char* why) {
        return EZipUnsupported(QStringLiteral("Unsupported zip member \"%1\": %2.")
                                   .arg(QString::fromUtf8(f.Name), QLatin1String(why))
                                   .toStdString());
    };
    // The flags and sizes are all checked before any inflating, so unsupported members fail
    // without allocating memory.
    if (f.Flags & 0x0001) throw unsupported("encrypted");
    if (f.Flags & 0x0008) throw unsupported("sizes in a data descriptor");
    if (f.CompressedSize == 0xFFFFFFFFU || f.UncompressedSize == 0xFFFFFFFFU) throw unsupported("zip64");
    // Stored members are returned as they are held in memory.
    if (f.Method == 0) return f.Data;
    if (f.Method != 8) throw unsupported("compression method");
    // The size limit is checked here so that Inflate never allocates more than kMaxMemberSize.
    if (f.UncompressedSize > kMaxMemberSize) throw unsupported("uncompressed size too large");

    const QByteArray out = Inflate(f.Data, f.UncompressedSize);
    // A member that inflates short comes back empty, so it fails here as a CRC error unless its
    // stored CRC is 0.
    if (ZipCrc32(out.constData(), static_cast<size_t>(out.size())) != f.CRC32)
        throw EZipFileCRCError(
            QStringLiteral("CRC Error in \"%1\".").arg(QString::fromUtf8(f.Name)).toStdString());
    return out;
}

bool TZipFile::ExtractStream(const QString& name, std::unique_ptr<QBuffer>& stream) const {
    const int index = IndexOf(name);
    if (index < 0) return false;
    // The new buffer is assigned before Extract runs. Any exception Extract throws passes on to
    // the caller.
    stream = std::make_unique<QBuffer>();
    stream->setData(Extract(index));
    stream->open(QIODevice::ReadOnly);
    return true;
}
