#pragma once
#include <QString>
#include <memory>
#include <vector>

#include "audio/uEncoderModule.h"
#include "audio/uLameExport.h"

class TWorkBehind;

// A quality choice of the MP3 encoder: its name and its Preset value.
struct TLameQuality {
    QString Name;
    int Value;
};

// The bit rate in kbit/s of an encoder bit-rate code (taken modulo 128).
int BitRateOfCode(uint8_t code);
// The code of a bit rate in kbit/s; defaultCode for a rate without one.
uint8_t BitrateToCode(int kbps, uint8_t defaultCode);
// The code of 128 kbit/s: the encoder's default, and the answer for a rate outside the table.
inline constexpr uint8_t kDefaultBitRateCode = 7;
// Output sample rate of a SampleRateCode; 0 lets LAME choose.
int SampleRateOfCode(uint8_t code);
// Adds extra samples to the encoder delay and to the padding that the LAME tag frame (n bytes) tells
// decoders to skip at the start and at the end, and renews the tag's CRC; false (the frame as it
// was) when the frame holds no LAME tag or either would not fit.
bool AddToTagDelay(unsigned char* frame, size_t n, int extra, int extraPadding = 0);
// The name of a Preset value ("普通" for values without one).
QString PresetName(int preset);
// The quality choices, in the two tables searched in order.
const std::vector<TLameQuality>& LameQualities();
const std::vector<TLameQuality>& LamePresetQualities();

// Writes the section as MP3 through LAME, fed 16-bit interleaved samples.
class TMP3Encoder : public TEncoderModule {
public:
    static constexpr int kBufferSize = 16384;

    TMP3Encoder();
    ~TMP3Encoder() override;

    bool Open(TDecoderEx* decoder, const QString& fileName, int64_t totalBytes, int fadeInMs, int fadeOutMs,
              int volume, int channels) override;
    void Close() override;
    bool Encode(bool terminated, int& bytes) override;
    QString GetDescription() const override;
    void SetBitRateCode(uint8_t code) override { BitRateCode = code; }
    double LevelChangeDb() const override;
    double LowpassHz() const override;
    int LoopLeadFrames() const override { return MaxLeadFrames(); }

    uint8_t SampleRateCode = 2;
    uint8_t ChannelMode = 0; // LAME's numbering: 0 stereo, 1 joint stereo, 3 mono
    uint8_t BitRateCode = kDefaultBitRateCode;
    uint8_t VbrMinCode = 7;
    uint8_t VbrMaxCode = 9;
    uint8_t Quality = 5;
    int ErrorProtection = 0;
    int CopyrightBit = 0;
    int OriginalBit = -1;
    int WriteVbrTag = 0;
    bool Vbr = false;
    int16_t Preset = -1;
    uint8_t VbrQuality = 0;

private:
    // Runs the settings through LAME; false when LAME refuses them.
    bool Configure(const TStreamFormat& format, int channels);
    static bool WritesTag();
    // The most frames of a lead-in or lead-out the tag can tell decoders to skip.
    int MaxLeadFrames() const;
    void WriteTagFrame(TLameHandle lame);
    // The largest MP3 frame (320 kbit/s at 8 kHz, padded) holds the tag frame with room to spare.
    static constexpr size_t kMaxTagFrameBytes = 2880;
    // Encodes one block of 16-bit stereo frames and appends LAME's output (on the encode-behind thread).
    void EncodeBlock(short* samples, int frames);

    // Hands one step's frames to LAME as 16-bit stereo pairs.
    void Queue(const uint8_t* pcm, int frames);

    TLameHandle lame_ = nullptr;
    bool leadInQueued_ = false;
    int leadInFrames_ = 0;  // encoded before the section; the tag tells decoders to skip them
    int leadOutFrames_ = 0; // encoded after it, skipped likewise
    int inputRate_ = 0;
    int outRate_ = 0; // the rate LAME writes at
    std::vector<uint8_t> pcm_;
    std::vector<uint8_t> mp3_;
    // LAME runs on a thread of its own, a few blocks behind the shaping, so that the worker's pauses
    // and the shaping never hold up the encoder, which is most of the work.
    std::unique_ptr<TWorkBehind> behind_;
};
