#pragma once
// Tells ring files apart by their bytes, never by a name or a declared type.
#include <QByteArray>

enum class RingKind { None, Mp3, Wave };

// Mp3: an optional ID3v2 tag, then MPEG audio frames that chain one after another.
// Wave: RIFF/WAVE with integer PCM in its "fmt " chunk and a "data" chunk.
RingKind SniffRingKind(const QByteArray& bytes);

// "mp3", "wav" or an empty text.
const char* RingKindExtension(RingKind kind);
// The MIME type served for a stored ring.
const char* RingKindMimeType(RingKind kind);
