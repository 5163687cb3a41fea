#include "player/SongDecoder.h"

#include "player/MidiRenderer.h"
#include "player/SongSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace zez {
namespace {

// Packets decoded and dropped before a seek target. MP3's bit reservoir reaches back at most 511
// bytes (eight frames at the lowest bit rates) and every codec here needs the previous frame for
// its overlap; a dozen packets gives each decoder its full history back.
constexpr int64_t kPrerollPackets = 12;
// How far from the planned packet the first packet after a demuxer seek may be looked for.
constexpr int64_t kIdentifyWindow = 64;
// Receive errors in a row after which a stream counts as undecodable from here on.
constexpr int kMaxDecodeErrors = 256;
// For sizing the packet index before counting: few packets are smaller than this (an MP3 frame at
// 32 kbit/s and 44.1 kHz is 104 bytes), and no song needs more entries than the cap up front.
constexpr int64_t kSmallestPacketBytes = 64;
constexpr int64_t kMaxReservedPackets = int64_t(1) << 20;

int InterruptCallback(void* opaque) {
    auto* abort = static_cast<const std::atomic<bool>*>(opaque);
    return abort && abort->load() ? 1 : 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsPcm(AVCodecID id) {
    return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

// Containers whose own seeking lands on exact, correctly stamped sample positions.
bool HasExactNativeSeek(const AVFormatContext* fmt, AVCodecID codec) {
    const char* name = fmt->iformat->name;
    if (codec == AV_CODEC_ID_FLAC) return std::strcmp(name, "flac") == 0;
    if (IsPcm(codec))
        return std::strcmp(name, "wav") == 0 || std::strcmp(name, "w64") == 0 ||
               std::strcmp(name, "aiff") == 0;
    return false;
}

// Decoders whose output depends on everything they decoded before, not just on the last packets:
// AC3's dither fills bands coded with no bits from a noise generator that runs on from the start.
// A seek decodes them from the first packet (dropping what lies before the target), so that the
// samples equal a straight decode's wherever reading starts.
bool NeedsWholeHistory(AVCodecID codec) {
    return codec == AV_CODEC_ID_AC3 || codec == AV_CODEC_ID_EAC3;
}

// Skip and discard-padding side data as libavcodec applies it to decoded frames.
void SkipSideData(const AVPacket* pkt, bool& present, int64_t& skip, int64_t& padding) {
    size_t size = 0;
    const uint8_t* side = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size);
    present = side && size >= 10;
    if (!present) return;
    skip = std::max<int64_t>(0, int32_t(AV_RL32(side)));
    padding = int32_t(AV_RL32(side + 4));
}

// The decoder trims by our index instead: it must not trim on its own, which it would do from
// demuxer timestamps that are unreliable after a byte seek.
void NeutraliseTrimming(AVPacket* pkt) {
    size_t size = 0;
    if (uint8_t* side = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size))
        std::memset(side, 0, size);
    pkt->flags &= ~AV_PKT_FLAG_DISCARD;
}

} // namespace

SongDecoder::SongDecoder(const std::atomic<bool>* abort) : abort_(abort) {
    // Damaged songs are expected input here; FFmpeg's complaints about them would only be noise.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
}

SongDecoder::~SongDecoder() {
    Close();
}

void SongDecoder::Close() {
    swr_free(&swr_);
    avcodec_free_context(&codec_);
    avformat_close_input(&fmt_);
    av_packet_free(&pkt_);
    av_frame_free(&frame_);
    path_.clear();
    songPath_.clear();
    rendering_.reset();
    stream_ = -1;
    outChannels_ = sampleRate_ = 0;
    bitRateKbps_ = -1;
    total_ = 0;
    index_.clear();
    index_.shrink_to_fit();
    route_ = Route::Byte;
    wholeHistory_ = false;
    swrInputValid_ = false;
    ResetReadState();
    next_ = 0;
    readFailed_ = false;
}

bool SongDecoder::Open(const std::string& utf8Path) {
    Close();
    // Playlists and sheets name the songs to try; the first that opens is the song.
    for (const std::string& candidate : SongCandidates(utf8Path)) {
        if (abort_ && abort_->load()) return false;
        if (IsMidiName(candidate) ? OpenMidi(candidate) : OpenMedia(candidate)) {
            songPath_ = candidate;
            return true;
        }
    }
    return false;
}

bool SongDecoder::OpenMidi(const std::string& utf8Path) {
    // Rendered once into a temporary WAVE file, which then plays and seeks like any other song.
    if (!IsRegularFile(utf8Path)) return false;
    std::shared_ptr<const MidiRendering> rendering = RenderMidiShared(utf8Path, abort_);
    if (!rendering || !OpenMedia(rendering->Path())) return false;
    rendering_ = std::move(rendering);
    return true;
}

bool SongDecoder::OpenMedia(const std::string& utf8Path) {
    Close();
    // Only regular files: a directory named like a song or a FIFO must fail, not block.
    if (utf8Path.empty() || !IsRegularFile(utf8Path)) return false;
    path_ = utf8Path;
    pkt_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!pkt_ || !frame_ || !OpenContainer() || !OpenCodec()) {
        Close();
        return false;
    }
    route_ = fmt_->iformat->flags & AVFMT_NO_BYTE_SEEK ? Route::Time : Route::Byte;
    const AVStream* st = fmt_->streams[stream_];
    bool counted = false;
    mode_ = HasExactNativeSeek(fmt_, codec_->codec_id) ? SeekMode::Native : SeekMode::Indexed;
    wholeHistory_ = NeedsWholeHistory(codec_->codec_id);
    if (mode_ == SeekMode::Native) {
        const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        if (st->duration > 0 && start == 0) {
            total_ = av_rescale_q(st->duration, st->time_base, AVRational{1, sampleRate_});
            if (IsPcm(codec_->codec_id) && codec_->block_align > 0) {
                // A truncated file holds fewer samples than its header claims.
                if (!ReadPacket()) {
                    Close();
                    return false;
                }
                const int64_t dataStart = pkt_->pos;
                av_packet_unref(pkt_);
                const int64_t size = avio_size(fmt_->pb);
                if (dataStart >= 0 && size > dataStart)
                    total_ = std::min(total_, (size - dataStart) / codec_->block_align);
            }
        } else {
            mode_ = SeekMode::Indexed;
        }
    }
    if (mode_ == SeekMode::Native && !IsPcm(codec_->codec_id)) {
        // A header's length is only trusted when the song really reaches it (not a cut file).
        SeekSample(total_ - 1);
        const bool complete = DecodeMore();
        next_ = 0;
        if (!complete) {
            mode_ = SeekMode::Indexed;
            if (!Rewind()) {
                Close();
                return false;
            }
        }
    }
    if (mode_ == SeekMode::Indexed) {
        if (!BuildIndex()) {
            Close();
            return false;
        }
        counted = true;
    }
    if (!counted && st->codecpar->bit_rate > 0)
        bitRateKbps_ = int(std::nearbyint(double(st->codecpar->bit_rate) / 1000.0));
    if (total_ <= 0 || (abort_ && abort_->load())) {
        Close();
        return false;
    }
    SeekSample(0);
    // The stream must really decode: a file that only looks like audio fails here, not later.
    int16_t probe[2 * 64];
    framesTaken_ = 0;
    const int64_t got = Read(probe, 64);
    if (got <= 0 || framesTaken_ == 0) {
        Close();
        return false;
    }
    SeekSample(0);
    return true;
}

bool SongDecoder::OpenContainer() {
    avformat_close_input(&fmt_);
    fmt_ = avformat_alloc_context();
    if (!fmt_) return false;
    fmt_->interrupt_callback.callback = &InterruptCallback;
    fmt_->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(abort_);
    AVDictionary* options = nullptr;
    // Local files only: no playlist or container may pull anything from the network.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path_;
    const int opened = avformat_open_input(&fmt_, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        fmt_ = nullptr;
        return false;
    }
    if (avformat_find_stream_info(fmt_, nullptr) < 0) return false;
    const int best = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best < 0 || (stream_ >= 0 && best != stream_)) return false;
    stream_ = best;
    for (unsigned i = 0; i < fmt_->nb_streams; ++i)
        fmt_->streams[i]->discard = int(i) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return true;
}

bool SongDecoder::ResetCodec() {
    // A fresh decoder rather than a flushed one: some decoders keep state across a flush (the
    // noise generators of AC3 and AAC), and a decode from the start must equal anyone else's.
    avcodec_free_context(&codec_);
    const AVStream* st = fmt_->streams[stream_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return false;
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_ || avcodec_parameters_to_context(codec_, st->codecpar) < 0) return false;
    codec_->pkt_timebase = st->time_base;
    // One frame out per packet in, in order: packet labels then place every frame exactly.
    codec_->thread_count = 1;
    // Trimming (encoder delay, padding, pre-skip) is ours, replayed from the index: a decoder that
    // trimmed on its own would trim again after every seek.
    codec_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    return avcodec_open2(codec_, codec, nullptr) >= 0;
}

bool SongDecoder::OpenCodec() {
    if (!ResetCodec()) return false;
    sampleRate_ = codec_->sample_rate;
    const int channels = codec_->ch_layout.nb_channels;
    // The mixdown takes at most 64 input planes; more is no song anyone has.
    if (sampleRate_ <= 0 || channels <= 0 || channels > 64) return false;
    outChannels_ = std::min(channels, 2);
    return true;
}

bool SongDecoder::BuildIndex() {
    const AVStream* st = fmt_->streams[stream_];
    const AVRational sampleBase{1, sampleRate_};
    std::vector<int64_t> raw;
    struct Trim {
        bool side;
        bool discard;
        int64_t skip;
        int64_t padding;
    };
    std::vector<Trim> trims;
    bool allDurationsKnown = true;
    // Durations are only taken as sample counts where the container confirms them: a time base
    // finer than a sample, and every packet starting where the one before ended. Otherwise
    // (Vorbis block switches, millisecond time bases of ASF and Matroska) they are estimates,
    // and only decoding tells how many samples each packet gives.
    bool durationsConfirmed = int64_t(st->time_base.num) * sampleRate_ <= st->time_base.den;
    int64_t expectedTs = AV_NOPTS_VALUE;
    int64_t bytes = 0;
    index_.clear();
    // Sized from the demuxer's estimate of the packet count (bit rate and file size), which saves
    // regrowing and copying the arrays a dozen times for a long song. The estimate may be far off
    // (a VBR song judged by its first frame), so it is capped by what the file could hold.
    if (st->duration > 0 && codec_->frame_size > 0) {
        const int64_t estimate = av_rescale_q(st->duration, st->time_base, sampleBase) / codec_->frame_size;
        const int64_t fileCap = std::max<int64_t>(avio_size(fmt_->pb), 0) / kSmallestPacketBytes;
        const int64_t reserve = std::min({estimate + estimate / 16 + 16, fileCap + 16, kMaxReservedPackets});
        index_.reserve(size_t(reserve));
        raw.reserve(size_t(reserve));
        trims.reserve(size_t(reserve));
    }
    // Reading without decoding: the demuxer (and its parser) knows each packet's sample count.
    for (;;) {
        const int r = av_read_frame(fmt_, pkt_);
        if (r < 0) {
            if (r != AVERROR_EOF && abort_ && abort_->load()) return false;
            break;
        }
        if (pkt_->stream_index == stream_) {
            Trim t{};
            SkipSideData(pkt_, t.side, t.skip, t.padding);
            t.discard = pkt_->flags & AV_PKT_FLAG_DISCARD;
            const int64_t n =
                pkt_->duration > 0 ? av_rescale_q(pkt_->duration, st->time_base, sampleBase) : -1;
            if (n <= 0) allDurationsKnown = false;
            const int64_t ts = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts;
            if (ts != AV_NOPTS_VALUE && expectedTs != AV_NOPTS_VALUE && ts != expectedTs)
                durationsConfirmed = false;
            expectedTs = ts != AV_NOPTS_VALUE && pkt_->duration > 0 ? ts + pkt_->duration : AV_NOPTS_VALUE;
            index_.push_back(PacketEntry{pkt_->pos, ts, 0, pkt_->size, 0, 0});
            raw.push_back(n);
            trims.push_back(t);
            bytes += pkt_->size;
        }
        av_packet_unref(pkt_);
    }
    if (index_.empty()) return false;
    if ((!allDurationsKnown || !durationsConfirmed) && !CountByDecoding(raw)) return false;

    // Replays libavcodec's trimming of a straight decode from the start, so that the length and
    // every position equal what such a decode delivers.
    int64_t skip = DecoderStartSkip(), out = 0, rawTotal = 0;
    for (size_t i = 0; i < index_.size(); ++i) {
        const int64_t n = std::max<int64_t>(0, raw[i]);
        rawTotal += n;
        int64_t padding = 0;
        if (trims[i].side) {
            skip = trims[i].skip;
            padding = trims[i].padding;
        }
        PacketEntry& e = index_[i];
        e.outStart = out;
        e.skipFront = 0;
        e.keep = 0;
        if (trims[i].discard) {
            skip = std::max<int64_t>(0, skip - n);
            continue;
        }
        if (n <= skip) {
            skip -= n;
            continue;
        }
        int64_t keep = n - skip;
        e.skipFront = int32_t(skip);
        skip = 0;
        if (padding > 0 && padding <= keep) keep -= padding;
        e.keep = int32_t(keep);
        out += keep;
    }
    total_ = out;
    if (index_.capacity() > index_.size() + index_.size() / 4) index_.shrink_to_fit();
    if (rawTotal > 0)
        bitRateKbps_ = int(std::nearbyint(double(bytes) * 8.0 * sampleRate_ / double(rawTotal) / 1000.0));
    for (const PacketEntry& e : index_)
        if (e.pos < 0 && route_ == Route::Byte) route_ = Route::Time;
    return true;
}

int64_t SongDecoder::DecoderStartSkip() {
    // What the decoder drops on its own at the start (the pre-skip in an Opus header, the first
    // frame of WMA): it reports it on the first frame, and packet side data overrides it. The
    // quick way to the start is the usual seek; reopening the file is the sure one.
    for (const bool reopen : {false, true}) {
        ResetReadState();
        if (reopen ? !Rewind() : !SeekToPacket(0)) continue;
        int64_t skip = 0;
        bool fromStart = false;
        for (int packets = 0; packets <= kIdentifyWindow;) {
            const int r = avcodec_receive_frame(codec_, frame_);
            if (r == 0) {
                fromStart = frame_->pts >= 0 && frame_->pts <= kIdentifyWindow;
                if (const AVFrameSideData* side = av_frame_get_side_data(frame_, AV_FRAME_DATA_SKIP_SAMPLES))
                    if (side->size >= 4) skip = AV_RL32(side->data);
                av_frame_unref(frame_);
                break;
            }
            if (r != AVERROR(EAGAIN) || !ReadPacket()) break;
            avcodec_send_packet(codec_, pkt_);
            av_packet_unref(pkt_);
            ++packets;
        }
        ResetReadState();
        if (fromStart) return skip;
    }
    return 0;
}

bool SongDecoder::CountByDecoding(std::vector<int64_t>& raw) {
    // Some demuxers do not know packet durations: decode once and count what comes out.
    std::fill(raw.begin(), raw.end(), 0);
    if (!Rewind()) return false;
    const size_t count = raw.size();
    bool flushed = false;
    int64_t last = -1;
    for (;;) {
        const int r = avcodec_receive_frame(codec_, frame_);
        if (r == 0) {
            // What a decoder gives back when flushed carries no packet's label: it ends the last.
            if (frame_->pts == AV_NOPTS_VALUE) frame_->pts = last;
            last = frame_->pts;
            if (frame_->pts >= 0 && size_t(frame_->pts) < count)
                raw[size_t(frame_->pts)] += ToOutputSamples(frame_->nb_samples, frame_->sample_rate);
            av_frame_unref(frame_);
            continue;
        }
        if (r == AVERROR_EOF) break;
        if (abort_ && abort_->load()) return false;
        if (r != AVERROR(EAGAIN)) continue;
        if (!flushed && ReadPacket() && size_t(nextLabel_) <= count) {
            avcodec_send_packet(codec_, pkt_);
            av_packet_unref(pkt_);
        } else if (!flushed) {
            av_packet_unref(pkt_);
            avcodec_send_packet(codec_, nullptr);
            flushed = true;
        } else {
            break;
        }
    }
    return true;
}

void SongDecoder::ResetReadState() {
    if (codec_ && !ResetCodec()) readFailed_ = true;
    // A resampler's history belongs to where reading was; it is rebuilt at the next frame.
    swrInputValid_ = false;
    carry_.clear();
    pending_.clear();
    pendingPos_ = 0;
    pendingStart_ = 0;
    silence_ = 0;
    demuxEnded_ = false;
    drained_ = false;
    lastLabel_ = -1;
    lastLabelEnd_ = 0;
    labelKnown_ = true;
    nextLabel_ = 0;
    continuous_ = false;
}

bool SongDecoder::Rewind() {
    // The slow but always exact way back: reopen the container and decode from the start.
    ResetReadState();
    if (next_ > 0) ++slowSeeks_;
    if (!OpenContainer()) {
        readFailed_ = true;
        demuxEnded_ = drained_ = true;
        return false;
    }
    nextLabel_ = 0;
    labelKnown_ = true;
    continuous_ = true;
    return true;
}

int64_t SongDecoder::FindPacket(int64_t sample) const {
    // Last packet starting at or before the sample.
    auto it = std::upper_bound(index_.begin(), index_.end(), sample,
                               [](int64_t s, const PacketEntry& e) { return s < e.outStart; });
    return it == index_.begin() ? 0 : int64_t(it - index_.begin()) - 1;
}

void SongDecoder::SeekSample(int64_t sample) {
    if (!IsOpen()) return;
    readFailed_ = false;
    const int64_t target = std::clamp<int64_t>(sample, 0, total_);
    if (mode_ == SeekMode::Indexed && wholeHistory_ && continuous_ && target >= next_) {
        // Reading on from here keeps the decoder's history whole: drop what lies before the target.
        SkipForward(target);
        return;
    }
    next_ = target;
    if (mode_ == SeekMode::Indexed) {
        if (!SeekIndexed(next_)) Rewind();
        return;
    }
    ResetReadState();
    const AVStream* st = fmt_->streams[stream_];
    const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    const int64_t ts =
        start + av_rescale_q_rnd(next_, AVRational{1, sampleRate_}, st->time_base, AV_ROUND_DOWN);
    if (route_ == Route::Rewind || av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0) Rewind();
}

bool SongDecoder::SeekIndexed(int64_t target) {
    ResetReadState();
    if (index_.empty()) return false;
    const int64_t p = FindPacket(target);
    int64_t s = wholeHistory_ ? 0 : std::max<int64_t>(0, p - kPrerollPackets);
    // Packets sharing a position (several in one page) are only reachable from the first.
    while (s > 0 && index_[s - 1].pos == index_[s].pos)
        --s;
    if (!SeekToPacket(s)) return false;
    continuous_ = s == 0;
    return true;
}

void SongDecoder::SkipForward(int64_t target) {
    int64_t skip = target - next_;
    const int64_t quiet = std::min(silence_, skip);
    silence_ -= quiet;
    skip -= quiet;
    const int64_t pending = std::min<int64_t>(int64_t(pending_.size() - pendingPos_) / outChannels_, skip);
    pendingPos_ += size_t(pending * outChannels_);
    // The rest is dropped frame by frame as it is decoded (nothing before next_ is delivered).
    next_ = target;
}

bool SongDecoder::SeekToPacket(int64_t s) {
    const PacketEntry& e = index_[size_t(s)];
    for (;;) {
        if (route_ == Route::Time && e.ts == AV_NOPTS_VALUE) route_ = Route::Rewind;
        if (route_ == Route::Rewind) return false;
        const int r = route_ == Route::Byte ? av_seek_frame(fmt_, stream_, e.pos, AVSEEK_FLAG_BYTE)
                                            : avformat_seek_file(fmt_, stream_, INT64_MIN, e.ts, e.ts, 0);
        if (r >= 0) break;
        NextRoute();
    }
    labelKnown_ = false;
    seekFirstPacket_ = s;
    return true;
}

void SongDecoder::NextRoute() {
    route_ = route_ == Route::Byte ? Route::Time : Route::Rewind;
}

bool SongDecoder::Identify(int64_t near, int64_t& label) const {
    const int64_t count = int64_t(index_.size());
    for (int64_t k = std::max<int64_t>(0, near - kIdentifyWindow);
         k < std::min(count, near + kIdentifyWindow); ++k)
        if (index_[size_t(k)].pos == pkt_->pos && index_[size_t(k)].size == pkt_->size) {
            label = k;
            return true;
        }
    return false;
}

int64_t SongDecoder::ToOutputSamples(int64_t samples, int rate) const {
    return rate == sampleRate_ || rate <= 0 ? samples
                                            : av_rescale_rnd(samples, sampleRate_, rate, AV_ROUND_NEAR_INF);
}

bool SongDecoder::ReadPacket() {
    for (;;) {
        const int r = av_read_frame(fmt_, pkt_);
        if (r < 0 && mode_ == SeekMode::Indexed && !labelKnown_ && !(abort_ && abort_->load())) {
            // A seek that leaves the demuxer with nothing to read did not land either.
            NextRoute();
            if (!SeekIndexed(next_) && !Rewind()) return false;
            continue;
        }
        if (r < 0) {
            if (r != AVERROR_EOF) readFailed_ = true;
            return false;
        }
        if (pkt_->stream_index != stream_) {
            av_packet_unref(pkt_);
            continue;
        }
        if (mode_ == SeekMode::Native) return true;
        NeutraliseTrimming(pkt_);
        const int64_t count = int64_t(index_.size());
        int64_t label = nextLabel_;
        if (!labelKnown_) {
            // The first packet after a seek: find it in the index near where the seek aimed.
            if (!Identify(seekFirstPacket_, label) || label > FindPacket(next_)) {
                // The demuxer did not land where the index says: never trust that route again.
                av_packet_unref(pkt_);
                NextRoute();
                if (!SeekIndexed(next_) && !Rewind()) return false;
                continue;
            }
            labelKnown_ = true;
        } else if (label < count && pkt_->pos >= 0 &&
                   (index_[size_t(label)].pos != pkt_->pos || index_[size_t(label)].size != pkt_->size)) {
            // Resynchronise on the position if the demuxer skipped or split something.
            Identify(label, label);
        }
        pkt_->pts = pkt_->dts = label;
        nextLabel_ = label + 1;
        return true;
    }
}

bool SongDecoder::DecodeMore() {
    int errors = 0;
    bool flushSent = demuxEnded_;
    while (!drained_) {
        if (abort_ && abort_->load()) return false;
        const int r = avcodec_receive_frame(codec_, frame_);
        if (r == 0) {
            const bool taken = TakeFrame();
            av_frame_unref(frame_);
            if (taken) return true;
            continue;
        }
        if (r == AVERROR_EOF) {
            drained_ = true;
            break;
        }
        if (r != AVERROR(EAGAIN)) {
            // A damaged packet: drop it and go on, as a player should.
            if (++errors > kMaxDecodeErrors) drained_ = true;
            continue;
        }
        if (demuxEnded_) {
            if (flushSent) {
                drained_ = true;
                break;
            }
            avcodec_send_packet(codec_, nullptr);
            flushSent = true;
            continue;
        }
        if (!ReadPacket()) {
            demuxEnded_ = true;
            continue;
        }
        const int sent = avcodec_send_packet(codec_, pkt_);
        av_packet_unref(pkt_);
        if (sent < 0 && sent != AVERROR(EAGAIN) && ++errors > kMaxDecodeErrors) drained_ = true;
    }
    return false;
}

bool SongDecoder::TakeFrame() {
    // Counted in output samples: a frame at another rate than the song's first is resampled.
    const int64_t m = ToOutputSamples(frame_->nb_samples, frame_->sample_rate);
    if (m <= 0) return false;
    int64_t first = 0, count = m, at = 0;
    if (mode_ == SeekMode::Indexed) {
        // A frame from flushing the decoder (no label) continues the last packet, as counted.
        const int64_t label = frame_->pts == AV_NOPTS_VALUE ? lastLabel_ : frame_->pts;
        if (label < 0 || label >= int64_t(index_.size())) return false;
        const int64_t within = label == lastLabel_ ? lastLabelEnd_ : 0;
        lastLabel_ = label;
        lastLabelEnd_ = within + m;
        const PacketEntry& e = index_[size_t(label)];
        const int64_t lo = std::max<int64_t>(within, e.skipFront);
        const int64_t hi = std::min<int64_t>(within + m, int64_t(e.skipFront) + e.keep);
        if (hi <= lo) return false;
        first = lo - within;
        count = hi - lo;
        at = e.outStart + (lo - e.skipFront);
    } else {
        const AVStream* st = fmt_->streams[stream_];
        if (frame_->pts == AV_NOPTS_VALUE) return false;
        const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        at = av_rescale_q(frame_->pts - start, st->time_base, AVRational{1, sampleRate_});
    }
    // Nothing before the read position (pre-roll) and nothing beyond the song's length.
    if (at < next_) {
        const int64_t drop = std::min(count, next_ - at);
        first += drop;
        count -= drop;
        at += drop;
    }
    count = std::min(count, total_ - at);
    if (count <= 0) return false;
    // A gap (a packet that would not decode) is filled with silence so positions stay exact.
    silence_ = at - next_;
    if (!ConvertFrame(first, count)) return false;
    ++framesTaken_;
    return true;
}

bool SongDecoder::ConvertFrame(int64_t first, int64_t count) {
    const AVFrame* f = frame_;
    const int inChannels = f->ch_layout.nb_channels;
    const auto fmt = AVSampleFormat(f->format);
    const bool resampling = f->sample_rate != sampleRate_;
    pendingPos_ = 0;
    pending_.resize(size_t(count * outChannels_));
    if (!resampling) carry_.clear();
    if (fmt == AV_SAMPLE_FMT_S16 && inChannels == outChannels_ && !resampling) {
        std::memcpy(pending_.data(), f->data[0] + first * 2 * inChannels, size_t(count) * 2 * inChannels);
        return true;
    }
    if (inChannels <= 0 || inChannels > 64) {
        pending_.clear();
        return false;
    }
    // Streams may change layout midway (chained Ogg, broadcast captures): convert what comes.
    if (swrInputValid_ &&
        (swrFormat_ != f->format || swrRate_ != f->sample_rate || swrChannels_ != inChannels))
        swrInputValid_ = false;
    if (!swrInputValid_ || !swr_) {
        AVChannelLayout in{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, inChannels);
        else
            av_channel_layout_copy(&in, &f->ch_layout);
        AVChannelLayout out{};
        av_channel_layout_default(&out, outChannels_);
        swr_free(&swr_);
        const int r = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, sampleRate_, &in, fmt,
                                          f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r < 0 || swr_init(swr_) < 0) {
            swr_free(&swr_);
            pending_.clear();
            return false;
        }
        swrInputValid_ = true;
        swrFormat_ = f->format;
        swrRate_ = f->sample_rate;
        swrChannels_ = inChannels;
    }
    const int bytesPerSample = av_get_bytes_per_sample(fmt);
    const bool planar = av_sample_fmt_is_planar(fmt);
    const uint8_t* inPlanes[64];
    const int planes = planar ? std::min(inChannels, 64) : 1;
    if (resampling) return ResampleFrame(first, count, planes);
    for (int c = 0; c < planes; ++c)
        inPlanes[c] = f->extended_data[c] + first * bytesPerSample * (planar ? 1 : inChannels);
    const int capacity = swr_get_out_samples(swr_, int(count));
    pending_.resize(size_t(std::max<int64_t>(capacity, count) * outChannels_));
    uint8_t* outPlane = reinterpret_cast<uint8_t*>(pending_.data());
    const int made = swr_convert(swr_, &outPlane, std::max(capacity, int(count)), inPlanes, int(count));
    if (made < 0) {
        pending_.clear();
        return false;
    }
    pending_.resize(size_t(made) * outChannels_);
    return true;
}

bool SongDecoder::ResampleFrame(int64_t first, int64_t count, int planes) {
    // The resampler lags by its filter length, so its output does not line up with frames: it is
    // collected in carry_, each frame accounts for exactly its share of output samples (the index
    // counted them so), and the lag shows once, as a few samples of silence at the change.
    const AVFrame* f = frame_;
    const int64_t share = ToOutputSamples(f->nb_samples, f->sample_rate);
    const uint8_t* inPlanes[64];
    for (int c = 0; c < planes; ++c)
        inPlanes[c] = f->extended_data[c];
    const int capacity = swr_get_out_samples(swr_, f->nb_samples);
    const size_t had = carry_.size();
    carry_.resize(had + size_t(std::max(capacity, 0)) * outChannels_);
    uint8_t* outPlane = reinterpret_cast<uint8_t*>(carry_.data() + had);
    const int made = capacity > 0 ? swr_convert(swr_, &outPlane, capacity, inPlanes, f->nb_samples) : 0;
    if (made < 0) {
        carry_.clear();
        pending_.clear();
        return false;
    }
    carry_.resize(had + size_t(made) * outChannels_);
    const size_t shareValues = size_t(share) * outChannels_;
    if (carry_.size() < shareValues) carry_.insert(carry_.begin(), shareValues - carry_.size(), 0);
    pending_.assign(carry_.begin() + first * outChannels_, carry_.begin() + (first + count) * outChannels_);
    carry_.erase(carry_.begin(), carry_.begin() + long(shareValues));
    return true;
}

int64_t SongDecoder::Read(int16_t* out, int64_t maxFrames) {
    if (!IsOpen() || maxFrames <= 0) return 0;
    int64_t done = 0;
    while (done < maxFrames && next_ < total_) {
        const int64_t want = std::min(maxFrames - done, total_ - next_);
        if (silence_ > 0) {
            const int64_t n = std::min(silence_, want);
            std::memset(out + done * outChannels_, 0, size_t(n * outChannels_) * sizeof(int16_t));
            silence_ -= n;
            done += n;
            next_ += n;
            continue;
        }
        const int64_t available = int64_t(pending_.size() - pendingPos_) / outChannels_;
        if (available > 0) {
            const int64_t n = std::min(available, want);
            std::memcpy(out + done * outChannels_, pending_.data() + pendingPos_,
                        size_t(n * outChannels_) * sizeof(int16_t));
            pendingPos_ += size_t(n * outChannels_);
            done += n;
            next_ += n;
            continue;
        }
        if (!DecodeMore()) {
            // A last packet that would not decode: its samples are owed as silence, so that
            // the song still has exactly its length. An I/O error ends the song where it is.
            if (drained_ && !readFailed_ && !(abort_ && abort_->load())) silence_ = total_ - next_;
            if (silence_ <= 0) break;
        }
    }
    return done;
}

} // namespace zez
