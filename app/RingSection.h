#pragma once
// The marked section and the ring settings of the main window, without widgets: times in
// milliseconds, thumbs on a 0..kThumbMax track, rates in kbit/s. The window shows what this holds
// and forwards what the user does; every rule about the section lives here.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

enum class TCutPoint { Start, End };
enum class TTimeField { Minute, Second };

// Thumb moves the window makes without track bar events after an operation: the end, then the start.
struct TThumbMoves {
    std::optional<int> End;
    std::optional<int> Start;
};

// What the length and size line shows after an operation.
struct TRingInfo {
    enum class TKind {
        Unchanged, // no song, or nothing to show: the line stays as it is
        Void,      // "未截取": save, send and listen disabled
        Length,    // "时长 …，大小" with the size; save, send and listen enabled when Usable
    };
    TKind Kind = TKind::Unchanged;
    QString LengthText;
    int32_t SizeKB = 0;
    bool Usable = false;
};

// What an operation changed beyond the boxes (which the window always shows as they are here).
struct TSectionChange {
    TThumbMoves Thumbs;
    TRingInfo Info;
    bool SectionMoved = false; // a point moved: a ring rendered before is no longer this section
};

// One minute or second box: its value and limits (equal limits leave it unlimited).
struct TTimeBox {
    int Value = 0;
    int MinValue = 0;
    int MaxValue = 0;
    void SetQuietly(int value);
};

// The facts of the loaded song the section is measured against.
struct TSongFacts {
    bool Loaded = false;
    double Duration = 0; // seconds
    int Channels = 0;
    int SampleRate = 0;
};

class TRingSection {
public:
    static constexpr int kThumbMax = 1000;
    static constexpr int kFormatMp3Index = 0;
    static constexpr int kFormatWaveIndex = 1;
    static constexpr int kFormatM4rIndex = 2; // AAC for the iPhone: shorter than 30 s
    static constexpr int kFormatOggIndex = 3;
    // The bit rate the AAC and Vorbis rings are made at (nominal: what the upload describes them
    // with); their size estimate bounds what the encoders really write.
    static constexpr int kCompressedRingKbps = 128;
    static constexpr int kMonoIndex = 0;
    static constexpr int32_t kMsPerMinute = 60000;

    TRingSection();

    // --- the song ---
    void SetSong(const TSongFacts& song) { song_ = song; }
    const TSongFacts& Song() const { return song_; }
    // A newly opened song: limits, the whole song marked, the default quality for its bit rate.
    TSectionChange SongOpened(int sourceBitrate);
    // The format and quality choices back at their defaults (the window's drop-downs were reset).
    void ResetChoices();
    // The section forgotten (a new song is on its way); the boxes keep what they show.
    void Forget();

    int ThumbOfMs(int64_t ms) const;
    int32_t MsOfThumb(int thumb) const;

    // --- marking ---
    // The set-start and set-end buttons, at the player's position.
    TSectionChange SetStartAt(double positionSeconds);
    TSectionChange SetEndAt(double positionSeconds);
    // Both points at once (a suggested section), kept within the song and in order.
    TSectionChange MarkSection(int32_t startMs, int32_t endMs);
    // A cut thumb is being dragged.
    TSectionChange ThumbsDragged(int startThumb, int endThumb);
    // What the point's two boxes show now (the window's spin edits are where the user types).
    void SetBoxes(TCutPoint point, int minutes, int seconds);
    // Whether a box may take value. A value beyond the song puts the point at the song's end
    // instead; change then says what that did.
    bool AllowBoxChange(TCutPoint point, TTimeField field, int value, TSectionChange& change);
    // A box of the point took a new value (SetBoxes has told it).
    TSectionChange BoxChanged(TCutPoint point, TTimeField field);
    // Seconds typed into the point's second box, a minute or more among them: whole minutes are
    // carried into the minute box. Beyond the song the point goes to the song's end.
    TSectionChange SecondsTyped(TCutPoint point, int ms);

    // Where a point set at ms moves to: the nearest note onset, or none to leave it there. Empty
    // (the default): every point stays exactly where it is set.
    using TSnap = std::function<std::optional<int32_t>(int32_t ms)>;
    void SetSnap(TSnap snap) { snap_ = std::move(snap); }
    bool Snapping() const { return static_cast<bool>(snap_); }

    int32_t CutStart() const { return cutStart_; }
    int32_t CutEnd() const { return cutEnd_; }
    const TTimeBox& Box(TCutPoint point, TTimeField field) const;

    // --- ring settings (indexes of the window's drop-downs) ---
    TSectionChange SetFormat(int index);
    // Nothing unless the format is MP3.
    TSectionChange SetQuality(int index);
    void SetChannelChoice(int index) { channelChoice_ = index; }
    int Format() const { return format_; }
    int Quality() const { return quality_; }
    int ChannelChoice() const { return channelChoice_; }
    int32_t RingBitrate() const { return ringBitrate_; }
    int32_t SourceBitrate() const { return sourceBitrate_; }

    // --- the length and size line ---
    TRingInfo UpdateRingInfo();
    TRingInfo LengthInfo() const;
    int32_t EstimateRingSizeKB() const;
    // The section as it is rendered: an unset point stands for the song's start or end.
    int32_t RenderStart() const;
    int32_t RenderEnd() const;
    // An M4R section of 30 s or more: an iPhone would not offer it as a ring.
    bool OverIPhoneLimit() const;

private:
    TTimeBox& BoxRef(TCutPoint point, TTimeField field);
    void SetTimeBoxes(TCutPoint point, int32_t ms);
    TSectionChange MinuteChanged(TCutPoint point);
    TThumbMoves SyncThumbs() const;
    void SetQualityRate();
    int32_t Snapped(int32_t ms) const;
    int32_t SnappedOnward(int32_t from, int32_t to) const;

    TSongFacts song_;
    int32_t cutStart_ = 0;
    int32_t cutEnd_ = 0;
    TTimeBox boxes_[2][2]; // [point][field]
    int format_ = kFormatMp3Index;
    int quality_ = 0;
    int channelChoice_ = 1;
    int32_t ringBitrate_ = 0;
    int32_t sourceBitrate_ = 0;
    TSnap snap_;
};

// A time typed into a box: whole minutes, or seconds with up to three decimals (a point, no other
// separator) as milliseconds. False for anything else.
bool ParseTimeBoxText(TTimeField field, const QString& text, int& value);

// Text of a length in seconds: "mm:ss", "mmm:ss" from 100 minutes on, empty when negative.
QString FormatDuration(int seconds);
