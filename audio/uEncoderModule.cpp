/*
 * This is the part every output format shares. ShapeStep pulls PCM from Reader or the decoder,
 * shapes it, passes it through the limiter and keeps a looping ring's lead-out. The output helpers
 * write one file, unbuffered, and turn any failure into an EEncoderError carrying a short reason.
 * Subclasses call CreateOutput, then WriteOutput and SeekOutput, and end with CloseOutput or
 * DiscardOutput.
 */
#include "audio/uEncoderModule.h"

#include <QFile>
#include <algorithm>
#include <cerrno>

#include "audio/uDecoderEx.h"
#include "audio/uLoudness.h"
#include "platform/StagedFile.h"

namespace {

// The reason in the words of our messages ("disk full"), or Qt's when the system gave none.
std::string WriteFailure(int error, const QString& fallback) {
    return (error != 0 ? platform::FileErrorReason(error) : fallback).toStdString();
}

} // namespace

TEncoderModule::TEncoderModule() = default;

TEncoderModule::~TEncoderModule() = default;

TShapingStepResult TEncoderModule::ShapeStep(uint8_t* buffer, int bufferSize) {
    TShapingStepResult step;
    if (Reader) {
        step = ShapeSectionStep(Shaping, buffer, bufferSize, Reader);
    } else {
        TDecoderEx* decoder = Decoder;
        // Without a decoder the reader answers -1, which ends the section at once.
        step = ShapeSectionStep(Shaping, buffer, bufferSize, [decoder](void* data, int count) {
            return decoder ? decoder->Read(data, count) : -1;
        });
    }
    // The limiter runs after the volume and fades, so the lead-out copied below holds the limited
    // sound.
    if (Limiter && step.Bytes > 0) Limiter->Process(buffer, step.Bytes);
    if (LoopLeadOut.size() < LoopLeadIn.size() && step.Bytes > 0) {
        // The lead-out collects the start of the section across steps until it is as long as the
        // lead-in. For example, with a lead-in of 8192 bytes and steps of 16384 bytes, the first
        // step copies 8192 bytes and nothing is copied after that.
        const size_t n = std::min(LoopLeadIn.size() - LoopLeadOut.size(), static_cast<size_t>(step.Bytes));
        LoopLeadOut.insert(LoopLeadOut.end(), buffer, buffer + n);
    }
    return step;
}

bool TEncoderModule::CreateOutput(const QString& fileName) {
    // Any earlier file is dropped first, so a failed or empty name leaves no output open.
    // outputName_ changes only on success.
    output_.reset();
    if (fileName.isEmpty()) return false;
    auto file = std::make_unique<QFile>(fileName);
    // Unbuffered: a failed write (disk full) shows at the write that failed, not at some later flush.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return false;
    output_ = std::move(file);
    outputName_ = fileName;
    return true;
}

bool TEncoderModule::OutputOpen() const {
    return output_ != nullptr;
}

qint64 TEncoderModule::OutputSize() const {
    return output_ ? output_->size() : 0;
}

void TEncoderModule::WriteOutput(const void* data, qint64 count) {
    if (!output_) throw EEncoderError("no output file");
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        // errno is cleared before each write so that a stale value does not name the wrong reason.
        // The loop continues after partial writes, and a write of zero or less raises.
        errno = 0;
        const qint64 n = output_->write(p, count);
        if (n <= 0) throw EEncoderError(WriteFailure(errno, output_->errorString()));
        p += n;
        count -= n;
    }
}

void TEncoderModule::SeekOutput(qint64 position) {
    if (!output_ || !output_->seek(position)) throw EEncoderError("cannot seek in the output file");
}

void TEncoderModule::CloseOutput() {
    if (!output_) return;
    // The file is moved out before it is closed, so the module holds no output even when closing
    // raises.
    std::unique_ptr<QFile> file = std::move(output_);
    errno = 0;
    file->close();
    if (file->error() != QFileDevice::NoError) throw EEncoderError(WriteFailure(errno, file->errorString()));
}

void TEncoderModule::DiscardOutput() {
    if (!output_) return;
    output_->close();
    output_.reset();
    // The file is removed by the name CreateOutput stored.
    QFile::remove(outputName_);
}
