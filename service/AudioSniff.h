#pragma once
// Tells ring files apart by their bytes, never by a name or a declared type.
#include <QByteArray>
#include <QString>

enum class RingKind { None, Mp3, Wave, M4r, Ogg };

// Mp3: an optional ID3v2 tag, then MPEG audio frames that chain one after another.
// Wave: RIFF/WAVE with integer PCM in its "fmt " chunk and a "data" chunk.
// M4r: an MPEG-4 audio file (boxes that chain to the end, an AAC sound track and no picture track).
// Ogg: Ogg pages with valid checksums from a Vorbis or Opus first page to a last one.
RingKind SniffRingKind(const QByteArray& bytes);

// "mp3", "wav", "m4r", "ogg" or an empty text.
const char* RingKindExtension(RingKind kind);
// The kind an extension above names; None for any other text.
RingKind RingKindFromExtension(const QString& extension);
// The MIME type served for a stored ring.
const char* RingKindMimeType(RingKind kind);
