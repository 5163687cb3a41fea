/*
 * Drives the float encoding path with an AAC plug-in loaded at run time. LoadAacPlugin maps the
 * library once, checks its version and entry points, and keeps its API table in a global that
 * every TM4REncoder reads. Open creates the plug-in's writer and starts the feed, which hands
 * float blocks to EncodeBlock and PrimeBlock. Close drains the queued blocks, passes the lead-out
 * and completes the file. Plug-in failures surface as EEncoderError.
 */
#include "audio/uM4REncoder.h"

#include <QFileInfo>
#include <exception>
#include <utility>
#include <vector>

#include "audio/uDecoderEx.h"
#include "platform/DebugLog.h"
#include "platform/DynamicLibrary.h"
#include "platform/StagedFile.h"

namespace {

// FFmpeg's libraries stay mapped for the life of the process, as in the player library.
platform::TDynamicLibrary& gLibrary = *new platform::TDynamicLibrary;
// Non-null only while a library that passed every check in LoadAacPlugin is mapped.
const VornAacApi* gApi = nullptr;

// The plug-in's failure in the words of our messages ("disk full").
std::string AacFailure(int32_t result, const char* otherwise) {
    // Codes below VORN_AAC_FAILED carry a negated file error code for FileErrorReason; any other
    // nonzero code gets the caller's fallback text.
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
    // A version mismatch or any missing entry point unmaps the library again, so a later call can
    // retry.
    if (!api || api->Version != VORN_AAC_PLUGIN_VERSION || !api->Open || !api->Write || !api->Close ||
        !api->Prime || !api->LeadOut) {
        platform::DebugOutput(QStringLiteral("uM4REncoder: %1 is no AAC plug-in").arg(gLibrary.FileName()));
        gLibrary.Unload();
        return false;
    }
    gApi = api;
    return true;
}

void UnloadAacPlugin() {
    if (!gLibrary.Loaded()) return;
    // Cleared before unmapping, so AacPlugin never returns a table that points into an unmapped
    // library.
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
    // Finishes and completes any file this encoder still has open, and may throw that file's
    // failure.
    Close();
    const TStreamFormat format = decoder->Format;
    if (!AcceptFormat(format, channels)) return false;
    const QByteArray path = QFileInfo(fileName).absoluteFilePath().toUtf8();
    writer_ = gApi->Open(path.constData(), format.SampleRate, OutChannels, BitRate,
                         TagTitle.toUtf8().constData(), TagArtist.toUtf8().constData());
    if (!writer_) return false;
    // The feed starts only once a writer exists, so no block can reach a null writer.
    StartFeed(decoder, totalBytes, fadeInMs, fadeOutMs, volume);
    return true;
}

void TM4REncoder::EncodeBlock(const float* samples, int frames) {
    const int32_t r = gApi->Write(writer_, samples, frames);
    if (r != 0) throw EEncoderError(AacFailure(r, "the AAC encoder could not write"));
}

void TM4REncoder::PrimeBlock(const float* samples, int frames) {
    const int32_t r = gApi->Prime(writer_, samples, frames);
    if (r != 0) throw EEncoderError(AacFailure(r, "the AAC encoder could not write"));
}

void TM4REncoder::Close() {
    // The blocks still queued belong in the file: the encoder finishes them before it is closed.
    const std::exception_ptr failure = FinishFeed();
    if (!writer_ || !gApi) {
        if (failure) std::rethrow_exception(failure);
        return;
    }
    // The writer is taken out before anything can throw, so a second Close finds none and never
    // closes it twice.
    VornAacWriter* writer = std::exchange(writer_, nullptr);
    if (failure) {
        // Flag 0 on each failure path; 1 only after every block and the lead-out were written.
        gApi->Close(writer, 0);
        std::rethrow_exception(failure);
    }
    const std::vector<float> leadOut = LeadOutFloats();
    if (!leadOut.empty()) {
        const int32_t r =
            gApi->LeadOut(writer, leadOut.data(), static_cast<int32_t>(leadOut.size() / OutChannels));
        if (r != 0) {
            gApi->Close(writer, 0);
            throw EEncoderError(AacFailure(r, "the AAC encoder could not write"));
        }
    }
    const int32_t r = gApi->Close(writer, 1);
    if (r != 0) throw EEncoderError(AacFailure(r, "the M4R file could not be completed"));
}

QString TM4REncoder::GetDescription() const {
    // BitRate is in bits per second: 128000 shows as 128.
    return QStringLiteral("44100Hz, AAC, 比特率：%1Kbps").arg(BitRate / 1000);
}
