#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class QIODevice;
class QBuffer;

// Any failure of the zip reader that is not a plain stream error.
class EZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A member whose data does not match its CRC-32.
class EZipFileCRCError : public EZipError {
public:
    using EZipError::EZipError;
};

// A member the reader does not handle: encrypted, zip64, sizes in a trailing data descriptor, a
// method other than stored and deflate, or an uncompressed size beyond what a skin can need.
class EZipUnsupported : public EZipError {
public:
    using EZipError::EZipError;
};

// One local file header with its data.
struct TLocalFile {
    uint32_t Signature = 0;
    uint16_t VersionNeeded = 0;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint16_t ModTime = 0;
    uint16_t ModDate = 0;
    uint32_t CRC32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint16_t NameLength = 0;
    uint16_t ExtraLength = 0;
    QByteArray Name; // every "\" replaced by "/"
    QByteArray Extra;
    QByteArray Data;
};

// One central directory entry (kept as stored; nothing relies on it).
struct TFileHeader {
    uint32_t Signature = 0;
    uint16_t VersionMadeBy = 0;
    uint16_t VersionNeeded = 0;
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint16_t ModTime = 0;
    uint16_t ModDate = 0;
    uint32_t CRC32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint16_t NameLength = 0;
    uint16_t ExtraLength = 0;
    uint16_t CommentLength = 0;
    uint16_t DiskNumberStart = 0;
    uint16_t InternalAttributes = 0;
    uint32_t ExternalAttributes = 0;
    uint32_t LocalHeaderOffset = 0;
    QByteArray Name;
    QByteArray Extra;
    QByteArray Comment;
};

struct TZipEndRecord {
    uint32_t Signature = 0;
    uint16_t DiskNumber = 0;
    uint16_t CentralDirectoryDisk = 0;
    uint16_t EntriesOnDisk = 0;
    uint16_t TotalEntries = 0;
    uint32_t CentralDirectorySize = 0;
    uint32_t CentralDirectoryOffset = 0;
    uint16_t CommentLength = 0;
};

// An in-memory zip reader: reads an archive front to back and hands out members by index or name.
class TZipFile {
public:
    // Archives beyond this size are refused before reading (skins are small).
    static constexpr qint64 kMaxArchiveSize = 256LL * 1024 * 1024;
    // Members that claim more than this after inflating are refused (decompression bombs).
    static constexpr uint32_t kMaxMemberSize = 64U * 1024 * 1024;

    // Opens the file read-only; stream errors throw EZipError.
    void LoadFromFile(const QString& fileName);
    // Reads from the device's current position to its end and parses it.
    void LoadFromStream(QIODevice& stream);
    // Parses an archive held in memory.
    void LoadFromBytes(const QByteArray& bytes);

    int Count() const { return static_cast<int>(Files.size()); }
    // The member name with "/" separators; no range check.
    const QByteArray& Names(int index) const { return Files[static_cast<size_t>(index)].Name; }
    // First member whose name equals name, ignoring letter case; -1 when none.
    int IndexOf(const QByteArray& name) const;
    int IndexOf(const QString& name) const;
    // The uncompressed bytes; throws std::out_of_range("Index out of range."), EZipFileCRCError or
    // EZipUnsupported.
    QByteArray Extract(int index) const;
    // IndexOf, then Extract into a new in-memory stream; false when the member is absent.
    bool ExtractStream(const QString& name, std::unique_ptr<QBuffer>& stream) const;

    // The member name as text: UTF-8 when flagged or valid, else GBK.
    QString NameText(int index) const;

    std::vector<TLocalFile> Files;
    std::vector<TFileHeader> Headers; // sized like Files
    TZipEndRecord EndRecord;
    QByteArray Comment;
};

// The text of a file that does not open: "Cannot open file "<name>". <reason>".
QString FileOpenErrorText(const QString& fileName, const QString& reason);

// CRC-32 of zip and zlib (reflected 0xEDB88320, initial 0xFFFFFFFF, final complement).
uint32_t ZipCrc32(const char* data, size_t size);
