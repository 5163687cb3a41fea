#pragma once
#include <QByteArray>
#include <cstdint>
#include <vector>

// Writes a plain zip archive in memory (stored or raw-deflate members, no data descriptors), with a
// fixed time stamp so that builds are reproducible. Tests use it to make their fixtures.
class TZipWriter {
public:
    // Member options, for fixtures that need unusual headers.
    struct Options {
        bool deflate = true;
        uint16_t flags = 0;
        int16_t methodOverride = -1;       // write this method number instead
        int64_t crcOverride = -1;          // write this CRC-32 instead of the real one
        int64_t uncompressedOverride = -1; // write this uncompressed size instead
    };

    void Add(const QByteArray& name, const QByteArray& data, bool deflate = true);
    void Add(const QByteArray& name, const QByteArray& data, const Options& options);
    // The archive: local headers with data, central directory, end record.
    QByteArray Finish() const;

    // Raw deflate (no zlib header) of data.
    static QByteArray RawDeflate(const QByteArray& data);

private:
    struct Member {
        QByteArray name;
        uint16_t flags, method;
        uint32_t crc, compressedSize, uncompressedSize, offset;
    };
    QByteArray body_;
    std::vector<Member> members_;
};
