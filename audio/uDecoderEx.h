#pragma once
#include <QString>

#include "player/ZEZadedeAbi.h"

// Turns a song file into raw PCM through the player library. Holds a null object when the library
// is missing; every operation is then a harmless no-op.
class TDecoderEx {
public:
    TDecoderEx();
    ~TDecoderEx();
    TDecoderEx(const TDecoderEx&) = delete;
    TDecoderEx& operator=(const TDecoderEx&) = delete;

    bool Open(const QString& fileName);
    void Seek(double seconds);
    // Bytes delivered (interleaved little-endian PCM in the Format layout), at most count;
    // negative = no more data (and -1 without a decoder object).
    int Read(void* buffer, int count);

    TStreamFormat Format{}; // filled by a successful Open; zero before

private:
    ZDecoder* decoder_ = nullptr;
};
