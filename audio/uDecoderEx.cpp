/*
 * Wraps the player library's decoder object, calling through its function table: Open asks it for
 * the file and then for the stream format, and Seek and Read pass straight on, each guarded
 * against a missing object.
 */
#include "audio/uDecoderEx.h"

#include "audio/uZEZadedeDllExport.h"

TDecoderEx::TDecoderEx() : decoder_(CreateDecoder()) {}

TDecoderEx::~TDecoderEx() {
    if (decoder_) decoder_->ops->Release(decoder_);
}

bool TDecoderEx::Open(const QString& fileName) {
    if (!decoder_) return false;
    const std::u16string name = fileName.toStdU16String();
    // Only the low byte of Open's answer counts: zero there means failure, and Format is then left
    // as it was.
    if ((decoder_->ops->Open(decoder_, reinterpret_cast<const uint16_t*>(name.c_str())) & 0xFF) == 0)
        return false;
    decoder_->ops->GetFormat(decoder_, &Format);
    return true;
}

void TDecoderEx::Seek(double seconds) {
    if (decoder_) decoder_->ops->Seek(decoder_, &seconds);
}

int TDecoderEx::Read(void* buffer, int count) {
    return decoder_ ? decoder_->ops->Read(decoder_, buffer, count) : -1;
}
