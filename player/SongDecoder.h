#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace zez {

class MidiRendering;

// One song decoded to 16-bit interleaved PCM at its own sample rate (more than two channels are
// mixed down to stereo). Positions are output sample frames from the start of the song.
//
// The length is exact: it is the number of samples a straight decode from the start delivers,
// encoder delay and padding trimmed as the demuxer marks them. For formats whose container gives
// exact positions (FLAC, PCM in WAV/AIFF/W64) the header's length and the container's own seek
// are used. For every other format Open reads every packet once (no decoding) and keeps an index
// of packet positions and the samples each packet contributes; a seek then starts a few packets
// before the target, decodes and drops the pre-roll, and places samples by that index, so seeking
// is sample-exact, undamaged by missing decoder history, and costs the same anywhere in the song.
// Decoders whose output depends on all they decoded before (AC3's dither) are decoded from the
// first packet for a seek backwards, and read on for a seek forwards.
class SongDecoder {
public:
    // abort, when given, is polled during blocking I/O; setting it makes Open/Read give up quickly.
    explicit SongDecoder(const std::atomic<bool>* abort = nullptr);
    ~SongDecoder();
    SongDecoder(const SongDecoder&) = delete;
    SongDecoder& operator=(const SongDecoder&) = delete;

    // Opens a regular file for reading only: a song, the first playable entry of an M3U/M3U8
    // playlist, the audio file of a CUE sheet, or a MIDI song rendered to PCM. False for anything
    // without a decodable audio stream.
    bool Open(const std::string& utf8Path);
    void Close();
    bool IsOpen() const { return fmt_ != nullptr; }
    // The audio file being decoded (the entry a playlist led to; for MIDI, its rendering).
    const std::string& Path() const { return path_; }
    // The song the user's file led to: a playlist's entry, a sheet's audio file, the MIDI file.
    const std::string& SongPath() const { return songPath_; }

    int Channels() const { return outChannels_; }
    int SampleRate() const { return sampleRate_; }
    // kbit/s, or -1 when unknown.
    int BitRateKbps() const { return bitRateKbps_; }
    int64_t TotalSamples() const { return total_; }
    double Duration() const { return sampleRate_ > 0 ? double(total_) / sampleRate_ : 0.0; }

    // The next Read starts at sample min(max(sample, 0), TotalSamples()).
    void SeekSample(int64_t sample);
    // Up to maxFrames sample frames into out; 0 at the end of the song.
    int64_t Read(int16_t* out, int64_t maxFrames);
    // Output sample of the next Read.
    int64_t Position() const { return next_; }
    // True once reading stopped early on an I/O error (not at a clean end of the file).
    bool ReadFailed() const { return readFailed_; }
    // How often a seek had to decode from the start because the fast route was not exact (tests).
    int64_t SlowSeeks() const { return slowSeeks_; }

private:
    struct PacketEntry {
        int64_t pos;       // byte position reported by the demuxer
        int64_t ts;        // demuxer timestamp (stream time base), for formats seeking by time
        int64_t outStart;  // output sample of the packet's first kept sample
        int32_t size;      // bytes: with pos, identifies the packet after a seek
        int32_t skipFront; // decoded samples dropped at the packet's start
        int32_t keep;      // decoded samples kept
    };
    enum class SeekMode { Native, Indexed };
    // How the demuxer is moved to an indexed packet. Byte seeks suit demuxers that resynchronise
    // on their own; demuxers keeping their own frame table (TTA, WavPack) only follow a seek by
    // time. A route that lands on a packet other than the one asked for is never used again.
    enum class Route { Byte, Time, Rewind };

    bool OpenMidi(const std::string& utf8Path);
    bool OpenMedia(const std::string& utf8Path);
    bool OpenContainer();
    bool OpenCodec();
    bool ResetCodec();
    bool BuildIndex();
    int64_t DecoderStartSkip();
    bool CountByDecoding(std::vector<int64_t>& rawSamples);
    void ResetReadState();
    bool SeekIndexed(int64_t target);
    void SkipForward(int64_t target);
    bool SeekToPacket(int64_t first);
    bool Rewind();
    bool ReadPacket();
    bool DecodeMore();
    bool TakeFrame();
    bool ConvertFrame(int64_t first, int64_t count);
    bool ResampleFrame(int64_t first, int64_t count, int planes);
    int64_t FindPacket(int64_t sample) const;
    bool Identify(int64_t near, int64_t& label) const;
    void NextRoute();
    int64_t ToOutputSamples(int64_t samples, int rate) const;

    const std::atomic<bool>* abort_;
    std::string path_;
    std::string songPath_;
    std::shared_ptr<const MidiRendering> rendering_; // a MIDI song's, let go at Close
    AVFormatContext* fmt_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVPacket* pkt_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    SeekMode mode_ = SeekMode::Native;
    Route route_ = Route::Byte;
    bool wholeHistory_ = false; // a seek decodes from the first packet (see NeedsWholeHistory)
    int64_t slowSeeks_ = 0;
    int64_t framesTaken_ = 0; // decoded frames delivered since Open's probe began

    int outChannels_ = 0;
    int sampleRate_ = 0;
    int bitRateKbps_ = -1;
    int64_t total_ = 0;
    std::vector<PacketEntry> index_;

    // Reading state.
    int64_t next_ = 0;        // output sample the next Read delivers
    int64_t nextLabel_ = 0;   // index of the next packet read (Indexed)
    bool labelKnown_ = true;  // false right after a seek until the first packet is identified
    bool continuous_ = false; // everything from the first packet on went through the decoder
    int64_t seekFirstPacket_ = 0;
    int64_t lastLabel_ = -1; // packet of the previous frame, and where that frame ended in it
    int64_t lastLabelEnd_ = 0;
    bool demuxEnded_ = false;
    bool drained_ = false;
    bool readFailed_ = false;
    bool swrInputValid_ = false;
    int swrFormat_ = -1, swrRate_ = 0, swrChannels_ = 0; // what swr_ converts from
    std::vector<int16_t> carry_;   // resampled samples beyond what the current frame accounts for
    std::vector<int16_t> pending_; // converted samples not yet read
    size_t pendingPos_ = 0;        // in int16 units
    int64_t pendingStart_ = 0;     // output sample of pending_[pendingPos_]
    int64_t silence_ = 0;          // frames of silence owed before pending_ (a gap in the decoded data)
};

} // namespace zez
