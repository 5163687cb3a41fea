/*
 * Encodes the section to Ogg Vorbis with libvorbis. Open builds the encoder state in a TVorbis,
 * writes the three header packets, and only then starts the feed. Each shaped block that reaches
 * EncodeBlock is split into libvorbis's per-channel planes, and Drain writes whatever pages are
 * complete. Close finishes the feed first, then ends the stream, flushes the last page and closes
 * the output. It rethrows the feed's failure ahead of any encoder or output error.
 */
#include "audio/uOGGEncoder.h"

#include <QRandomGenerator>
#include <vorbis/vorbisenc.h>

#include "audio/uDecoderEx.h"

// Holds the libvorbis and libogg state. dspReady marks that the analysis, block and stream states
// were set up, so the destructor clears those only then; it always clears comment and info.
struct TOGGEncoder::TVorbis {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    bool dspReady = false;

    TVorbis() {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~TVorbis() {
        if (dspReady) {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
};

TOGGEncoder::TOGGEncoder() {
    Available = true;
    FormatId = kFormatOgg;
    Name = QStringLiteral("Ogg Vorbis (%1)").arg(QString::fromLatin1(vorbis_version_string()));
}

TOGGEncoder::~TOGGEncoder() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the ring maker closes explicitly and sees the error there.
    }
}

bool TOGGEncoder::Open(TDecoderEx* decoder, const QString& fileName, int64_t totalBytes, int fadeInMs,
                       int fadeOutMs, int volume, int channels) {
    if (!decoder) return false;
    Close();
    const TStreamFormat format = decoder->Format;
    if (!AcceptFormat(format, channels)) return false;

    auto v = std::make_unique<TVorbis>();
    // If libvorbis refuses the channels, rate or quality, returning here frees v. Since dspReady
    // is still false, only info and comment are cleared.
    if (vorbis_encode_init_vbr(&v->info, OutChannels, format.SampleRate, Quality) != 0) return false;
    const QByteArray title = TagTitle.toUtf8(), artist = TagArtist.toUtf8();
    if (!title.isEmpty()) vorbis_comment_add_tag(&v->comment, "TITLE", title.constData());
    if (!artist.isEmpty()) vorbis_comment_add_tag(&v->comment, "ARTIST", artist.constData());
    if (vorbis_analysis_init(&v->dsp, &v->info) != 0) return false;
    vorbis_block_init(&v->dsp, &v->block);
    // The stream's serial number is random; the mask keeps it non-negative as an int.
    ogg_stream_init(&v->stream, static_cast<int>(QRandomGenerator::global()->generate() & 0x7FFFFFFF));
    v->dspReady = true;
    if (!CreateOutput(fileName)) return false;
    // vorbis_ is set only once the output exists. Close at the top left it empty, so any earlier
    // return leaves no encoder state behind.
    vorbis_ = std::move(v);
    try {
        ogg_packet header, comments, codebooks;
        vorbis_analysis_headerout(&vorbis_->dsp, &vorbis_->comment, &header, &comments, &codebooks);
        ogg_stream_packetin(&vorbis_->stream, &header);
        ogg_stream_packetin(&vorbis_->stream, &comments);
        ogg_stream_packetin(&vorbis_->stream, &codebooks);
        // The headers end on a page of their own, as the format asks.
        ogg_page page;
        while (ogg_stream_flush(&vorbis_->stream, &page) != 0) {
            WriteOutput(page.header, page.header_len);
            WriteOutput(page.body, page.body_len);
        }
    } catch (const EEncoderError&) {
        vorbis_.reset();
        DiscardOutput();
        return false;
    }
    StartFeed(decoder, totalBytes, fadeInMs, fadeOutMs, volume);
    return true;
}

void TOGGEncoder::Drain(bool flush) {
    ogg_packet packet;
    ogg_page page;
    // blockout yields each block libvorbis has enough samples for. Bitrate management may hold
    // packets back, so flushpacket is drained per block. pageout only returns full pages; the rest
    // waits for a later call or for flush.
    while (vorbis_analysis_blockout(&vorbis_->dsp, &vorbis_->block) == 1) {
        vorbis_analysis(&vorbis_->block, nullptr);
        vorbis_bitrate_addblock(&vorbis_->block);
        while (vorbis_bitrate_flushpacket(&vorbis_->dsp, &packet) == 1) {
            ogg_stream_packetin(&vorbis_->stream, &packet);
            while (ogg_stream_pageout(&vorbis_->stream, &page) != 0) {
                WriteOutput(page.header, page.header_len);
                WriteOutput(page.body, page.body_len);
            }
        }
    }
    if (flush)
        while (ogg_stream_flush(&vorbis_->stream, &page) != 0) {
            WriteOutput(page.header, page.header_len);
            WriteOutput(page.body, page.body_len);
        }
}

void TOGGEncoder::EncodeBlock(const float* interleaved, int frames) {
    float** planes = vorbis_analysis_buffer(&vorbis_->dsp, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < OutChannels; ++c)
            planes[c][i] = interleaved[static_cast<size_t>(i) * OutChannels + c];
    vorbis_analysis_wrote(&vorbis_->dsp, frames);
    Drain(false);
}

void TOGGEncoder::Close() {
    // The blocks still queued belong in the file: the encoder finishes them first.
    const std::exception_ptr failure = FinishFeed();
    std::string error;
    try {
        // The end of the stream: the last page carries the exact length of the section.
        if (vorbis_ && !failure) {
            // Writing zero frames marks the end for libvorbis. After a feed failure this is
            // skipped, and the file is only closed.
            vorbis_analysis_wrote(&vorbis_->dsp, 0);
            Drain(true);
        }
    } catch (const EEncoderError& e) {
        error = e.what();
    }
    // The state is released before the output closes. An encoder error is kept over an output
    // error, and the feed's failure goes before both.
    vorbis_.reset();
    try {
        CloseOutput();
    } catch (const EEncoderError& e) {
        if (error.empty()) error = e.what();
    }
    if (failure) std::rethrow_exception(failure);
    if (!error.empty()) throw EEncoderError(error);
}

QString TOGGEncoder::GetDescription() const {
    // Quality is shown with one decimal, for example 0.4f as "0.4".
    return QStringLiteral("Ogg Vorbis, 质量 %1").arg(Quality, 0, 'f', 1);
}
