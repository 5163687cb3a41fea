/*
 * Holds the ring section's start and end in milliseconds and keeps three views of them in step:
 * the minute and millisecond time boxes, the track bar thumbs on a 0..kThumbMax scale, and the
 * length and size estimate in TRingInfo. Thumb drags, typed or stepped boxes, marks from the play
 * position and whole marked sections all update the points. Along the way they may snap the points
 * through snap_ and swap or collapse them when they cross, then rewrite the boxes quietly and
 * return a TSectionChange for the window to show. The format, quality and channel choices change
 * only the bit rate and the size estimate. SongOpened sets the minute limits and the whole-song
 * section for each new song.
 */
#include "app/RingSection.h"

#include "audio/uM4REncoder.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "audio/uMP3Encoder.h"
#include "controls/uQelSpinEdit.h"
#include "platform/Numeric.h"

namespace {

constexpr int32_t kMsPerMinute = TRingSection::kMsPerMinute;

int PointIndex(TCutPoint point) {
    return point == TCutPoint::Start ? 0 : 1;
}

int FieldIndex(TTimeField field) {
    return field == TTimeField::Minute ? 0 : 1;
}

} // namespace

// Only the stored value changes, limited by LimitSpinValue to MinValue..MaxValue; nothing is
// called back.
void TTimeBox::SetQuietly(int value) {
    Value = LimitSpinValue(value, MinValue, MaxValue);
}

QString FormatDuration(int seconds) {
    if (seconds < 0) return QString();
    // Minutes get three digits from 100 on: 65 s gives "01:05", 6005 s gives "100:05". Negative
    // seconds give an empty string.
    return QString::asprintf(seconds / 60 >= 100 ? "%.3d:%.2d" : "%.2d:%.2d", seconds / 60, seconds % 60);
}

TRingSection::TRingSection() {
    // Second boxes hold the milliseconds within the minute, one step below zero to borrow a minute.
    for (TCutPoint p : {TCutPoint::Start, TCutPoint::End}) {
        TTimeBox& seconds = BoxRef(p, TTimeField::Second);
        seconds.MinValue = -100;
        // 60000 lets a full minute through, so that BoxChanged can carry it into the minute box.
        seconds.MaxValue = 60000;
    }
}

TTimeBox& TRingSection::BoxRef(TCutPoint point, TTimeField field) {
    return boxes_[PointIndex(point)][FieldIndex(field)];
}

const TTimeBox& TRingSection::Box(TCutPoint point, TTimeField field) const {
    return boxes_[PointIndex(point)][FieldIndex(field)];
}

int TRingSection::ThumbOfMs(int64_t ms) const {
    // The share of the song's length times kThumbMax, rounded half to even; on a 120 s song, 30000
    // ms lands on a quarter of kThumbMax.
    return static_cast<int>(
        platform::RoundHalfEven(kThumbMax * static_cast<double>(ms) / (song_.Duration * 1000.0)));
}

int32_t TRingSection::MsOfThumb(int thumb) const {
    return static_cast<int32_t>(
        platform::RoundHalfEven(song_.Duration * 1000.0 * thumb / static_cast<double>(kThumbMax)));
}

void TRingSection::SetTimeBoxes(TCutPoint point, int32_t ms) {
    // For example, 125300 ms gives minute box 2 and second box 5300.
    BoxRef(point, TTimeField::Minute).SetQuietly(ms / kMsPerMinute);
    BoxRef(point, TTimeField::Second).SetQuietly(ms % kMsPerMinute);
}

TThumbMoves TRingSection::SyncThumbs() const {
    TThumbMoves moves;
    // Without a duration, no thumb is set and the moves stay as default-constructed.
    if (song_.Duration <= 0) return moves;
    moves.End = ThumbOfMs(cutEnd_);
    moves.Start = ThumbOfMs(cutStart_);
    return moves;
}

TSectionChange TRingSection::SongOpened(int sourceBitrate) {
    // The minute boxes may reach the song's whole minutes: a 245.7 s song allows 0..4.
    const int minutes = static_cast<int>(song_.Duration / 60);
    BoxRef(TCutPoint::Start, TTimeField::Minute).MaxValue = minutes;
    BoxRef(TCutPoint::End, TTimeField::Minute).MaxValue = minutes;
    sourceBitrate_ = sourceBitrate;
    // The ring rate starts as the source rate mapped through the encoder's rate codes, the same as
    // quality choice 0.
    ringBitrate_ = BitRateOfCode(BitrateToCode(sourceBitrate_, kDefaultBitRateCode));
    cutStart_ = 0;
    SetTimeBoxes(TCutPoint::Start, 0);
    cutEnd_ = static_cast<int32_t>(song_.Duration * 1000);
    SetTimeBoxes(TCutPoint::End, cutEnd_);
    return {{}, UpdateRingInfo()};
}

void TRingSection::ResetChoices() {
    format_ = kFormatMp3Index;
    quality_ = 0;
}

void TRingSection::Forget() {
    cutStart_ = 0;
    cutEnd_ = 0;
}

int32_t TRingSection::Snapped(int32_t ms) const {
    if (!snap_) return ms;
    // Without a snapping function, or when it finds no note (nullopt), the time stays as given.
    return snap_(ms).value_or(ms);
}

// A box stepped by its arrows moves the point a tenth of a second: snapping back to the note it
// came from would hold it there for good, so only a note ahead in the direction of the move counts.
int32_t TRingSection::SnappedOnward(int32_t from, int32_t to) const {
    const int32_t at = Snapped(to);
    // Example: from 10000 stepped to 10100 with the nearest note at 10000, the snapped time is not
    // ahead of 10000, so 10100 is kept unsnapped.
    if (to > from && at <= from) return to;
    if (to < from && at >= from) return to;
    return at;
}

TSectionChange TRingSection::SetStartAt(double positionSeconds) {
    TSectionChange change;
    // The played position in seconds is rounded half to even to milliseconds, then snapped.
    cutStart_ = Snapped(static_cast<int32_t>(platform::RoundHalfEven(positionSeconds * 1000)));
    SetTimeBoxes(TCutPoint::Start, cutStart_);
    if (song_.Duration > 0) {
        const int thumb = ThumbOfMs(cutStart_);
        // An end of 0, as after Forget, counts as not set yet, and the start never collapses onto
        // it.
        if (cutEnd_ < cutStart_ && cutEnd_ != 0) {
            // A start after the end collapses the section onto the new point.
            change.Thumbs.End = thumb;
            change.Thumbs.Start = thumb;
            cutEnd_ = cutStart_;
            SetTimeBoxes(TCutPoint::End, cutEnd_);
        } else {
            change.Thumbs.Start = thumb;
        }
    }
    change.Info = UpdateRingInfo();
    return change;
}

TSectionChange TRingSection::SetEndAt(double positionSeconds) {
    TSectionChange change;
    cutEnd_ = Snapped(static_cast<int32_t>(platform::RoundHalfEven(positionSeconds * 1000)));
    SetTimeBoxes(TCutPoint::End, cutEnd_);
    // Thumbs are moved only when the song has a duration; the boxes are set either way.
    if (song_.Duration > 0) change.Thumbs.End = ThumbOfMs(cutEnd_);
    // An end before the start makes the section void there.
    change.Info = UpdateRingInfo();
    return change;
}

TSectionChange TRingSection::MarkSection(int32_t startMs, int32_t endMs) {
    if (!song_.Loaded) return {};
    const auto songMs = static_cast<int32_t>(platform::RoundHalfEven(song_.Duration * 1000));
    // Reversed arguments are swapped, and both points are snapped and then limited to the song:
    // (50000, 20000) on a 40 s song gives 20000..40000.
    if (endMs < startMs) std::swap(startMs, endMs);
    cutStart_ = std::clamp(Snapped(startMs), 0, songMs);
    cutEnd_ = std::clamp(Snapped(endMs), 0, songMs);
    SetTimeBoxes(TCutPoint::Start, cutStart_);
    SetTimeBoxes(TCutPoint::End, cutEnd_);
    TSectionChange change;
    change.Info = UpdateRingInfo();
    change.Thumbs = SyncThumbs();
    change.SectionMoved = true;
    return change;
}

TSectionChange TRingSection::ThumbsDragged(int startThumb, int endThumb) {
    if (snap_) {
        // Only the thumb that moved snaps; the other point keeps its time to the millisecond.
        const auto kept = [this](int thumb, int32_t ms) { return ms >= 0 && thumb == ThumbOfMs(ms); };
        cutStart_ = kept(startThumb, cutStart_) ? cutStart_ : Snapped(MsOfThumb(startThumb));
        cutEnd_ = kept(endThumb, cutEnd_) ? cutEnd_ : Snapped(MsOfThumb(endThumb));
    } else {
        cutStart_ = MsOfThumb(startThumb);
        cutEnd_ = MsOfThumb(endThumb);
    }
    // Thumbs dragged across each other simply swap their times.
    if (cutEnd_ < cutStart_) std::swap(cutStart_, cutEnd_);
    SetTimeBoxes(TCutPoint::Start, cutStart_);
    SetTimeBoxes(TCutPoint::End, cutEnd_);
    return {{}, UpdateRingInfo()};
}

bool TRingSection::AllowBoxChange(TCutPoint point, TTimeField field, int value, TSectionChange& change) {
    // Values under the box's minimum are refused outright.
    if (!song_.Loaded || value < Box(point, field).MinValue) return false;
    // The total uses the new value with the other box's current value: minute 3 with a second box
    // of 5300 gives 185300 ms.
    const int64_t total = field == TTimeField::Minute
                              ? int64_t(value) * kMsPerMinute + Box(point, TTimeField::Second).Value
                              : int64_t(Box(point, TTimeField::Minute).Value) * kMsPerMinute + value;
    if (song_.Duration * 1000 < total) {
        // Beyond the song: the point goes to the song's end instead.
        SetTimeBoxes(point, static_cast<int32_t>(platform::RoundHalfEven(song_.Duration * 1000)));
        change = MinuteChanged(point);
        return false;
    }
    return true;
}

void TRingSection::SetBoxes(TCutPoint point, int minutes, int seconds) {
    BoxRef(point, TTimeField::Minute).SetQuietly(minutes);
    BoxRef(point, TTimeField::Second).SetQuietly(seconds);
}

TSectionChange TRingSection::BoxChanged(TCutPoint point, TTimeField field) {
    TTimeBox& minutes = BoxRef(point, TTimeField::Minute);
    TTimeBox& seconds = BoxRef(point, TTimeField::Second);
    if (field == TTimeField::Second) {
        if (!song_.Loaded) return {};
        // The second box carries over into the minute box in both directions.
        const int s = seconds.Value;
        if (s >= 0) {
            minutes.SetQuietly(minutes.Value + s / kMsPerMinute);
            seconds.SetQuietly(s % kMsPerMinute);
        } else if (minutes.Value <= 0) {
            seconds.SetQuietly(0);
        } else {
            minutes.SetQuietly(minutes.Value - 1);
            seconds.SetQuietly((s + kMsPerMinute) % kMsPerMinute);
        }
    }
    return MinuteChanged(point);
}

TSectionChange TRingSection::SecondsTyped(TCutPoint point, int ms) {
    // Typed milliseconds are added to the minute box and capped at the song's length: minute 3
    // plus 90000 typed on a 200 s song gives 200000.
    if (!song_.Loaded || ms < 0) return {};
    const auto songMs = static_cast<int64_t>(platform::RoundHalfEven(song_.Duration * 1000));
    const int64_t total =
        std::min<int64_t>(int64_t(Box(point, TTimeField::Minute).Value) * kMsPerMinute + ms, songMs);
    SetTimeBoxes(point, static_cast<int32_t>(total));
    return MinuteChanged(point);
}

TSectionChange TRingSection::MinuteChanged(TCutPoint point) {
    if (!song_.Loaded) return {};
    int32_t now = Box(point, TTimeField::Minute).Value * kMsPerMinute + Box(point, TTimeField::Second).Value;
    if (snap_) {
        // Snapping starts from the point's current time, so a stepped box moves on to the next
        // note instead of snapping back.
        now = SnappedOnward(point == TCutPoint::Start ? cutStart_ : cutEnd_, now);
        SetTimeBoxes(point, now);
    }
    // A point moved past the other one swaps with it.
    if (point == TCutPoint::Start) {
        if (cutEnd_ < now) {
            // The start takes the old end, and the end takes the new time: start 10000, end 20000,
            // then start typed as 25000 gives 20000..25000.
            cutStart_ = std::exchange(cutEnd_, now);
            SetTimeBoxes(TCutPoint::Start, cutStart_);
            SetTimeBoxes(TCutPoint::End, cutEnd_);
        } else {
            cutStart_ = now;
        }
    } else {
        if (now < cutStart_) {
            // The mirror case: the end takes the old start, and the start takes the new, earlier
            // time.
            cutEnd_ = std::exchange(cutStart_, now);
            SetTimeBoxes(TCutPoint::Start, cutStart_);
            SetTimeBoxes(TCutPoint::End, cutEnd_);
        } else {
            cutEnd_ = now;
        }
    }
    TSectionChange change;
    change.Info = UpdateRingInfo();
    change.Thumbs = SyncThumbs();
    change.SectionMoved = true;
    return change;
}

void TRingSection::SetQualityRate() {
    // Choice 0 follows the source rate through the encoder's codes; 1 to 3 are fixed rates of 64,
    // 128 and 192 kbit/s; any other index keeps the current rate.
    switch (quality_) {
    case 0:
        ringBitrate_ = BitRateOfCode(BitrateToCode(sourceBitrate_, kDefaultBitRateCode));
        break;
    case 1:
        ringBitrate_ = 64;
        break;
    case 2:
        ringBitrate_ = 128;
        break;
    case 3:
        ringBitrate_ = 192;
        break;
    default:
        break;
    }
}

TSectionChange TRingSection::SetFormat(int index) {
    format_ = index;
    // MP3 restores its rate from the stored quality choice.
    if (format_ == kFormatMp3Index) return SetQuality(quality_);
    if (format_ == kFormatM4rIndex || format_ == kFormatOggIndex) {
        // M4R and Ogg store a fixed nominal rate; their size estimate uses its own table instead.
        ringBitrate_ = kCompressedRingKbps;
        return {{}, UpdateRingInfo()};
    }
    // WAVE: the rate of 16-bit PCM at the song's rate and channels.
    ringBitrate_ =
        static_cast<int32_t>(platform::RoundHalfEven(song_.SampleRate * double(song_.Channels) * 16 / 1000));
    return {{}, UpdateRingInfo()};
}

TSectionChange TRingSection::SetQuality(int index) {
    quality_ = index;
    // Quality matters only for MP3; for other formats it is stored and an empty change is
    // returned.
    if (format_ != kFormatMp3Index) return {};
    SetQualityRate();
    return {{}, UpdateRingInfo()};
}

TRingInfo TRingSection::UpdateRingInfo() {
    if (!song_.Loaded) return {};
    if (cutStart_ > cutEnd_) {
        // An end of 0 or less means no end yet, which gives no info at all.
        if (cutEnd_ <= 0) return {};
        // The end was set before the start: no section until the start is set again.
        cutStart_ = -1;
        BoxRef(TCutPoint::Start, TTimeField::Minute).SetQuietly(0);
        BoxRef(TCutPoint::Start, TTimeField::Second).SetQuietly(0);
        TRingInfo info;
        info.Kind = TRingInfo::TKind::Void;
        return info;
    }
    if (cutStart_ == -1) return {};
    return LengthInfo();
}

TRingInfo TRingSection::LengthInfo() const {
    TRingInfo info;
    info.Kind = TRingInfo::TKind::Length;
    // Whole seconds, truncated: 29999 ms shows as "00:29".
    info.LengthText = FormatDuration((cutEnd_ - cutStart_) / 1000);
    info.SizeKB = EstimateRingSizeKB();
    // A zero-length section still shows a length line but is not usable.
    info.Usable = cutEnd_ != cutStart_;
    return info;
}

namespace {

// Upper bounds of what the variable-rate encoders write, measured over tones, noise and dense band
// music for each sample rate and channel count (bench/app/ring_size_table.py prints them): the
// highest kbit/s seen, about an eighth more, and the headers' kilobytes.
struct TRateBound {
    int upToHz;  // songs at this sample rate or below (libvorbis picks its setup by rate)
    double mono; // kbit/s
    double stereo;
};
// Rows are searched in order, and the INT32_MAX row ends the search for any sample rate.
constexpr TRateBound kOggBounds[] = {
    {9000, 32, 52},   {15000, 44, 72},  {19000, 48, 72},      {26000, 64, 92},
    {40000, 84, 152}, {50000, 88, 156}, {INT32_MAX, 92, 164},
};
constexpr double kOggHeadersKB = 8; // the codebooks: 7.3 KB at most measured
// AAC at 128 kbit/s, 44.1 kHz whatever the song: 135.7 kbit/s at most measured, and the MP4 boxes.
constexpr double kM4rKbps = 140;
constexpr double kM4rHeadersKB = 1;

} // namespace

int32_t TRingSection::EstimateRingSizeKB() const {
    const double seconds = (cutEnd_ - cutStart_) / 1000.0;
    if (format_ == kFormatOggIndex || format_ == kFormatM4rIndex) {
        double kbps = kM4rKbps, headersKB = kM4rHeadersKB;
        if (format_ == kFormatOggIndex) {
            // Mono when the user chose mono or when the song has only one channel.
            const bool mono = channelChoice_ == kMonoIndex || song_.Channels == 1;
            const TRateBound* bound = std::begin(kOggBounds);
            // Takes the first row whose upToHz is at least the song's rate: 44100 Hz lands on the
            // 50000 row.
            while (bound->upToHz < song_.SampleRate)
                ++bound;
            kbps = mono ? bound->mono : bound->stereo;
            headersKB = kOggHeadersKB;
        }
        // Example: Ogg stereo at 44.1 kHz, 30 s, gives 30 × 156 / 8 × 0.9765625 + 8 ≈ 579.3, so
        // 579 KB.
        return static_cast<int32_t>(platform::RoundHalfEven(seconds * kbps / 8 * 0.9765625 + headersKB));
    }
    // WAVE converted to mono halves the PCM rate; MP3 uses its bit rate as it stands. For
    // instance, WAVE stereo at 1411 kbit/s for 30 s gives about 5167 KB.
    const bool waveToMono = format_ == kFormatWaveIndex && song_.Channels > 1 && channelChoice_ == kMonoIndex;
    const double kbPerSecond = waveToMono ? ringBitrate_ / 2.0 / 8.0 : ringBitrate_ / 8.0;
    // 1000 / 1024: the rate counts thousands of bits, the size kibibytes.
    return static_cast<int32_t>(platform::RoundHalfEven(seconds * kbPerSecond * 0.9765625));
}

bool TRingSection::OverIPhoneLimit() const {
    // The same bound as the save check: an M4R section of kM4rLimitMs or longer.
    return format_ == kFormatM4rIndex && song_.Loaded && RenderEnd() - RenderStart() >= kM4rLimitMs;
}

int32_t TRingSection::RenderStart() const {
    // A void start (-1) renders from the song's start; likewise, an end of -1 renders to the
    // song's end.
    return cutStart_ == -1 ? 0 : cutStart_;
}

int32_t TRingSection::RenderEnd() const {
    return cutEnd_ == -1 ? static_cast<int32_t>(song_.Duration * 1000) : cutEnd_;
}

// Minute text must be whole digits. Second text may carry up to three decimals, read as
// milliseconds: "5.3" gives 5300, ".25" gives 250, "12" gives 12000. Empty text and a lone "."
// fail.
bool ParseTimeBoxText(TTimeField field, const QString& text, int& value) {
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    const auto digits = [](const QString& s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    // Six whole digits keep the milliseconds within an int.
    if (!digits(whole) || !digits(fraction) || whole.size() > 6 || whole.size() + fraction.size() == 0)
        return false;
    if (field == TTimeField::Minute) {
        // A dot in a minute box is refused.
        if (point >= 0) return false;
        value = whole.toInt();
        return true;
    }
    if (fraction.size() > 3) return false;
    // The decimals are padded to three digits, so ".3" becomes 300 ms rather than 3 ms.
    const int ms = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    value = (whole.isEmpty() ? 0 : whole.toInt()) * 1000 + ms;
    return true;
}
