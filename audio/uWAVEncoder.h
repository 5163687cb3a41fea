#pragma once
#include <array>
#include <vector>

#include "audio/uEncoderModule.h"

// Writes the section as an uncompressed RIFF WAVE file in the source's sample format.
class TWAVEncoder : public TEncoderModule {
public:
    static constexpr int kBufferSize = 32768;
    static constexpr int kHeaderSize = 44;

    TWAVEncoder();
    ~TWAVEncoder() override;

    bool Open(TDecoderEx* decoder, const QString& fileName, int64_t totalBytes, int fadeInMs, int fadeOutMs,
              int volume, int channels) override;
    void Close() override;
    bool Encode(bool terminated, int& bytes) override;
    QString GetDescription() const override;

    int Channels = 0; // the channel count asked for

    // The 44-byte header for sourceFormat written as channelsWritten channels, in a file of fileSize bytes.
    static std::array<uint8_t, kHeaderSize> MakeHeader(int channelsWritten, int sampleRate, int bitsPerSample,
                                                       uint32_t fileSize);

private:
    // Stereo asked down to mono is the one case that is mixed; every other source is written as it is.
    bool MixesToMono() const;
    int ChannelsWritten() const;

    std::vector<uint8_t> buffer_;
};
