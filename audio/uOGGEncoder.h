#pragma once
#include <QString>
#include <memory>
#include <vector>

#include "audio/uEncoderModule.h"

class TEncodeBehind;

// Writes the section as Ogg Vorbis through libvorbis, at the song's sample rate, with the ring's
// name in its Vorbis comments.
class TOGGEncoder : public TEncoderModule {
public:
    static constexpr int kBufferSize = 16384;

    TOGGEncoder();
    ~TOGGEncoder() override;

    bool Open(TDecoderEx* decoder, const QString& fileName, int64_t totalBytes, int fadeInMs, int fadeOutMs,
              int volume, int channels) override;
    void Close() override;
    bool Encode(bool terminated, int& bytes) override;
    QString GetDescription() const override;

    float Quality = 0.4f; // libvorbis's VBR quality, -0.1 .. 1; 0.4 is about 128 kbit/s for stereo

private:
    struct TVorbis;
    // Takes the blocks libvorbis has ready and writes their pages; flush forces out the last page.
    void Drain(bool flush);
    // On the encode-behind thread: one shaped block into libvorbis.
    void EncodeBlock(const float* interleaved, int frames);

    std::unique_ptr<TVorbis> vorbis_;
    int outChannels_ = 0;
    std::vector<uint8_t> pcm_;
    std::unique_ptr<TEncodeBehind> behind_; // declared last: its thread ends before the state it uses
};
