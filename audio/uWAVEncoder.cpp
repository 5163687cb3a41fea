/*
 * Writes the shaped section as a RIFF WAVE file in three steps. Open writes 44 zero bytes where
 * the header will go. Encode appends each shaped block, mixing stereo down when one channel was
 * asked for. Close seeks back and writes the real header once the file's size is known. Close
 * returns at once when Decoder is null, so a second call, or the destructor's after an explicit
 * one, does nothing.
 */
#include "audio/uWAVEncoder.h"

#include <cstring>

#include "audio/uDecoderEx.h"

namespace {

// Little-endian, low byte first, as every RIFF field is stored.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

} // namespace

TWAVEncoder::TWAVEncoder() {
    Name = QStringLiteral(u"WAVE 文件输出");
    Available = true;
    FormatId = kFormatWave;
}

TWAVEncoder::~TWAVEncoder() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the ring maker closes explicitly and sees the error there.
    }
}

std::array<uint8_t, TWAVEncoder::kHeaderSize> TWAVEncoder::MakeHeader(int channelsWritten, int sampleRate,
                                                                      int bitsPerSample, uint32_t fileSize) {
    std::array<uint8_t, kHeaderSize> h{};
    // Bytes per frame, e.g. 16 bits × 2 channels / 8 = 4; the byte rate below is then 4 × 44100 =
    // 176400.
    const uint32_t blockAlign = static_cast<uint32_t>(bitsPerSample * channelsWritten / 8);
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size counts everything after the tag and this size field, hence the 8.
    Put32(h.data() + 4, fileSize - 8);
    std::memcpy(h.data() + 8, "WAVE", 4);
    std::memcpy(h.data() + 12, "fmt ", 4);
    // The fmt chunk holds 16 bytes, and format tag 1 marks plain PCM.
    Put32(h.data() + 16, 16);
    Put16(h.data() + 20, 1);
    Put16(h.data() + 22, static_cast<uint32_t>(channelsWritten));
    Put32(h.data() + 24, static_cast<uint32_t>(sampleRate));
    Put32(h.data() + 28, blockAlign * static_cast<uint32_t>(sampleRate));
    Put16(h.data() + 32, blockAlign);
    Put16(h.data() + 34, static_cast<uint32_t>(bitsPerSample));
    std::memcpy(h.data() + 36, "data", 4);
    // The data chunk's size: the whole file less the 44-byte header.
    Put32(h.data() + 40, fileSize - kHeaderSize);
    return h;
}

bool TWAVEncoder::MixesToMono() const {
    return Channels == 1 && Decoder && Decoder->Format.Channels == 2;
}

int TWAVEncoder::ChannelsWritten() const {
    // Reads Decoder unchecked; Close calls it only after testing Decoder and before clearing it.
    return MixesToMono() ? 1 : Decoder->Format.Channels;
}

bool TWAVEncoder::Open(TDecoderEx* decoder, const QString& fileName, int64_t totalBytes, int fadeInMs,
                       int fadeOutMs, int volume, int channels) {
    if (!decoder) return false;
    const TStreamFormat& format = decoder->Format;
    // A source without whole bytes per frame has nothing a WAVE file could hold.
    if (format.BitsPerSample < 8 || format.BitsPerSample % 8 != 0 || format.Channels <= 0 ||
        format.SampleRate <= 0)
        return false;
    if (!CreateOutput(fileName)) return false;
    Decoder = decoder;
    buffer_.assign(kBufferSize, 0);
    // The zero header lets the PCM start at byte 44, and Close overwrites it with the real one.
    const std::array<uint8_t, kHeaderSize> placeholder{};
    try {
        WriteOutput(placeholder.data(), kHeaderSize);
    } catch (const EEncoderError&) {
        // A failed placeholder write leaves the encoder unopened and discards the file, so Encode
        // and Close then do nothing.
        Decoder = nullptr;
        buffer_ = {};
        DiscardOutput();
        return false;
    }
    Channels = channels;
    Shaping.Start(format, totalBytes, fadeInMs, fadeOutMs, volume);
    return true;
}

bool TWAVEncoder::Encode(bool /*terminated*/, int& bytes) {
    bytes = 0;
    if (!Decoder || !OutputOpen()) return false;
    // ShapeStep fills up to kBufferSize bytes through Shaping, started in Open; step.More tells
    // whether more follows.
    const TShapingStepResult step = ShapeStep(buffer_.data(), kBufferSize);
    bytes = step.Bytes;
    if (step.Bytes > 0) {
        if (MixesToMono()) {
            // Mixed in place, two channels into one, so half the bytes are written: 32768 shaped
            // bytes give 16384. The bytes reported stay the shaped count.
            MixToMono(buffer_.data(), step.Bytes, Shaping.BitsPerSample, 2);
            WriteOutput(buffer_.data(), step.Bytes / 2);
        } else {
            WriteOutput(buffer_.data(), step.Bytes);
        }
    }
    return step.More;
}

void TWAVEncoder::Close() {
    if (!OutputOpen() || !Decoder) return;
    // Format and ChannelsWritten are read before Decoder is cleared, since ChannelsWritten reads
    // Decoder.
    const TStreamFormat format = Decoder->Format;
    const auto header = MakeHeader(ChannelsWritten(), format.SampleRate, format.BitsPerSample,
                                   static_cast<uint32_t>(OutputSize()));
    // Cleared before the writes, so after a failure a later Close, such as the destructor's,
    // returns at once.
    Decoder = nullptr;
    buffer_ = {};
    try {
        SeekOutput(0);
        WriteOutput(header.data(), kHeaderSize);
    } catch (const EEncoderError&) {
        // The file is still closed on a failed header write; an error from closing is dropped and
        // the first one is raised.
        try {
            CloseOutput();
        } catch (const EEncoderError&) {
        }
        throw;
    }
    CloseOutput();
}

QString TWAVEncoder::GetDescription() const {
    return QStringLiteral(u"源文件质量");
}
