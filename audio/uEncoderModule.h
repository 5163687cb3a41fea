#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "audio/uDSPFunc.h"

class QFile;
class TDecoderEx;
class TLoudnessStage;

// Raised by an encoder step that cannot write its output (disk full, device gone); the ring
// maker's worker turns it into its failure event. The message is the reason in a few words.
class EEncoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One output format: takes a section of PCM from a decoder, shapes it chunk by chunk and writes
// one file. The ring maker holds one module at a time and drives it from its worker thread.
class TEncoderModule {
public:
    TEncoderModule();
    virtual ~TEncoderModule();
    TEncoderModule(const TEncoderModule&) = delete;
    TEncoderModule& operator=(const TEncoderModule&) = delete;

    // Prepares the output file for a section of totalBytes of the decoder's PCM; true when ready.
    virtual bool Open(TDecoderEx* decoder, const QString& fileName, int64_t totalBytes, int fadeInMs,
                      int fadeOutMs, int volume, int channels) = 0;
    // Finishes and closes the file; nothing without an open file. Raises EEncoderError when the
    // file cannot be completed (the file is closed all the same).
    virtual void Close() = 0;
    // One step; true while there is more to do. bytes = PCM bytes consumed by this step.
    virtual bool Encode(bool terminated, int& bytes) = 0;
    virtual QString GetDescription() const = 0;
    // After Open: the section loops seamlessly into preroll (the PCM before its start) instead of
    // being faded (TShapingState::StartLoop).
    void StartLoop(std::vector<uint8_t> preroll) { Shaping.StartLoop(std::move(preroll)); }
    // A looping ring's lead-in: shaped PCM of what precedes its first frame when it repeats. A lossy
    // encoder that can mark samples for its decoders to skip encodes these first and marks them, so
    // the ring's start is coded as it follows its own end (not as sound out of silence, which a
    // codec smears); others ignore it. Set before the first Encode.
    std::vector<uint8_t> LoopLeadIn;
    // After Open: how many frames of the song the lead-in should hold: whole frames of the coder,
    // more than one (two AAC frames by default).
    virtual int LoopLeadFrames() const { return 2048; }
    // The quality as a bit-rate code; only formats with a bit rate take it.
    virtual void SetBitRateCode(uint8_t code) {}
    // What the encoder itself does to the level (dB) and the band (the highest frequency it keeps,
    // 0: all) of what it is given, once opened. Even loudness aims so that the ring lands on target.
    virtual double LevelChangeDb() const { return 0; }
    virtual double LowpassHz() const { return 0; }

    TDecoderEx* Decoder = nullptr; // the source, not owned: set by Open, cleared by Close
    bool Available = false;
    QString Name;
    uint8_t FormatId = 0;

    // Where the PCM comes from while a job runs; when empty, the decoder's Read. The ring maker
    // puts its read-ahead here.
    TPcmReader Reader;

    // The ring's name, for formats that carry tags; set before Open. Empty: no tags.
    QString TagTitle;
    QString TagArtist;
    // Even loudness: when set, every shaped chunk goes through this gain stage before it is encoded.
    std::shared_ptr<TLoudnessStage> Limiter;

protected:
    // Runs one shaping step over buffer, reading from Reader or the decoder.
    TShapingStepResult ShapeStep(uint8_t* buffer, int bufferSize);

    bool CreateOutput(const QString& fileName);
    bool OutputOpen() const;
    qint64 OutputSize() const;
    // Appends count bytes; raises EEncoderError when they cannot all be written.
    void WriteOutput(const void* data, qint64 count);
    void SeekOutput(qint64 position);
    // Closes the file; raises EEncoderError when closing loses data.
    void CloseOutput();
    // Closes and deletes a file that could not be made ready.
    void DiscardOutput();
    QString OutputName() const { return outputName_; }

    TShapingState Shaping;
    // A looping ring's lead-out: its first frames as shaped (as many as LoopLeadIn holds), which is
    // what follows its end when it repeats. ShapeStep fills it; the encoder that marked the lead-in
    // encodes these after the section and marks them too, so the ring's end is coded as running on
    // into its start rather than into the encoder's padding. Cleared when a subclass opens.
    std::vector<uint8_t> LoopLeadOut;

private:
    std::unique_ptr<QFile> output_;
    QString outputName_;
};

// The format codes shared by the encoder modules and the ring maker.
inline constexpr uint8_t kFormatWave = 0;
inline constexpr uint8_t kFormatMp3 = 1;
inline constexpr uint8_t kFormatM4r = 2; // AAC in MP4, for the iPhone
inline constexpr uint8_t kFormatOgg = 3; // Vorbis in Ogg
