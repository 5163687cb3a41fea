#pragma once
#include <QString>
#include <memory>

#include "audio/uFloatEncoderModule.h"

// Writes the section as Ogg Vorbis through libvorbis, at the song's sample rate, with the ring's
// name in its Vorbis comments.
class TOGGEncoder : public TFloatEncoderModule {
public:
    TOGGEncoder();
    ~TOGGEncoder() override;

    bool Open(TDecoderEx* decoder, const QString& fileName, int64_t totalBytes, int fadeInMs, int fadeOutMs,
              int volume, int channels) override;
    void Close() override;
    QString GetDescription() const override;

    float Quality = 0.4f; // libvorbis's VBR quality, -0.1 .. 1; 0.4 is about 128 kbit/s for stereo

private:
    struct TVorbis;
    // Takes the blocks libvorbis has ready and writes their pages; flush forces out the last page.
    void Drain(bool flush);
    // One shaped block into libvorbis.
    void EncodeBlock(const float* interleaved, int frames) override;

    std::unique_ptr<TVorbis> vorbis_;
};
