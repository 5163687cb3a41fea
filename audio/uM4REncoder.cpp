#include "audio/uM4REncoder.h"

#include <QFileInfo>
#include <exception>
#include <utility>

#include "audio/uDecoderEx.h"
#include "audio/uEncodeBehind.h"
#include "platform/DebugLog.h"
#include "platform/DynamicLibrary.h"
#include "platform/StagedFile.h"

namespace {

// FFmpeg's libraries stay mapped for the life of the process, as in the player library.
platform::TDynamicLibrary& gLibrary = *new platform::TDynamicLibrary;
const VornAacApi* gApi = nullptr;

// The plug-in's failure in the words of our messages ("disk full").
std::string AacFailure(int32_t result, const char* otherwise) {
    return result < VORN_AAC_FAILED ? platform::FileErrorReason(-result).toStdString() : otherwise;
}

} // namespace

bool LoadAacPlugin(const QString& programFolder) {
    if (gApi) return true;
    if (!gLibrary.LoadFile(programFolder + QLatin1String(kAacPluginPath),
                           platform::TDynamicLibrary::TUnmap::Never)) {
        platform::DebugOutput(QStringLiteral("uM4REncoder: %1").arg(gLibrary.ErrorString()));
        return false;
    }
    const auto entry = gLibrary.Resolve<VornAacPluginFn>("VornAacPlugin");
    const VornAacApi* api = entry ? entry() : nullptr;
    if (!api || api->Version != VORN_AAC_PLUGIN_VERSION || !api->Open || !api->Write || !api->Close) {
        platform::DebugOutput(QStringLiteral("uM4REncoder: %1 is no AAC plug-in").arg(gLibrary.FileName()));
        gLibrary.Unload();
        return false;
    }
    gApi = api;
    return true;
}

void UnloadAacPlugin() {
    if (!gLibrary.Loaded()) return;
    gApi = nullptr;
    gLibrary.Unload();
    platform::DebugOutput(QStringLiteral("uM4REncoder Finalization"));
}

const VornAacApi* AacPlugin() {
    return gApi;
}

TM4REncoder::TM4REncoder() {
    Available = gApi != nullptr;
    FormatId = kFormatM4r;
    Name =
        QStringLiteral("M4R 编码器(%1)")
            .arg(gApi && gApi->Description ? QString::fromUtf8(gApi->Description()) : QStringLiteral("AAC"));
}

TM4REncoder::~TM4REncoder() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the ring maker closes explicitly and sees the error there.
    }
}

bool TM4REncoder::Open(TDecoderEx* decoder, const QString& fileName, int64_t totalBytes, int fadeInMs,
                       int fadeOutMs, int volume, int channels) {
    if (!gApi || !decoder || fileName.isEmpty()) return false;
    Close();
    const TStreamFormat format = decoder->Format;
    const bool width = format.BitsPerSample == 8 || format.BitsPerSample == 16 ||
                       format.BitsPerSample == 24 || format.BitsPerSample == 32;
    if (!width || format.Channels <= 0 || format.SampleRate <= 0) return false;
    outChannels_ = channels == 1 || format.Channels == 1 ? 1 : 2;
    const QByteArray path = QFileInfo(fileName).absoluteFilePath().toUtf8();
    writer_ = gApi->Open(path.constData(), format.SampleRate, outChannels_, BitRate,
                         TagTitle.toUtf8().constData(), TagArtist.toUtf8().constData());
    if (!writer_) return false;
    pcm_.assign(kBufferSize, 0);
    const int framesPerStep = kBufferSize / (format.BitsPerSample / 8 * format.Channels);
    behind_ = std::make_unique<TEncodeBehind>(
        static_cast<size_t>(framesPerStep) * outChannels_ * sizeof(float),
        [this](void* block, int frames) { EncodeBlock(static_cast<const float*>(block), frames); });
    Decoder = decoder;
    Shaping.Start(format, totalBytes, fadeInMs, fadeOutMs, volume);
    return true;
}

bool TM4REncoder::Encode(bool terminated, int& bytes) {
    bytes = 0;
    if (!Decoder || terminated || !writer_ || !gApi || !behind_) return false;
    const TShapingStepResult step = ShapeStep(pcm_.data(), kBufferSize);
    bytes = step.Bytes;
    const int frames = step.Bytes / Shaping.FrameSize;
    if (frames > 0) {
        auto* block = static_cast<float*>(behind_->Acquire());
        FramesToFloat(pcm_.data(), frames, Shaping.BitsPerSample, Shaping.Channels, outChannels_, block);
        behind_->Commit(frames);
    }
    return step.More;
}

void TM4REncoder::EncodeBlock(const float* samples, int frames) {
    const int32_t r = gApi->Write(writer_, samples, frames);
    if (r != 0) throw EEncoderError(AacFailure(r, "the AAC encoder could not write"));
}

void TM4REncoder::Close() {
    Decoder = nullptr;
    // The blocks still queued belong in the file: the encoder finishes them before it is closed.
    std::exception_ptr failure;
    if (behind_) {
        try {
            behind_->Finish();
        } catch (...) {
            failure = std::current_exception();
        }
        behind_.reset();
    }
    pcm_ = {};
    if (!writer_ || !gApi) {
        if (failure) std::rethrow_exception(failure);
        return;
    }
    VornAacWriter* writer = std::exchange(writer_, nullptr);
    if (failure) {
        gApi->Close(writer, 0);
        std::rethrow_exception(failure);
    }
    const int32_t r = gApi->Close(writer, 1);
    if (r != 0) throw EEncoderError(AacFailure(r, "the M4R file could not be completed"));
}

QString TM4REncoder::GetDescription() const {
    return QStringLiteral("44100Hz, AAC, 比特率：%1Kbps").arg(BitRate / 1000);
}
