// Any bytes as an SWF movie: its header, and its uncompressed form. A movie that inflates must be
// an "FWS" movie of exactly its stated length whose header reads the same; an "FWS" movie
// compressed here with zlib must read and inflate back to the same ("CWS" loads as its "FWS" form).
#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <zlib.h>

#include "controls/uFlashInfo.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_swf_header: %s\n", what);
    std::abort();
}

TFlashMovieInfo Header(const QByteArray& bytes, qint64 at = 0) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(at);
    return ReadFlashMovieInfo(buffer);
}

QByteArray Movie(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return UncompressedFlashMovie(buffer);
}

bool SameFields(const TFlashMovieInfo& a, const TFlashMovieInfo& b) {
    return a.Valid == b.Valid && a.Version == b.Version && a.FileLength == b.FileLength && a.Xmin == b.Xmin &&
           a.Xmax == b.Xmax && a.Ymin == b.Ymin && a.Ymax == b.Ymax && a.FrameRate == b.FrameRate &&
           a.FrameCount == b.FrameCount;
}

quint32 LengthField(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    return b[4] | (b[5] << 8) | (b[6] << 16) | (quint32(b[7]) << 24);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TFlashMovieInfo info = Header(input);
    if (size <= 22 && info.Valid) Fail("a header from 22 bytes or fewer");
    if (info.Valid && info.Signature != "FWS" && info.Signature != "CWS") Fail("a header of another kind");
    // Read from further on in a stream, the header is the same as from the start.
    if (size > 5 && !SameFields(Header(QByteArray(5, 'x') + input, 5), info))
        Fail("the header depends on where it starts");

    const QByteArray movie = Movie(input);
    if (movie.isEmpty()) return 0;
    if (!movie.startsWith("FWS") || movie.size() < 8 || quint32(movie.size()) != LengthField(movie) ||
        LengthField(movie) != LengthField(input) || movie.size() > qsizetype(kSwfMovieLimit))
        Fail("a movie not of its stated length");
    if (input.startsWith("FWS") && movie != input.left(movie.size())) Fail("an uncompressed movie changed");
    // (Under 23 bytes no header is read, whatever their form.)
    if (info.Valid && movie.size() > 22 && !SameFields(Header(movie), info))
        Fail("the uncompressed movie reads otherwise");

    // The same movie compressed by zlib here, as a "CWS" movie of version 6 or later.
    if (!input.startsWith("FWS") || movie.size() > 1 << 20) return 0;
    QByteArray fws = movie;
    fws[3] = char(std::max<unsigned char>(6, static_cast<unsigned char>(movie[3])));
    uLongf packedSize = compressBound(uLong(fws.size() - 8));
    QByteArray packed(qsizetype(packedSize), '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(fws.constData() + 8), uLong(fws.size() - 8), 6) != Z_OK)
        Fail("zlib refused");
    const QByteArray cws = "CWS" + fws.mid(3, 5) + packed.left(qsizetype(packedSize));
    if (Movie(cws) != fws) Fail("a CWS movie does not inflate to its FWS form");
    if (cws.size() > 22 && fws.size() > 22 && !SameFields(Header(cws), Header(fws)))
        Fail("a CWS movie reads otherwise than its FWS form");
    return 0;
}
