// The AAC plug-in: M4R rings through FFmpeg's native AAC encoder and its iPod (MP4) muxer. The muxer
// writes an edit list, so decoders skip the encoder's priming (and a looping ring's lead-in) and
// stop at the section's last sample (before a looping ring's lead-out).
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "player/AacPluginAbi.h"

struct VornAacWriter {
    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t pts = 0;
    int64_t written = 0;        // input frames of the ring itself (Write)
    int64_t endPts = INT64_MAX; // where the ring ends at the output rate, once a lead-out follows
    int channels = 0;
    int inputRate = 0;
    bool headerWritten = false;
    bool failed = false;
    int ioError = 0; // the first write failure's AVERROR, kept for the caller's reason
    std::vector<float> planes[2];
};

namespace {

void Release(VornAacWriter* w, bool removeFile) {
    if (!w) return;
    av_packet_free(&w->packet);
    av_frame_free(&w->frame);
    if (w->fifo) av_audio_fifo_free(w->fifo);
    swr_free(&w->resampler);
    avcodec_free_context(&w->codec);
    if (w->format) {
        if (w->format->pb) avio_closep(&w->format->pb);
        avformat_free_context(w->format);
    }
    if (removeFile) std::remove(w->path.c_str());
    delete w;
}

// Keeps why the file could not be written: the output's own error, else the muxer's answer.
bool NoteWriteFailure(VornAacWriter* w, int result) {
    const int e = w->format->pb && w->format->pb->error < 0 ? w->format->pb->error : result;
    if (w->ioError == 0 && e < 0) w->ioError = e;
    return false;
}

// What Write and Close answer for a failure: minus the errno behind an I/O error, if any.
int32_t Failure(const VornAacWriter* w) {
    // AVERROR(e) is -e for the system's error numbers; FFmpeg's own codes lie far below them.
    const int e = w->ioError;
    return e < VORN_AAC_FAILED && e > -4096 ? e : VORN_AAC_FAILED;
}

// Sends one frame (null: the end) and writes every packet that comes back.
bool Encode(VornAacWriter* w, AVFrame* frame) {
    if (avcodec_send_frame(w->codec, frame) < 0) return false;
    for (;;) {
        const int r = avcodec_receive_packet(w->codec, w->packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        // Past a looping ring's end only its lead-out, coded so the end runs on into it: the packet
        // holding the end stops there (the edit list ends with it), those after it are not needed.
        if (w->packet->pts >= w->endPts) {
            av_packet_unref(w->packet);
            continue;
        }
        if (w->packet->pts + w->packet->duration > w->endPts)
            w->packet->duration = w->endPts - w->packet->pts;
        av_packet_rescale_ts(w->packet, w->codec->time_base, w->stream->time_base);
        w->packet->stream_index = w->stream->index;
        const int written = av_interleaved_write_frame(w->format, w->packet);
        if (written < 0 || w->format->pb->error < 0) return NoteWriteFailure(w, written);
    }
}

// Encodes whole frames from the FIFO; with last, also the short one left at the end.
bool EncodeFifo(VornAacWriter* w, bool last) {
    const int size = w->codec->frame_size;
    while (av_audio_fifo_size(w->fifo) >= size || (last && av_audio_fifo_size(w->fifo) > 0)) {
        const int n = std::min(size, av_audio_fifo_size(w->fifo));
        av_frame_unref(w->frame);
        w->frame->nb_samples = n;
        w->frame->format = w->codec->sample_fmt;
        w->frame->sample_rate = w->codec->sample_rate;
        if (av_channel_layout_copy(&w->frame->ch_layout, &w->codec->ch_layout) < 0) return false;
        if (av_frame_get_buffer(w->frame, 0) < 0) return false;
        if (av_audio_fifo_read(w->fifo, reinterpret_cast<void**>(w->frame->data), n) != n) return false;
        w->frame->pts = w->pts;
        w->pts += n;
        if (!Encode(w, w->frame)) return false;
    }
    return true;
}

// Resamples input frames (null: what the resampler still holds) into the FIFO.
bool Push(VornAacWriter* w, const float* samples, int frames) {
    const int room = swr_get_out_samples(w->resampler, frames);
    if (room < 0) return false;
    for (int c = 0; c < w->channels; ++c)
        w->planes[c].resize(static_cast<size_t>(room) + 1);
    uint8_t* out[2] = {reinterpret_cast<uint8_t*>(w->planes[0].data()),
                       reinterpret_cast<uint8_t*>(w->channels > 1 ? w->planes[1].data() : nullptr)};
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int n = swr_convert(w->resampler, out, room, samples ? in : nullptr, samples ? frames : 0);
    if (n < 0) return false;
    return n == 0 || av_audio_fifo_write(w->fifo, reinterpret_cast<void**>(out), n) == n;
}

VornAacWriter* Open(const char* utf8Path, int32_t inputRate, int32_t channels, int32_t bitRate,
                    const char* title, const char* artist) {
    if (!utf8Path || inputRate <= 0 || (channels != 1 && channels != 2)) return nullptr;
    auto* w = new VornAacWriter;
    w->path = utf8Path;
    w->channels = channels;
    w->inputRate = inputRate;
    bool created = false;
    auto fail = [&] {
        Release(w, created);
        return nullptr;
    };
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac || avformat_alloc_output_context2(&w->format, nullptr, "ipod", utf8Path) < 0) return fail();
    w->codec = avcodec_alloc_context3(aac);
    if (!w->codec) return fail();
    w->codec->sample_rate = VORN_AAC_SAMPLE_RATE;
    av_channel_layout_default(&w->codec->ch_layout, channels);
    w->codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    w->codec->bit_rate = bitRate > 0 ? bitRate : 128000;
    w->codec->time_base = AVRational{1, VORN_AAC_SAMPLE_RATE};
    if (w->format->oformat->flags & AVFMT_GLOBALHEADER) w->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w->codec, aac, nullptr) < 0) return fail();
    w->stream = avformat_new_stream(w->format, nullptr);
    if (!w->stream || avcodec_parameters_from_context(w->stream->codecpar, w->codec) < 0) return fail();
    w->stream->time_base = w->codec->time_base;
    if (title && *title) av_dict_set(&w->format->metadata, "title", title, 0);
    if (artist && *artist) av_dict_set(&w->format->metadata, "artist", artist, 0);

    AVChannelLayout input{};
    av_channel_layout_default(&input, channels);
    const int r = swr_alloc_set_opts2(&w->resampler, &w->codec->ch_layout, AV_SAMPLE_FMT_FLTP,
                                      VORN_AAC_SAMPLE_RATE, &input, AV_SAMPLE_FMT_FLT, inputRate, 0, nullptr);
    av_channel_layout_uninit(&input);
    if (r < 0 || swr_init(w->resampler) < 0) return fail();
    w->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, w->codec->frame_size * 4);
    w->frame = av_frame_alloc();
    w->packet = av_packet_alloc();
    if (!w->fifo || !w->frame || !w->packet) return fail();

    if (avio_open(&w->format->pb, utf8Path, AVIO_FLAG_WRITE) < 0) return fail();
    created = true;
    if (avformat_write_header(w->format, nullptr) < 0) return fail();
    w->headerWritten = true;
    return w;
}

int32_t Write(VornAacWriter* w, const float* samples, int32_t frames) {
    if (!w || w->failed) return -1;
    if (frames <= 0) return 0;
    if (!Push(w, samples, frames) || !EncodeFifo(w, false)) {
        w->failed = true;
        return Failure(w);
    }
    w->written += frames;
    return 0;
}

int32_t Prime(VornAacWriter* w, const float* samples, int32_t frames) {
    if (!w || w->failed || w->pts != 0 || av_audio_fifo_size(w->fifo) > 0) return VORN_AAC_FAILED;
    if (frames <= 0) return 0;
    if (!Push(w, samples, frames)) {
        w->failed = true;
        return Failure(w);
    }
    // Stamped before 0 (counted at the output rate, the part the resampler still holds included):
    // the muxer's edit list starts the track where the ring does.
    w->pts = -av_rescale_rnd(frames, VORN_AAC_SAMPLE_RATE, w->inputRate, AV_ROUND_NEAR_INF);
    if (!EncodeFifo(w, false)) {
        w->failed = true;
        return Failure(w);
    }
    return 0;
}

int32_t LeadOut(VornAacWriter* w, const float* samples, int32_t frames) {
    if (!w || w->failed || w->endPts != INT64_MAX) return VORN_AAC_FAILED;
    if (frames <= 0) return 0;
    w->endPts = av_rescale_rnd(w->written, VORN_AAC_SAMPLE_RATE, w->inputRate, AV_ROUND_NEAR_INF);
    // The edit list in samples rather than milliseconds, so that the ring ends on its last sample.
    av_opt_set_int(w->format->priv_data, "movie_timescale", VORN_AAC_SAMPLE_RATE, 0);
    if (!Push(w, samples, frames) || !EncodeFifo(w, false)) {
        w->failed = true;
        return Failure(w);
    }
    return 0;
}

int32_t Close(VornAacWriter* w, int32_t keep) {
    if (!w) return VORN_AAC_FAILED;
    bool ok = keep != 0 && !w->failed;
    if (ok) {
        ok = Push(w, nullptr, 0) && EncodeFifo(w, true) && Encode(w, nullptr);
        const int trailer = av_write_trailer(w->format);
        if (trailer < 0 || w->format->pb->error < 0) ok = NoteWriteFailure(w, trailer);
        const int closed = avio_closep(&w->format->pb);
        if (closed < 0 && w->ioError == 0) w->ioError = closed;
        ok = closed >= 0 && ok;
    }
    const int32_t result = ok ? 0 : Failure(w);
    Release(w, !ok);
    return result;
}

const char* Description() {
    return "AAC (FFmpeg " LIBAVCODEC_IDENT ")";
}

const VornAacApi kApi = {VORN_AAC_PLUGIN_VERSION, Open, Write, Close, Description, Prime, LeadOut};

} // namespace

extern "C" __attribute__((visibility("default"))) const VornAacApi* VornAacPlugin(void) {
    return &kApi;
}
