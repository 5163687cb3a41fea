/*
 * This is the shared driver for encoders that take float frames. AcceptFormat checks the PCM and
 * fixes OutChannels. StartFeed sets up the shaping and a TWorkBehind whose blocks hold one shaped
 * chunk as floats. Each Encode converts one chunk and queues it for EncodeBlock, after first
 * handing any loop lead-in to PrimeBlock. FinishFeed drains the queue and returns its failure, and
 * LeadOutFloats then gives the loop's lead-out.
 */
#include "audio/uFloatEncoderModule.h"

#include "audio/dspUtils.h"
#include "audio/uDecoderEx.h"
#include "audio/uWorkBehind.h"

TFloatEncoderModule::TFloatEncoderModule() = default;
TFloatEncoderModule::~TFloatEncoderModule() = default;

bool TFloatEncoderModule::AcceptFormat(const TStreamFormat& format, int channels) {
    const bool width = format.BitsPerSample == 8 || format.BitsPerSample == 16 ||
                       format.BitsPerSample == 24 || format.BitsPerSample == 32;
    if (!width || format.Channels <= 0 || format.SampleRate <= 0) return false;
    // Any song with more than one channel becomes stereo unless mono is asked for; a 6-channel
    // song with channels = 2 gives 2.
    OutChannels = channels == 1 || format.Channels == 1 ? 1 : 2;
    return true;
}

void TFloatEncoderModule::StartFeed(TDecoderEx* decoder, int64_t totalBytes, int fadeInMs, int fadeOutMs,
                                    int volume) {
    const TStreamFormat& format = decoder->Format;
    pcm_.assign(kBufferSize, 0);
    // A shaping step reads whole frames of at most kBufferSize bytes, so no chunk exceeds this
    // count. For 16-bit stereo that is 16384 / 4 = 4096 frames, giving blocks of 4096 × 2 × 4 =
    // 32768 bytes.
    const int framesPerStep = kBufferSize / (format.BitsPerSample / 8 * format.Channels);
    behind_ = std::make_unique<TWorkBehind>(
        static_cast<size_t>(framesPerStep) * OutChannels * sizeof(float),
        [this](void* block, int frames) { EncodeBlock(static_cast<const float*>(block), frames); });
    Decoder = decoder;
    Shaping.Start(format, totalBytes, fadeInMs, fadeOutMs, volume);
    // Resetting primed_ makes the next Encode prime the lead-in again, and clearing LoopLeadOut
    // lets ShapeStep refill it from this section's start.
    primed_ = false;
    LoopLeadOut.clear();
}

std::vector<float> TFloatEncoderModule::LeadOutFloats() const {
    const int frames = Shaping.FrameSize > 0 ? static_cast<int>(LoopLeadOut.size()) / Shaping.FrameSize : 0;
    // When no lead-in was set, or not even one whole frame was collected, the result is empty.
    if (LoopLeadIn.empty() || frames <= 0) return {};
    std::vector<float> out(static_cast<size_t>(frames) * OutChannels);
    FramesToFloat(LoopLeadOut.data(), frames, Shaping.BitsPerSample, Shaping.Channels, OutChannels,
                  out.data());
    return out;
}

bool TFloatEncoderModule::Encode(bool terminated, int& bytes) {
    bytes = 0;
    // Before StartFeed, after FinishFeed, or once terminated, no step runs and bytes stays 0.
    if (!Decoder || terminated || !behind_) return false;
    if (!primed_) {
        primed_ = true;
        // The lead-in goes to PrimeBlock once, before the first chunk is queued. Shaping.FrameSize
        // is the one set by StartFeed.
        const int frames = static_cast<int>(LoopLeadIn.size()) / Shaping.FrameSize;
        if (frames > 0) {
            std::vector<float> lead(static_cast<size_t>(frames) * OutChannels);
            FramesToFloat(LoopLeadIn.data(), frames, Shaping.BitsPerSample, Shaping.Channels, OutChannels,
                          lead.data());
            PrimeBlock(lead.data(), frames);
        }
    }
    const TShapingStepResult step = ShapeStep(pcm_.data(), kBufferSize);
    bytes = step.Bytes;
    const int frames = step.Bytes / Shaping.FrameSize;
    // A step may yield no whole frame while More is still true; nothing is then queued.
    if (frames > 0) {
        auto* block = static_cast<float*>(behind_->Acquire());
        FramesToFloat(pcm_.data(), frames, Shaping.BitsPerSample, Shaping.Channels, OutChannels, block);
        behind_->Commit(frames);
    }
    return step.More;
}

std::exception_ptr TFloatEncoderModule::FinishFeed() {
    Decoder = nullptr;
    std::exception_ptr failure;
    // The failure is caught rather than raised, so a subclass's Close can still end its encoder
    // before it reports the failure. behind_ is reset either way.
    if (behind_) {
        try {
            behind_->Finish();
        } catch (...) {
            failure = std::current_exception();
        }
        behind_.reset();
    }
    // The chunk buffer's memory is released until the next StartFeed.
    pcm_ = {};
    return failure;
}
