#pragma once
#include <exception>
#include <memory>
#include <vector>

#include "audio/uEncoderModule.h"

class TWorkBehind;
struct TStreamFormat;

// A format whose encoder takes interleaved float frames (AAC, Vorbis). The worker decodes and
// shapes; the encoder, nearly all of a ring's work, runs a few blocks behind on a thread of its own.
// A subclass's Close calls FinishFeed before it ends its encoder, and its destructor calls Close.
class TFloatEncoderModule : public TEncoderModule {
public:
    static constexpr int kBufferSize = 16384;

    ~TFloatEncoderModule() override;
    bool Encode(bool terminated, int& bytes) override;

protected:
    TFloatEncoderModule(); // out of line, like the destructor: TWorkBehind is complete only there
    // True for the PCM these encoders read (8, 16, 24 or 32-bit); sets OutChannels (mono when channels
    // asks for it or the song is mono, else stereo).
    bool AcceptFormat(const TStreamFormat& format, int channels);
    // Once the output is ready: starts the shaping and the encode-behind thread.
    void StartFeed(TDecoderEx* decoder, int64_t totalBytes, int fadeInMs, int fadeOutMs, int volume);
    // Waits until every queued block is encoded and ends the thread; the encoder's failure, if any.
    std::exception_ptr FinishFeed();
    // One block of OutChannels-interleaved float frames, on the encode-behind thread.
    virtual void EncodeBlock(const float* samples, int frames) = 0;
    // A looping ring's lead-in (TEncoderModule::LoopLeadIn) as float frames, before the first block
    // and on the worker (nothing is queued yet); formats that cannot mark it to be skipped leave it.
    virtual void PrimeBlock(const float* samples, int frames) {}

    // After FinishFeed: a looping ring's lead-out (TEncoderModule::LoopLeadOut) as OutChannels-
    // interleaved float frames, when its lead-in was primed; empty otherwise.
    std::vector<float> LeadOutFloats() const;

    int OutChannels = 0;

private:
    std::vector<uint8_t> pcm_;
    bool primed_ = false;
    std::unique_ptr<TWorkBehind> behind_;
};
