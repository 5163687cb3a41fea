/*
 * Works out why a file does or does not decode, as one of the ZSP_ codes. It first checks that the
 * path is a non-empty regular file, then opens it with libavformat restricted to the file
 * protocol. It then finds the best audio stream, records the stream's codec name and opens a
 * decoder for it. It succeeds once a packet of that stream yields a frame with samples. When the
 * container will not open, a probe of the file's head tells a cut-short song from a file that is
 * not audio at all.
 */
#include "player/SongProbe.h"

#include <cstdio>
#include <sys/stat.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zez {
namespace {

// Owns the FFmpeg objects of one probe, so every early return frees them; the packet and frame are
// allocated here and checked before use.
struct Opened {
    AVFormatContext* fmt = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Opened() {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&codec);
        avformat_close_input(&fmt);
    }
};

// A head that a container recognises with confidence: a song cut short, not some other file.
bool LooksLikeAudio(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // The probe reads past the data, so the buffer carries AVPROBE_PADDING_SIZE zero bytes beyond
    // the 4096 that are read.
    std::vector<uint8_t> head(4096 + AVPROBE_PADDING_SIZE, 0);
    const size_t n = std::fread(head.data(), 1, 4096, f);
    std::fclose(f);
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = head.data();
    probe.buf_size = static_cast<int>(n);
    int score = 0;
    const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
    // AVPROBE_SCORE_MAX is 100, so only a score of 50 or more counts as audio.
    return format && score >= AVPROBE_SCORE_MAX / 2;
}

// Packets tried before a stream that yields no sound counts as damaged.
constexpr int kPacketsToTry = 64;

} // namespace

int32_t ProbeSong(const std::string& utf8Path, std::string& codecName) {
    codecName.clear();
    struct stat st {};
    if (utf8Path.empty() || ::stat(utf8Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ZSP_UNREADABLE;
    if (st.st_size == 0) return ZSP_EMPTY;
    Opened o;
    if (!o.pkt || !o.frame) return ZSP_UNREADABLE;
    AVDictionary* options = nullptr;
    // Together with the "file:" prefix, this keeps a path containing a colon from being taken as
    // another protocol.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + utf8Path;
    const int opened = avformat_open_input(&o.fmt, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        // Kept null so the destructor does not close a context that failed to open.
        o.fmt = nullptr;
        if (opened == AVERROR(EACCES) || opened == AVERROR(ENOENT)) return ZSP_UNREADABLE;
        return LooksLikeAudio(utf8Path) ? ZSP_TRUNCATED : ZSP_NOT_AUDIO;
    }
    if (avformat_find_stream_info(o.fmt, nullptr) < 0) return ZSP_TRUNCATED;
    const int stream = av_find_best_stream(o.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) return ZSP_NOT_AUDIO;
    const AVCodecParameters* par = o.fmt->streams[stream]->codecpar;
    if (par->codec_id != AV_CODEC_ID_NONE) {
        codecName = avcodec_get_name(par->codec_id);
    } else {
        char tag[32];
        // With no known codec id, the raw tag names it instead; for example, tag 1 gives "with tag
        // 0x0001".
        std::snprintf(tag, sizeof tag, "with tag 0x%04x", par->codec_tag);
        codecName = tag;
    }
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) return ZSP_UNSUPPORTED_CODEC;
    o.codec = avcodec_alloc_context3(decoder);
    if (!o.codec || avcodec_parameters_to_context(o.codec, par) < 0 ||
        avcodec_open2(o.codec, decoder, nullptr) < 0)
        return ZSP_UNSUPPORTED_CODEC;
    // Packets of other streams count towards the 64 as well.
    for (int tried = 0; tried < kPacketsToTry; ++tried) {
        const int read = av_read_frame(o.fmt, o.pkt);
        if (read < 0) break;
        const bool ours = o.pkt->stream_index == stream;
        if (ours && avcodec_send_packet(o.codec, o.pkt) >= 0 &&
            avcodec_receive_frame(o.codec, o.frame) >= 0 && o.frame->nb_samples > 0) {
            av_packet_unref(o.pkt);
            return ZSP_DECODES;
        }
        av_packet_unref(o.pkt);
    }
    // The file ends (or is damaged) before the first sound.
    return ZSP_TRUNCATED;
}

} // namespace zez
