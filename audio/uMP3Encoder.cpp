#include "audio/uMP3Encoder.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include <cstring>

#include "audio/uDecoderEx.h"
#include "audio/uRingTags.h"
#include "audio/uWorkBehind.h"

namespace {

constexpr int kModeMono = 3;
constexpr int kVbrRh = 2;
constexpr int kMinMp3BufferSize = 17440; // LAME's bound for 8192 samples: 1.25 * 8192 + 7200

const int kBitRates[13] = {32, 32, 40, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

QString PresetNameOrEmpty(int preset) {
    for (const auto* table : {&LameQualities(), &LamePresetQualities()})
        for (const TLameQuality& q : *table)
            if (q.Value == preset) return q.Name;
    return {};
}

// CRC-16 (reflected polynomial 0xA001, starting at 0), as the LAME tag carries it.
uint16_t TagCrc(const unsigned char* data, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace

bool AddToTagDelay(unsigned char* frame, size_t n, int extra, int extraPadding) {
    // The Info/Xing header follows the frame header and the side information.
    if (n < 4 || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0) return false;
    const bool mpeg1 = ((frame[1] >> 3) & 3) == 3;
    const bool mono = ((frame[3] >> 6) & 3) == 3;
    size_t p = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    if (p + 8 > n || (std::memcmp(frame + p, "Info", 4) != 0 && std::memcmp(frame + p, "Xing", 4) != 0))
        return false;
    const uint32_t flags = (uint32_t(frame[p + 4]) << 24) | (uint32_t(frame[p + 5]) << 16) |
                           (uint32_t(frame[p + 6]) << 8) | frame[p + 7];
    p += 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    // The LAME extension: the encoder delay and padding, 12 bits each, 21 bytes in; its CRC closes it.
    const size_t crcAt = p + 34;
    if (crcAt + 2 > n || std::memcmp(frame + p, "LAME", 4) != 0) return false;
    unsigned char* dp = frame + p + 21;
    const int delay = ((dp[0] << 4) | (dp[1] >> 4)) + extra;
    const int padding = (((dp[1] & 0xF) << 8) | dp[2]) + extraPadding;
    if (extra < 0 || extraPadding < 0 || delay > 0xFFF || padding > 0xFFF) return false;
    dp[0] = static_cast<unsigned char>(delay >> 4);
    dp[1] = static_cast<unsigned char>(((delay & 0xF) << 4) | (padding >> 8));
    dp[2] = static_cast<unsigned char>(padding);
    const uint16_t crc = TagCrc(frame, crcAt);
    frame[crcAt] = static_cast<unsigned char>(crc >> 8);
    frame[crcAt + 1] = static_cast<unsigned char>(crc);
    return true;
}

int BitRateOfCode(uint8_t code) {
    const int c = code % 128;
    return c < 13 ? kBitRates[c] : 128;
}

uint8_t BitrateToCode(int kbps, uint8_t defaultCode) {
    switch (kbps) {
    case 24:
        return 0;
    case 32:
        return 1;
    case 40:
        return 2;
    case 64:
        return 3;
    case 80:
        return 4;
    case 96:
        return 5;
    case 112:
        return 6;
    case 128:
        return 7;
    case 160:
        return 8;
    case 192:
        return 9;
    case 224:
        return 10;
    case 256:
        return 11;
    case 320:
        return 12;
    default:
        return defaultCode;
    }
}

int SampleRateOfCode(uint8_t code) {
    switch (code) {
    case 0:
        return 0;
    case 1:
        return 32000;
    case 2:
        return 44100;
    case 3:
        return 48000;
    default:
        return 44100;
    }
}

const std::vector<TLameQuality>& LameQualities() {
    static const std::vector<TLameQuality> table{{QStringLiteral(u"普通"), 0},
                                                 {QStringLiteral(u"低质量"), 1},
                                                 {QStringLiteral(u"高质量"), 2},
                                                 {QStringLiteral(u"语音"), 3}};
    return table;
}

const std::vector<TLameQuality>& LamePresetQualities() {
    static const std::vector<TLameQuality> table{
        {QStringLiteral(u"中等"), 13},    {QStringLiteral(u"标准"), 6},      {QStringLiteral(u"极端"), 8},
        {QStringLiteral(u"疯狂"), 10},    {QStringLiteral(u"中等，快"), 14}, {QStringLiteral(u"标准，快"), 7},
        {QStringLiteral(u"极端，快"), 9}, {QStringLiteral(u"R3MIX"), 4}};
    return table;
}

QString PresetName(int preset) {
    const QString name = PresetNameOrEmpty(preset);
    return name.isEmpty() ? LameQualities().front().Name : name;
}

TMP3Encoder::TMP3Encoder() {
    Available = LameLoaded();
    FormatId = kFormatMp3;
    TLameVersion version{};
    if (Available) Lame().get_lame_version_numerical(&version);
    Name = QStringLiteral(u"MP3 编码器(Lame v%1.%2)").arg(version.major).arg(version.minor);
}

TMP3Encoder::~TMP3Encoder() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the ring maker closes explicitly and sees the error there.
    }
}

bool TMP3Encoder::Configure(const TStreamFormat& format, int channels) {
    const TLameApi& lame = Lame();
    lame.lame_set_in_samplerate(lame_, format.SampleRate);
    lame.lame_set_num_channels(lame_, format.Channels > 1 ? 2 : 1);
    lame.lame_set_out_samplerate(lame_, SampleRateOfCode(SampleRateCode));
    lame.lame_set_mode(lame_, channels == 1 ? kModeMono : ChannelMode);
    lame.lame_set_copyright(lame_, CopyrightBit);
    lame.lame_set_original(lame_, OriginalBit);
    lame.lame_set_error_protection(lame_, ErrorProtection);
    if (!Vbr) {
        lame.lame_set_brate(lame_, BitRateOfCode(BitRateCode));
        lame.lame_set_quality(lame_, Quality);
        // LAME reserves a first frame for the tag only when asked; without a way to fill it at the
        // end, a blank one would be a frame of silence before the section.
        lame.lame_set_bWriteVbrTag(lame_, WritesTag() ? 1 : WriteVbrTag);
    } else {
        lame.lame_set_bWriteVbrTag(lame_, WritesTag() ? 1 : WriteVbrTag);
        lame.lame_set_VBR(lame_, kVbrRh);
        lame.lame_set_VBR_q(lame_, VbrQuality);
        if (VbrMaxCode < VbrMinCode) std::swap(VbrMinCode, VbrMaxCode);
        lame.lame_set_VBR_min_bitrate_kbps(lame_, BitRateOfCode(VbrMinCode));
        lame.lame_set_VBR_max_bitrate_kbps(lame_, BitRateOfCode(VbrMaxCode));
    }
    switch (Preset) {
    case 0:
        lame.lame_set_quality(lame_, 5);
        break;
    case 1:
        lame.lame_set_quality(lame_, 9);
        break;
    case 2:
        lame.lame_set_quality(lame_, 2);
        break;
    case 3:
        lame.lame_set_mode(lame_, kModeMono);
        lame.lame_set_preset(lame_, 56);
        break;
    case 4:
        lame.lame_set_preset(lame_, 1000);
        break;
    case 6:
        lame.lame_set_preset(lame_, 1001);
        break;
    case 7:
        lame.lame_set_preset(lame_, 1004);
        break;
    case 8:
        lame.lame_set_preset(lame_, 1002);
        break;
    case 9:
        lame.lame_set_preset(lame_, 1005);
        break;
    case 10:
        lame.lame_set_preset(lame_, 1003);
        break;
    case 13:
        lame.lame_set_preset(lame_, 1006);
        break;
    case 14:
        lame.lame_set_preset(lame_, 1007);
        break;
    default:
        break;
    }
    return lame.lame_init_params(lame_) >= 0;
}

bool TMP3Encoder::Open(TDecoderEx* decoder, const QString& fileName, int64_t totalBytes, int fadeInMs,
                       int fadeOutMs, int volume, int channels) {
    if (!LameLoaded() || !decoder) return false;
    Close();
    const TStreamFormat format = decoder->Format;
    const bool width = format.BitsPerSample == 8 || format.BitsPerSample == 16 ||
                       format.BitsPerSample == 24 || format.BitsPerSample == 32;
    if (!width || format.Channels <= 0 || format.SampleRate <= 0) return false;

    lame_ = Lame().lame_init();
    if (!lame_) return false;
    if (!Configure(format, channels)) {
        Lame().lame_close(lame_);
        lame_ = nullptr;
        return false;
    }

    const int frameSize = format.BitsPerSample / 8 * format.Channels;
    const int framesPerStep = kBufferSize / frameSize;
    pcm_.assign(kBufferSize, 0);
    mp3_.assign(std::max(kMinMp3BufferSize, framesPerStep * 5 / 4 + 7200), 0);
    if (!CreateOutput(fileName)) {
        Close(); // no file to write into: only releases LAME and the buffers
        return false;
    }
    behind_ = std::make_unique<TWorkBehind>(
        static_cast<size_t>(framesPerStep) * 2 * sizeof(short),
        [this](void* block, int frames) { EncodeBlock(static_cast<short*>(block), frames); });
    Decoder = decoder;
    Shaping.Start(format, totalBytes, fadeInMs, fadeOutMs, volume);
    leadInQueued_ = false;
    leadInFrames_ = 0;
    leadOutFrames_ = 0;
    inputRate_ = format.SampleRate;
    int outRate = Lame().lame_get_out_samplerate ? Lame().lame_get_out_samplerate(lame_) : 0;
    if (outRate <= 0) outRate = SampleRateOfCode(SampleRateCode);
    outRate_ = outRate > 0 ? outRate : inputRate_;
    LoopLeadOut.clear();
    return true;
}

bool TMP3Encoder::Encode(bool terminated, int& bytes) {
    bytes = 0;
    if (!Decoder || !LameLoaded() || terminated || !lame_ || !behind_) return false;
    if (!leadInQueued_) {
        leadInQueued_ = true;
        // Only when the tag can tell decoders to skip it: otherwise it would be heard.
        const int frames = std::min(static_cast<int>(LoopLeadIn.size()) / Shaping.FrameSize, MaxLeadFrames());
        if (frames > 0 && WritesTag()) {
            const uint8_t* lead =
                LoopLeadIn.data() + LoopLeadIn.size() - static_cast<size_t>(frames) * Shaping.FrameSize;
            for (int done = 0; done < frames;) {
                const int n = std::min(frames - done, kBufferSize / Shaping.FrameSize);
                Queue(lead + static_cast<size_t>(done) * Shaping.FrameSize, n);
                done += n;
            }
            leadInFrames_ = frames;
        }
    }
    const TShapingStepResult step = ShapeStep(pcm_.data(), kBufferSize);
    bytes = step.Bytes;
    const int frames = step.Bytes / Shaping.FrameSize;
    if (frames > 0) Queue(pcm_.data(), frames);
    if (!step.More && leadInFrames_ > 0) {
        // The looping ring's end runs on into its start, as it does when the ring repeats.
        const int out = std::min(static_cast<int>(LoopLeadOut.size()) / Shaping.FrameSize, MaxLeadFrames());
        for (int done = 0; done < out;) {
            const int n = std::min(out - done, kBufferSize / Shaping.FrameSize);
            Queue(LoopLeadOut.data() + static_cast<size_t>(done) * Shaping.FrameSize, n);
            done += n;
        }
        leadOutFrames_ = out;
    }
    return step.More;
}

void TMP3Encoder::Queue(const uint8_t* pcm, int frames) {
    short* block = static_cast<short*>(behind_->Acquire());
    if (Shaping.BitsPerSample == 16 && Shaping.Channels == 2) {
        std::memcpy(block, pcm, static_cast<size_t>(frames) * 4);
    } else {
        // LAME takes 16-bit stereo pairs: narrow other widths, repeat a mono sample, and keep the
        // front pair of a source with more channels.
        const int right = Shaping.Channels > 1 ? Shaping.BitsPerSample / 8 : 0;
        for (int i = 0; i < frames; ++i) {
            const uint8_t* frame = pcm + static_cast<size_t>(i) * Shaping.FrameSize;
            block[2 * i] = SampleTo16(frame, Shaping.BitsPerSample);
            block[2 * i + 1] = SampleTo16(frame + right, Shaping.BitsPerSample);
        }
    }
    behind_->Commit(frames);
}

void TMP3Encoder::EncodeBlock(short* samples, int frames) {
    const int n = Lame().lame_encode_buffer_interleaved(lame_, samples, frames, mp3_.data(),
                                                        static_cast<int>(mp3_.size()));
    // A refused buffer would leave a hole in the ring; better to fail the job than to hide it.
    if (n < 0) throw EEncoderError("the MP3 encoder refused a buffer");
    if (n > 0) WriteOutput(mp3_.data(), n);
}

void TMP3Encoder::Close() {
    Decoder = nullptr;
    bool failed = false;
    std::string error;
    if (behind_) {
        try {
            behind_->Finish();
        } catch (const std::exception& e) {
            failed = true;
            error = e.what();
        }
        behind_.reset();
    }
    if (!lame_ && !OutputOpen()) {
        if (failed) throw EEncoderError(error);
        return;
    }
    TLameHandle lame = std::exchange(lame_, nullptr);
    if (lame && OutputOpen() && LameLoaded() && !failed) {
        const int n = Lame().lame_encode_flush(lame, mp3_.data(), static_cast<int>(mp3_.size()));
        try {
            if (n > 0) WriteOutput(mp3_.data(), n);
            WriteTagFrame(lame);
        } catch (const EEncoderError& e) {
            failed = true;
            error = e.what();
        }
    }
    try {
        CloseOutput();
    } catch (const EEncoderError& e) {
        if (!failed) error = e.what();
        failed = true;
    }
    if (lame && LameLoaded()) Lame().lame_close(lame);
    pcm_ = {};
    mp3_ = {};
    if (failed) throw EEncoderError(error);
    // A ring without its name still rings: a tag that cannot be written is no failure.
    if (!TagTitle.isEmpty() || !TagArtist.isEmpty()) WriteMp3RingTags(OutputName(), TagTitle, TagArtist);
}

double TMP3Encoder::LevelChangeDb() const {
    if (!lame_ || !LameLoaded() || !Lame().lame_get_scale) return 0;
    const float scale = Lame().lame_get_scale(lame_);
    return scale > 0 ? 20.0 * std::log10(static_cast<double>(scale)) : 0;
}

double TMP3Encoder::LowpassHz() const {
    if (!lame_ || !LameLoaded() || !Lame().lame_get_lowpassfreq) return 0;
    return std::max(0, Lame().lame_get_lowpassfreq(lame_));
}

int TMP3Encoder::MaxLeadFrames() const {
    // Whole frames (two of 1152 samples, four of 576 at the lower rates), which puts a looping
    // ring's start half a frame into LAME's grid (its delay is 576): over 33 looped rings the step
    // where the ring repeats went beyond the ring's own in 1, against 6 with 2048 samples
    // (bench/audio/loop_junction.py). LAME's own delay and padding (under 1728) leave room in the
    // tag's 12 bits for this on either side. When LAME resamples, a whole number of its samples, so
    // the ring starts and ends on a sample there too.
    constexpr int kLeadSamples = 2304;
    if (inputRate_ <= 0 || outRate_ <= 0 || outRate_ == inputRate_) return kLeadSamples;
    const int64_t most = int64_t{kLeadSamples} * std::min(inputRate_, outRate_) / outRate_;
    const int64_t step = inputRate_ / std::gcd(inputRate_, outRate_);
    return static_cast<int>(step <= most ? most - most % step : most);
}

bool TMP3Encoder::WritesTag() {
    return Lame().lame_get_lametag_frame != nullptr;
}

void TMP3Encoder::WriteTagFrame(TLameHandle lame) {
    // The Info/Xing frame goes into the frame LAME left blank at the start: with the encoder
    // delay and padding in it, gapless decoders give back exactly the section.
    if (!WritesTag()) return;
    std::vector<unsigned char> frame(kMaxTagFrameBytes);
    const size_t n = Lame().lame_get_lametag_frame(lame, frame.data(), frame.size());
    if (n == 0 || n > frame.size()) return;
    // A looping ring's lead-in and lead-out are skipped like LAME's own delay and padding, counted
    // at the rate LAME writes.
    if (leadInFrames_ > 0 || leadOutFrames_ > 0) {
        auto atOutRate = [&](int frames) {
            return outRate_ != inputRate_
                       ? static_cast<int>(std::llround(static_cast<double>(frames) * outRate_ / inputRate_))
                       : frames;
        };
        AddToTagDelay(frame.data(), n, atOutRate(leadInFrames_), atOutRate(leadOutFrames_));
    }
    SeekOutput(0);
    WriteOutput(frame.data(), static_cast<qint64>(n));
}

QString TMP3Encoder::GetDescription() const {
    QString mode;
    switch (ChannelMode) {
    case 0:
        mode = QStringLiteral("stereo");
        break;
    case 1:
        mode = QStringLiteral("joint stereo");
        break;
    case 3:
        mode = QStringLiteral("Mono");
        break;
    default:
        mode = QStringLiteral(u"立体声");
        break;
    }
    const int rate = SampleRateOfCode(SampleRateCode);
    if (!Vbr)
        return QString::asprintf("%dHz, Mode: %s, 比特率：%dKbps, 质量(CBR)：%s", rate,
                                 mode.toUtf8().constData(), BitRateOfCode(BitRateCode),
                                 PresetName(Preset).toUtf8().constData());
    return QString::asprintf("%dHz, Mode: %s, 动态比特(最小：%dKbps, 最大：%dKbps), 质量(VBR)：%s", rate,
                             mode.toUtf8().constData(), BitRateOfCode(VbrMinCode), BitRateOfCode(VbrMaxCode),
                             PresetName(Preset).toUtf8().constData());
}
