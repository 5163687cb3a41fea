/*
 * A horizontal track bar with three thumbs: start and end thumbs that bound a selected section,
 * and a play thumb for a position, drawn over an optional waveform. Values map linearly to pixels
 * between the margins, inset by an eighth of the wider thumb image, and the Layout methods cache
 * the rectangles that Paint and HitTest read, so every change of value, range, margin, size or
 * image re-runs layout before repainting. A mouse press picks a part, moves drive the same setters
 * the owner uses (firing Changing events during a drag, Changed otherwise), and release fires the
 * final Changed event or swaps crossed section thumbs. Keys step the focused thumb, Tab walks the
 * visible thumbs, and assistive technology hears each thumb as its own child.
 */
#include "controls/uQelSectionTrackBar.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/Numeric.h"
#include "skin/uQelGraphic.h"

namespace {

// ValueToPixel and PixelToValue both round through this same platform helper, so the two
// directions of the mapping round alike.
int Round(double v) {
    return static_cast<int>(platform::RoundHalfEven(v));
}

// Whether the image's pixel counts as painted: alpha above 0, or not the magenta key of images
// without an alpha channel.
bool PixelPainted(const QImage& image, int x, int y) {
    // Coordinates outside the image count as unpainted, so a point in a thumb's rectangle that the
    // picture does not cover misses the thumb.
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return false;
    const QRgb p = image.pixel(x, y);
    if (image.hasAlphaChannel()) return qAlpha(p) != 0;
    // Only the colour bytes are compared; the top byte is ignored, so the key matches whatever
    // that byte holds.
    return (p & 0x00FFFFFF) != 0x00FF00FF;
}

} // namespace

TQelSectionTrackBar::TQelSectionTrackBar(QWidget* parent) : TQelControl(parent) {
    // The bar hit-tests its own parts; the whole rectangle takes the mouse.
    SetPixelHitTest(false);
    resize(150, 44);
    setFocusPolicy(Qt::TabFocus);
}

// ---------------------------------------------------------------------------------------------
// Properties

void TQelSectionTrackBar::SetPos(int value) {
    // A value outside min_..max_ is dropped, not clamped: with a range of 0..100, SetPos(120)
    // leaves the position as it was.
    if (value == pos_ || value < min_ || value > max_) return;
    pos_ = value;
    LayoutPlay();
    Invalidate();
    AnnounceValue(kPlayThumb);
    // While the play thumb is dragged, listeners hear only Changing; mouseReleaseEvent sends the
    // one Changed once the drag ends.
    if (dragPart_ == kPlayThumb) {
        if (OnPosChanging) OnPosChanging(this);
    } else if (OnPosChanged) {
        OnPosChanged(this);
    }
}

void TQelSectionTrackBar::SetStartPos(int value) {
    if (value == startPos_ || value < min_ || value > max_) return;
    startPos_ = value;
    LayoutStart();
    LayoutSelected();
    Invalidate();
    AnnounceValue(kStartThumb);
    if (dragPart_ == kStartThumb) {
        if (OnStartChanging) OnStartChanging(this);
    } else if (OnStartChanged) {
        OnStartChanged(this);
    }
}

void TQelSectionTrackBar::SetEndPos(int value) {
    if (value == endPos_) return;
    endPos_ = value;
    LayoutEnd();
    LayoutSelected();
    Invalidate();
    AnnounceValue(kEndThumb);
    if (dragPart_ == kEndThumb) {
        if (OnEndChanging) OnEndChanging(this);
    } else if (OnEndChanged) {
        OnEndChanged(this);
    }
}

void TQelSectionTrackBar::SetMin(int value) {
    // Compared in 64 bits so max_ - 1 cannot overflow; the range keeps at least one step, so with
    // max_ 100, SetMin(100) is ignored and SetMin(99) is accepted.
    if (value == min_ || static_cast<int64_t>(value) > static_cast<int64_t>(max_) - 1) return;
    min_ = value;
    // Clamping runs before the layouts so the thumb rectangles are computed from the values that
    // survive the new range.
    ClampSection();
    LayoutStart();
    LayoutEnd();
    LayoutPlay();
    LayoutSelected();
    Invalidate();
}

void TQelSectionTrackBar::SetMax(int value) {
    if (value == max_ || static_cast<int64_t>(value) < static_cast<int64_t>(min_) + 1) return;
    max_ = value;
    ClampSection();
    LayoutStart();
    LayoutEnd();
    LayoutPlay();
    LayoutSelected();
    Invalidate();
}

// Through the properties, so the owner hears about a section the new range cut.
void TQelSectionTrackBar::ClampSection() {
    // min_ and max_ are inside the range, so these calls are never rejected; with a new range
    // 10..50 and a start of 60, SetStartPos(50) runs and fires OnStartChanged unless that thumb is
    // being dragged.
    if (startPos_ < min_)
        SetStartPos(min_);
    else if (startPos_ > max_)
        SetStartPos(max_);
    if (endPos_ < min_)
        SetEndPos(min_);
    else if (endPos_ > max_)
        SetEndPos(max_);
}

void TQelSectionTrackBar::SetLeftMargin(int value) {
    // Not compared with the old value: every call lays out and repaints again.
    leftMargin_ = value;
    LayoutAll();
    Invalidate();
}

void TQelSectionTrackBar::SetRightMargin(int value) {
    rightMargin_ = value;
    LayoutAll();
    Invalidate();
}

void TQelSectionTrackBar::SetStartPosVisibled(bool value) {
    if (value == startPosVisibled_) return;
    startPosVisibled_ = value;
    Invalidate();
}

void TQelSectionTrackBar::SetEndPosVisibled(bool value) {
    if (value == endPosVisibled_) return;
    endPosVisibled_ = value;
    Invalidate();
}

void TQelSectionTrackBar::SetPosNoEvent(int value) {
    // Ignored during a play-thumb drag so an outside update does not pull the thumb away from the
    // mouse.
    if (value == pos_ || value < min_ || value > max_ || dragPart_ == kPlayThumb) return;
    pos_ = value;
    LayoutPlay();
    Invalidate();
    AnnounceValue(kPlayThumb);
}

void TQelSectionTrackBar::SetStartPosNoEvent(int value) {
    if (value == startPos_ || value < min_ || value > max_) return;
    startPos_ = value;
    LayoutStart();
    LayoutSelected();
    Invalidate();
    AnnounceValue(kStartThumb);
}

void TQelSectionTrackBar::SetEndPosNoEvent(int value) {
    if (value == endPos_ || value < min_ || value > max_) return;
    endPos_ = value;
    LayoutEnd();
    LayoutSelected();
    Invalidate();
    AnnounceValue(kEndThumb);
}

// ---------------------------------------------------------------------------------------------
// Mapping and layout

int TQelSectionTrackBar::TrackSpan() const {
    // Width left for values: with a width of 150, margins of 10 and 10 and an inset of 5, the span
    // is 120; a narrow bar can make it zero or negative.
    return width() - leftMargin_ - rightMargin_ - 2 * thumbInset_;
}

int TQelSectionTrackBar::ValueToPixel(int value) const {
    // Values at or past the ends pin to the track's ends. With 0..100, left margin 10, inset 5 and
    // span 120, value 25 gives ratio 0.25, 30 pixels, and x = 45; SetMin and SetMax keep max_
    // above min_, so the division never has a zero range.
    if (value <= min_) return leftMargin_ + thumbInset_;
    if (value >= max_) return width() - rightMargin_ - thumbInset_;
    const double ratio = (static_cast<double>(value) - min_) / (static_cast<double>(max_) - min_);
    return leftMargin_ + thumbInset_ + Round(ratio * TrackSpan());
}

int TQelSectionTrackBar::PixelToValue(int x) const {
    // The inverse of ValueToPixel: with the same numbers, x = 45 gives (45 - 15) / 120 = 0.25 and
    // so value 25.
    if (x < leftMargin_ + thumbInset_) return min_;
    if (x > width() - rightMargin_ - thumbInset_) return max_;
    const int span = TrackSpan();
    // A bar too narrow for its margins has no track to measure along.
    if (span <= 0) return min_;
    const double ratio = static_cast<double>(x - leftMargin_ - thumbInset_) / span;
    return static_cast<int>(min_ + platform::RoundHalfEven(ratio * (static_cast<double>(max_) - min_)));
}

void TQelSectionTrackBar::LayoutTrack() {
    // Without a back image there is no track rectangle, so HitTest never reports kTrack and clicks
    // on the track do nothing.
    if (backImage_.isNull()) {
        trackRect_ = QRect();
        return;
    }
    // Centred vertically; the track starts and ends where the thumb centres sit at min_ and max_.
    trackRect_ = QRect(leftMargin_ + thumbInset_, (height() - backImage_.height()) / 2, TrackSpan(),
                       backImage_.height());
}

void TQelSectionTrackBar::LayoutSelected() {
    if (selectedImage_.isNull() || backImage_.isNull()) {
        selectedRect_ = QRect();
        return;
    }
    // Start and end may cross during a drag; min and abs keep the width positive, and the added
    // pixel gives equal values a one-pixel band. It reads trackRect_, so LayoutTrack must run
    // first, as LayoutAll does.
    const int a = ValueToPixel(startPos_);
    const int b = ValueToPixel(endPos_);
    selectedRect_ = QRect(std::min(a, b), trackRect_.top(), std::abs(b - a) + 1, trackRect_.height());
}

QRect TQelSectionTrackBar::ThumbRect(const QImage& image, int value) const {
    if (image.isNull()) return QRect();
    // A thumb image is a strip of four frames, so one frame is width / 4 wide and centred on the
    // value: a 40-pixel strip gives a 10-pixel rectangle starting 5 pixels left of the value's
    // pixel.
    return QRect(ValueToPixel(value) - image.width() / 8, (height() - image.height()) / 2, image.width() / 4,
                 image.height());
}

void TQelSectionTrackBar::LayoutAll() {
    LayoutTrack();
    LayoutSelected();
    LayoutStart();
    LayoutEnd();
    LayoutPlay();
}

void TQelSectionTrackBar::SetImages(const QImage& back, const QImage& selected, const QImage& bottom,
                                    const QImage& top) {
    backImage_ = back;
    selectedImage_ = selected;
    bottomImage_ = bottom;
    topImage_ = top;
    // Half a frame of the wider thumb image, so a thumb at min_ or max_ stays within the margins;
    // strips of 40 and 32 pixels give max(5, 4) = 5.
    thumbInset_ = std::max(topImage_.width() / 8, bottomImage_.width() / 8);
    LayoutAll();
    Invalidate();
}

void TQelSectionTrackBar::resizeEvent(QResizeEvent* e) {
    // Layout comes first so anything the base handler triggers already sees rectangles for the new
    // size.
    LayoutAll();
    TQelControl::resizeEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Skin

void TQelSectionTrackBar::SkinChanged(TSkinManager*, const TSkinItem* item, bool reload) {
    // A reload starts from empty images, so a reload with no item clears all four pictures;
    // otherwise the current ones are kept unless the item replaces them.
    QImage images[4];
    if (!reload) {
        images[0] = backImage_;
        images[1] = selectedImage_;
        images[2] = bottomImage_;
        images[3] = topImage_;
    }
    // The wave colours change only with an item or on a reload; the selected colour falls back to
    // the wave colour when the skin gives just one.
    if (item || reload) {
        QRgb wave = 0, selected = 0;
        if (item && item->ReadColor(QStringLiteral("WaveColor"), wave)) {
            if (!item->ReadColor(QStringLiteral("WaveSelectedColor"), selected)) selected = wave;
            SetWaveColors(wave, selected);
        } else {
            ClearWaveColors();
        }
    }
    if (item) {
        static const char* const kNames[4] = {"BackImage", "SelectedImage", "ThumbnailBottomImage",
                                              "ThumbnailTopImage"};
        for (int i = 0; i < 4; ++i) {
            const QImage* img = nullptr;
            // A missing attribute clears that picture rather than keeping the old one.
            images[i] = item->ReadImage(QLatin1String(kNames[i]), img) && img ? *img : QImage();
        }
    }
    SetImages(images[0], images[1], images[2], images[3]);
}

void TQelSectionTrackBar::SkinSchema(TSkinSchemaInfo& info) {
    info.Attributes << QStringLiteral("BackImage") << QStringLiteral("SelectedImage")
                    << QStringLiteral("ThumbnailBottomImage") << QStringLiteral("ThumbnailTopImage");
}

// ---------------------------------------------------------------------------------------------
// Painting and hit testing

void TQelSectionTrackBar::PaintThumb(QPainter& g, const QImage& image, const QRect& r, int part) const {
    if (image.isNull()) return;
    // Frame 0 is normal, 1 hot, 2 pressed and 3 disabled; disabled outranks pressed, which
    // outranks hot.
    int cell = 0;
    if (!isEnabled())
        cell = 3;
    else if (dragPart_ == part)
        cell = 2;
    else if (hotPart_ == part)
        cell = 1;
    const int cw = image.width() / 4;
    // With a 40-pixel strip a frame is 10 wide, so the pressed frame starts at x = 20 in the
    // source.
    const int sx = cell * cw;
    DrawImageSliced(g, image, sx, 0, cw, image.height(), sx + cw, image.height(), r.x(), r.y(), cw,
                    image.height());
}

void TQelSectionTrackBar::SetWave(std::vector<TWaveColumn> columns, int filled) {
    // filled is held to the number of columns; when neither the old nor the new wave has filled
    // columns, the columns are dropped and nothing is repainted.
    filled = std::clamp(filled, 0, static_cast<int>(columns.size()));
    if (filled == 0 && waveFilled_ == 0) {
        wave_.clear();
        return;
    }
    wave_ = std::move(columns);
    waveFilled_ = filled;
    Invalidate();
}
void TQelSectionTrackBar::SetWaveColors(QRgb wave, QRgb selected) {
    waveColors_ = true;
    waveColor_ = wave;
    waveSelectedColor_ = selected;
    Invalidate();
}
void TQelSectionTrackBar::ClearWaveColors() {
    waveColors_ = false;
    waveColor_ = waveSelectedColor_ = 0;
    Invalidate();
}
void TQelSectionTrackBar::SetSectionShown(bool value) {
    if (sectionShown_ == value) return;
    sectionShown_ = value;
    Invalidate();
}

QRect TQelSectionTrackBar::WaveRect() const {
    const int span = TrackSpan();
    if (span <= 0) return QRect();
    // The height between the bar's edges, a few pixels kept clear above and below.
    const int h = std::max(0, height() - 8);
    // Starts at the track's left edge and spans TrackSpan, so column i sits over pixel i of the
    // track and lines up with ValueToPixel.
    return QRect(leftMargin_ + thumbInset_, (height() - h) / 2, span, h);
}
void TQelSectionTrackBar::Paint(QPainter& g) {
    if (isHidden() || !parentWidget()) return;
    const auto drawHalf = [&](const QImage& image, const QRect& r) {
        if (image.isNull() || r.isEmpty()) return;
        const int w = image.width(), h = image.height();
        // The left half of the image is drawn while enabled and the right half while disabled.
        const int srcX = isEnabled() ? 0 : w / 2;
        DrawImageSliced(g, image, srcX, 0, w / 2, h, srcX + w / 4, h / 2, r.x(), r.y(), r.width(),
                        r.height());
    };
    if (waveColors_ && waveFilled_ > 0) {
        // Behind the track: the track and the thumbs stay readable over the loudest song.
        const QRect band = WaveRect();
        // Each column maps a value v to y = mid - v * half: with a band from 4 to 40, mid is 22
        // and half 18, so Max 0.5 gives top 13 and Min -0.5 gives bottom 30.
        const double mid = band.top() + band.height() / 2.0;
        const double half = band.height() / 2.0;
        const int selLeft = std::min(ValueToPixel(startPos_), ValueToPixel(endPos_));
        const int selRight = std::max(ValueToPixel(startPos_), ValueToPixel(endPos_));
        // Bounded by the filled count, the stored columns and the band's width, so no column is
        // drawn past the track or read past the vector.
        const int n = std::min({waveFilled_, static_cast<int>(wave_.size()), band.width()});
        for (int i = 0; i < n; ++i) {
            const int x = band.left() + i;
            const float lo = std::clamp(wave_[i].Min, -1.0f, 1.0f);
            const float hi = std::clamp(wave_[i].Max, -1.0f, 1.0f);
            if (hi < lo) continue;
            const int top = static_cast<int>(std::floor(mid - hi * half));
            const int bottom = std::max(top, static_cast<int>(std::ceil(mid - lo * half)) - 1);
            // The selection colour is used only while the section is shown, with both end pixels
            // counted inside.
            const bool selected = sectionShown_ && x >= selLeft && x <= selRight;
            g.fillRect(QRect(x, top, 1, bottom - top + 1),
                       QColor::fromRgba(selected ? waveSelectedColor_ : waveColor_));
        }
    }
    // Drawn bottom to top: wave, track, section, start and end thumbs, then the play thumb, which
    // HitTest checks first since it lies on top.
    drawHalf(backImage_, trackRect_);
    if (sectionShown_) drawHalf(selectedImage_, selectedRect_);
    if (startPosVisibled_) PaintThumb(g, bottomImage_, startRect_, kStartThumb);
    if (endPosVisibled_) PaintThumb(g, bottomImage_, endRect_, kEndThumb);
    PaintThumb(g, topImage_, playRect_, kPlayThumb);
}

int TQelSectionTrackBar::HitTest(int x, int y) const {
    const QPoint p(x, y);
    const auto onThumb = [&](const QImage& image, const QRect& r) {
        // The offset falls inside the first quarter of the strip, so the pixel test uses the
        // normal frame's shape whatever state is drawn.
        return !image.isNull() && r.contains(p) && PixelPainted(image, x - r.x(), y - r.y());
    };
    if (onThumb(topImage_, playRect_)) return kPlayThumb;
    if (startPosVisibled_ && onThumb(bottomImage_, startRect_)) return kStartThumb;
    if (endPosVisibled_ && onThumb(bottomImage_, endRect_)) return kEndThumb;
    if (trackRect_.contains(p)) return kTrack;
    return kNone;
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TQelSectionTrackBar::SetHotPart(int part) {
    // The cursor is set even when the part is unchanged; the early return only saves the repaint.
    if (part == kNone)
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    if (part == hotPart_) return;
    hotPart_ = part;
    Invalidate();
}

void TQelSectionTrackBar::mousePressEvent(QMouseEvent* e) {
    e->accept();
    // A second button during a drag changes nothing: the drag's starting values stay.
    if (dragPart_ != kNone) return;
    const QPoint p = e->position().toPoint();
    downPoint_ = p;
    // The press itself says what is under the mouse, even when no move came before it.
    SetHotPart(HitTest(p.x(), p.y()));
    switch (hotPart_) {
    case kStartThumb:
    case kEndThumb:
    case kPlayThumb:
        dragPart_ = hotPart_;
        // The keys go on with the thumb the mouse took last.
        focusedThumb_ = hotPart_;
        break;
    // A track click jumps the play thumb there and starts dragging it; dragPart_ is still kNone
    // during this SetPos, so the jump fires OnPosChanged, not Changing.
    case kTrack:
        SetPos(PixelToValue(p.x()));
        dragPart_ = kPlayThumb;
        break;
    default:
        dragPart_ = kNone;
        break;
    }
    // Recorded after any jump, so release reports only values that moved during the drag itself.
    downPos_ = pos_;
    downStart_ = startPos_;
    downEnd_ = endPos_;
    Invalidate();
    if (dragPart_ != kNone && OnThumbTrack) OnThumbTrack(this, dragPart_, true);
}

void TQelSectionTrackBar::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // Moves without the left button only update the hover, so a press with another button sets
    // dragPart_ but never drags.
    if (!(e->buttons() & Qt::LeftButton)) {
        SetHotPart(HitTest(p.x(), p.y()));
        return;
    }
    switch (dragPart_) {
    case kStartThumb:
        SetStartPos(PixelToValue(p.x()));
        break;
    case kEndThumb:
        SetEndPos(PixelToValue(p.x()));
        break;
    case kPlayThumb:
        SetPos(PixelToValue(p.x()));
        break;
    default:
        return;
    }
    // Sent on every drag move, even when the value did not change.
    if (OnThumbTrack) OnThumbTrack(this, dragPart_, true);
}

void TQelSectionTrackBar::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    const int part = dragPart_;
    if (part == kNone) return;
    // Cleared before the events so the setters below fire Changed rather than Changing.
    dragPart_ = kNone;
    Invalidate();
    switch (part) {
    case kStartThumb:
    case kEndThumb: {
        // Crossed thumbs are put back in order: with OnSwapEvent the values swap silently and the
        // owner hears only the direction, so start dragged to 70 past an end of 40 gives 40..70
        // and stStartToEnd; without it the setters swap them and fire the usual Changed events.
        if (endPos_ < startPos_) {
            if (OnSwapEvent) {
                std::swap(startPos_, endPos_);
                LayoutStart();
                LayoutEnd();
                LayoutSelected();
                Invalidate();
                OnSwapEvent(this, part == kStartThumb ? stStartToEnd : stEndToStart);
            } else {
                const int oldStart = startPos_, oldEnd = endPos_;
                SetEndPos(oldStart);
                SetStartPos(oldEnd);
            }
        } else if (part == kStartThumb) {
            // A thumb dragged back to where it was pressed fires nothing.
            if (startPos_ != downStart_ && OnStartChanged) OnStartChanged(this);
        } else if (endPos_ != downEnd_ && OnEndChanged) {
            OnEndChanged(this);
        }
        break;
    }
    case kPlayThumb:
        if (pos_ != downPos_ && OnPosChanged) OnPosChanged(this);
        break;
    default:
        break;
    }
    // kNone with false marks the end of the drag for the owner.
    if (OnThumbTrack) OnThumbTrack(this, kNone, false);
}

// A thumb left behind by the mouse does not stay lit.
void TQelSectionTrackBar::leaveEvent(QEvent* e) {
    // During a drag the dragged thumb keeps its look even with the mouse outside the bar.
    if (dragPart_ == kNone) SetHotPart(kNone);
    TQelControl::leaveEvent(e);
}

void TQelSectionTrackBar::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) Invalidate();
    TQelControl::changeEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Keyboard and assistive technology

std::vector<int> TQelSectionTrackBar::FocusThumbs() const {
    // The play thumb is always present and last, so the list is never empty and front() and back()
    // are always valid; the order is the Tab order.
    std::vector<int> parts;
    if (startPosVisibled_) parts.push_back(kStartThumb);
    if (endPosVisibled_) parts.push_back(kEndThumb);
    parts.push_back(kPlayThumb);
    return parts;
}

void TQelSectionTrackBar::SetFocusedThumb(int part) {
    const std::vector<int> parts = FocusThumbs();
    // Hidden thumbs and the thumb already focused are ignored.
    if (std::find(parts.begin(), parts.end(), part) == parts.end() || part == focusedThumb_) return;
    focusedThumb_ = part;
    update();
    if (hasFocus()) AnnounceFocus();
}

int TQelSectionTrackBar::ThumbValue(int part) const {
    switch (part) {
    case kStartThumb:
        return startPos_;
    case kEndThumb:
        return endPos_;
    default:
        return pos_;
    }
}

QString TQelSectionTrackBar::ThumbText(int part) const {
    const int value = ThumbValue(part);
    // The callback takes a non-const bar, hence the cast.
    if (OnThumbText) return OnThumbText(const_cast<TQelSectionTrackBar*>(this), part, value);
    return QString::number(value);
}

QRect TQelSectionTrackBar::FocusMarkRect() const {
    // Any focused part other than the play or end thumb falls back to the start thumb's rectangle.
    QRect r = focusedThumb_ == kPlayThumb ? playRect_ : focusedThumb_ == kEndThumb ? endRect_ : startRect_;
    if (r.isEmpty()) {
        // No thumb picture: a band around the value's place.
        const int x = ValueToPixel(ThumbValue(focusedThumb_));
        // Nine pixels wide, centred on the value's pixel, the bar's full height.
        r = QRect(x - 4, 0, 9, height());
    }
    // Clear of the thumb's own edge, so the mark does not read as part of the picture.
    return r.adjusted(-2, -2, 2, 2).intersected(rect());
}

// Worked in 64 bits so now plus or minus a step cannot overflow; the upper bound is raised to
// lowest when it falls below, so an inverted pair yields lowest. With now 95, large 10 and highest
// 100, tsLargeMore gives 100.
int64_t SteppedThumbValue(TThumbStep step, int64_t now, int64_t small, int64_t large, int64_t lowest,
                          int64_t highest) {
    int64_t to = now;
    switch (step) {
    case tsSmallLess:
        to = now - small;
        break;
    case tsSmallMore:
        to = now + small;
        break;
    case tsLargeLess:
        to = now - large;
        break;
    case tsLargeMore:
        to = now + large;
        break;
    case tsFirst:
        to = lowest;
        break;
    case tsLast:
        to = highest;
        break;
    }
    return std::clamp(to, lowest, std::max(lowest, highest));
}

void TQelSectionTrackBar::StepThumb(int part, TThumbStep step) {
    // An owner handler takes over all key stepping; none of the steps below run.
    if (OnThumbKey) {
        OnThumbKey(this, part, step);
        return;
    }
    // The large step is a tenth of the range, at least 1: 0..100 gives 10, 0..5 gives 1. The start
    // thumb cannot pass the end thumb and the end cannot go below the start.
    const int large = std::max(1, (max_ - min_) / 10);
    int lowest = min_, highest = max_;
    if (part == kStartThumb) highest = std::min(max_, endPos_);
    if (part == kEndThumb) lowest = std::max(min_, startPos_);
    const int to = static_cast<int>(SteppedThumbValue(step, ThumbValue(part), 1, large, lowest, highest));
    if (part == kStartThumb)
        SetStartPos(to);
    else if (part == kEndThumb)
        SetEndPos(to);
    else
        SetPos(to);
}

void TQelSectionTrackBar::keyPressEvent(QKeyEvent* e) {
    // The keypad flag is dropped so keypad arrows act like the others; only no modifier or Shift
    // alone is handled, and Shift turns arrows into large steps.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool shift = mods == Qt::ShiftModifier;
    if (!isEnabled() || (mods != Qt::NoModifier && !shift)) {
        TQelControl::keyPressEvent(e);
        return;
    }
    TThumbStep step;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        step = shift ? tsLargeLess : tsSmallLess;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        step = shift ? tsLargeMore : tsSmallMore;
        break;
    case Qt::Key_PageDown:
        step = tsLargeLess;
        break;
    case Qt::Key_PageUp:
        step = tsLargeMore;
        break;
    case Qt::Key_Home:
        step = tsFirst;
        break;
    case Qt::Key_End:
        step = tsLast;
        break;
    default:
        // Space and the window's letters go on to the window.
        TQelControl::keyPressEvent(e);
        return;
    }
    e->accept();
    StepThumb(focusedThumb_, step);
    // Reported with false, as keys make single steps rather than a drag.
    if (OnThumbTrack) OnThumbTrack(this, focusedThumb_, false);
}

void TQelSectionTrackBar::focusInEvent(QFocusEvent* e) {
    const std::vector<int> parts = FocusThumbs();
    // Tab into the bar focuses the first visible thumb, Backtab the last; any other reason keeps
    // the current thumb if it is still visible.
    if (e->reason() == Qt::TabFocusReason)
        focusedThumb_ = parts.front();
    else if (e->reason() == Qt::BacktabFocusReason)
        focusedThumb_ = parts.back();
    else if (std::find(parts.begin(), parts.end(), focusedThumb_) == parts.end())
        focusedThumb_ = parts.front();
    TQelControl::focusInEvent(e);
    // After the bar's own focus notice, which Qt sends once this handler has run.
    QMetaObject::invokeMethod(
        this, [this] { AnnounceFocus(); }, Qt::QueuedConnection);
}

bool TQelSectionTrackBar::focusNextPrevChild(bool next) {
    const std::vector<int> parts = FocusThumbs();
    auto it = std::find(parts.begin(), parts.end(), focusedThumb_);
    // Tab moves between visible thumbs inside the bar; past either end, focus leaves through the
    // normal chain.
    if (hasFocus() && it != parts.end()) {
        if (next && it + 1 != parts.end()) {
            SetFocusedThumb(*(it + 1));
            return true;
        }
        if (!next && it != parts.begin()) {
            SetFocusedThumb(*(it - 1));
            return true;
        }
    }
    return TQelControl::focusNextPrevChild(next);
}

namespace {
// Children of the bar's accessible object: the start, end and play thumbs, in this order.
int ThumbChild(int part) {
    return part == TQelSectionTrackBar::kStartThumb ? 0 : part == TQelSectionTrackBar::kEndThumb ? 1 : 2;
}
} // namespace

void TQelSectionTrackBar::AnnounceValue(int part) {
    if (!QAccessible::isActive()) return;
    // The event carries the thumb's value and its child index, so the reader knows which thumb
    // moved.
    QAccessibleValueChangeEvent ev(this, ThumbValue(part));
    ev.setChild(ThumbChild(part));
    QAccessible::updateAccessibility(&ev);
}

void TQelSectionTrackBar::AnnounceFocus() {
    // Nothing is sent while the bar lacks focus, including from the queued call in focusInEvent if
    // focus left meanwhile.
    if (!QAccessible::isActive() || !hasFocus()) return;
    QAccessibleEvent ev(this, QAccessible::Focus);
    ev.setChild(ThumbChild(focusedThumb_));
    QAccessible::updateAccessibility(&ev);
}
