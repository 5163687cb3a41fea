#pragma once
// The header of an SWF movie: signature, version, length, frame rectangle, rate and frame count.
#include <QByteArray>
#include <cstdint>

class QIODevice;

struct TFlashMovieInfo {
    bool Valid = false;
    QByteArray Signature; // "FWS" or "CWS"
    quint8 Version = 0;
    quint32 FileLength = 0; // of the uncompressed movie
    // The frame rectangle in twips.
    quint32 Xmin = 0, Xmax = 0, Ymin = 0, Ymax = 0;
    quint16 FrameRate = 0; // 8.8 fixed point: integer part in the high byte
    quint16 FrameCount = 0;

    double FramesPerSecond() const { return FrameRate / 256.0; }
};

// The most compressed input the header reader takes in to find its 56 header bytes; a stream that
// yields less from this much is refused rather than read on.
inline constexpr qint64 kSwfHeaderInputLimit = 64 * 1024;
// The largest movie the loader inflates; a longer FileLength is refused before anything is inflated.
inline constexpr quint32 kSwfMovieLimit = 64u * 1024 * 1024;

// Reads the header from the stream's current position (the caller restores it). Invalid when 22
// bytes or fewer remain, for a signature other than "FWS" or "CWS" (version 6 or later), and for
// bodies that end inside the fields.
TFlashMovieInfo ReadFlashMovieInfo(QIODevice& stream);

// The movie from the stream's start in its uncompressed "FWS" form: a "CWS" body is inflated in
// blocks of 4096 bytes and must come to exactly FileLength - 8 bytes. Empty when it does not, when
// FileLength is beyond kSwfMovieLimit, or for anything but "FWS"/"CWS".
QByteArray UncompressedFlashMovie(QIODevice& stream);
