/*
 * A skinned scroll bar. SetParams keeps Min < Max, Page within the range and Pos within Min .. Max
 * - Page, and disables the bar (or hides it, with auto-visible) when the page covers the whole
 * range. PartSpan splits the length into arrows, track before, thumb and track after; hit tests,
 * steps and painting all rely on it. A press on an arrow or the track steps at once and then
 * repeats on a timer. A thumb drag leaves pos_ alone and keeps an offset that GetPos adds,
 * committed on release. Painting always draws a vertical bar, turned for a horizontal one, and the
 * thickness is held at scrollBarSize_.
 */
#include "controls/uQelScrollBar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "platform/Numeric.h"
#include "skin/uQelGraphic.h"

namespace {

int RoundDiv(double value) {
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    return static_cast<int>(platform::RoundHalfEven(value));
}

} // namespace

TQelScrollBar::TQelScrollBar(QWidget* parent)
    : TQelControl(parent), scrollBarSize_(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent)) {
    resize(scrollBarSize_, 121);
}

TQelScrollBar::~TQelScrollBar() = default;

void TQelScrollBar::SetAutoSize(bool value) {
    if (autoSize_ == value) return;
    autoSize_ = value;
    if (value) AdjustSize();
}

void TQelScrollBar::SetScrollBarSize(int value) {
    if (value == scrollBarSize_ || scrollBarSize_ < 0) return;
    scrollBarSize_ = value;
    ApplyThickness();
}

void TQelScrollBar::ApplyThickness() {
    if (scrollBarSize_ < 0 || Thickness() == scrollBarSize_) return;
    // The flag lets resizeEvent pass the resize made here instead of correcting it again.
    applyingThickness_ = true;
    if (kind_ == sbVertical)
        resize(scrollBarSize_, height());
    else
        resize(width(), scrollBarSize_);
    applyingThickness_ = false;
}

void TQelScrollBar::resizeEvent(QResizeEvent* e) {
    // Whatever bounds are asked for, the thickness stays the bar's own.
    if (!applyingThickness_ && scrollBarSize_ >= 0 && Thickness() != scrollBarSize_) {
        ApplyThickness();
        return;
    }
    TQelControl::resizeEvent(e);
}

void TQelScrollBar::SetMin(int value) {
    if (value == min_ || min_ >= max_) return;
    SetParams(value, max_, page_, pos_, true);
}

void TQelScrollBar::SetMax(int value) {
    if (value == max_ || min_ >= max_) return;
    SetParams(min_, value, page_, pos_, true);
}

void TQelScrollBar::SetPage(int value) {
    if (value == page_ || value < 0 || value > max_ - min_) return;
    SetParams(min_, max_, value, pos_, true);
}

void TQelScrollBar::SetPos(int value) {
    if (value == pos_ || value < min_ || value > max_) return;
    SetParams(min_, max_, page_, value, true);
}

void TQelScrollBar::SetKind(TScrollBarKind value) {
    if (value == kind_) return;
    const QSize s = size();
    kind_ = value;
    applyingThickness_ = true;
    // Width and height swap, so a 17x121 vertical bar becomes a 121x17 horizontal one.
    resize(s.height(), s.width());
    applyingThickness_ = false;
    ApplyThickness();
    Invalidate();
}

void TQelScrollBar::SetAutoVisible(bool value) {
    autoVisible_ = value;
    SetParams(min_, max_, page_, pos_, false);
    // Equal values leave SetParams idle, yet the bar must now follow (or stop following) its state.
    if (autoVisible_ && parentWidget()) setVisible(isEnabled());
}

void TQelScrollBar::SetSmallChange(int value) {
    // Values below 1 are ignored.
    if (value >= 1) smallChange_ = value;
}

int TQelScrollBar::Clamped(int pos) const {
    // The last page ends at Max: with 0 .. 100 and page 20, 90 becomes 80.
    return std::max(min_, std::min(pos, max_ - page_));
}

void TQelScrollBar::SetParams(int min, int max, int page, int pos, bool notify) {
    // While the thumb is dragged all changes are dropped, so the drag offset keeps measuring
    // against the same range.
    if (ThumbDragged()) return;
    // Normalised before the comparison: (min 0, max 0, page 5, pos 3) becomes max 1, page 1, pos
    // 0.
    if (max <= min) max = min + 1;
    page = std::min(page, max - min);
    pos = std::max(min, std::min(pos, max - page));
    if (min == min_ && max == max_ && page == page_ && pos == pos_) return;
    min_ = min;
    max_ = max;
    page_ = page;
    pos_ = pos;
    // Listeners have seen this position now; thumb steps compare with it.
    reportedPos_ = pos_;
    const bool enabled = page_ < max_ - min_;
    setEnabled(enabled);
    if (autoVisible_ && parentWidget()) setVisible(enabled);
    if (notify && OnChange) OnChange(this);
    Invalidate();
}

int TQelScrollBar::GetPos() const {
    if (!ThumbDragged()) return pos_;
    return Clamped(pos_ + dragOffset_);
}

int TQelScrollBar::ArrowLength() const {
    // The button image holds the two arrows one above the other, so one arrow is half its height.
    if (!btnImage_.isNull()) return btnImage_.height() / 2;
    return scrollBarSize_;
}

TQelScrollBar::TPartSpan TQelScrollBar::PartSpan(int part) const {
    const int l = Length();
    // Too short for a track: the two arrows share the length and no thumb or track exists; at
    // length 30 they cover 0 .. 15 and 15 .. 30.
    if (l <= 2 * scrollBarSize_) {
        const int b = l / 2;
        if (part == spFirstArrow) return {0, b};
        if (part == spSecondArrow) return {b, b};
        return {};
    }
    const int b = ArrowLength();
    if (part == spFirstArrow) return {0, b};
    if (part == spSecondArrow) return {l - b, b};
    const int range = max_ - min_;
    if (page_ >= range || part < spThumb || part > spTrackAfter) return {};
    const int track = std::max(0, l - 2 * b);
    // The thumb gets the page's share of the track, at least kMinThumb and at most the track. With
    // length 121, arrows of 17, track 87, range 100 and page 20: 20 * 87 / 100 = 17.4 gives 17 (if
    // kMinThumb is no more); at pos 40 the offset is 40 * 70 / 80 = 35, so the thumb starts at 52.
    const int t = std::min(track, std::max(kMinThumb, RoundDiv(static_cast<double>(page_) * track / range)));
    const int o = RoundDiv(static_cast<double>(pos_ - min_) * (track - t) / (range - page_));
    switch (part) {
    case spThumb:
        return {b + o, t};
    case spTrackBefore:
        return {b, o};
    default:
        return {b + t + o, track - t - o};
    }
}

QRect TQelScrollBar::PartRect(int part) const {
    const TPartSpan s = PartSpan(part);
    if (kind_ == sbVertical) return QRect(0, s.Start, width(), s.Length);
    return QRect(s.Start, 0, s.Length, height());
}

int TQelScrollBar::HitTest(const QPoint& p) const {
    // A disabled bar, or one with nothing to scroll, hits no part.
    if (!isEnabled() || page_ >= max_ - min_ || !rect().contains(p)) return spNone;
    for (int part = spFirstArrow; part <= spTrackAfter; ++part)
        if (PartSpan(part).Length > 0 && PartRect(part).contains(p)) return part;
    return spNone;
}

void TQelScrollBar::Step(int part) {
    int p = pos_;
    switch (part) {
    case spFirstArrow:
        p -= smallChange_;
        break;
    case spSecondArrow:
        p += smallChange_;
        break;
    case spTrackBefore:
        p -= page_;
        break;
    case spTrackAfter:
        p += page_;
        break;
    default:
        break;
    }
    p = Clamped(p);
    // A thumb step moves nothing itself; the position it reports is GetPos with the drag offset.
    if (part == spThumb) {
        // A drag that comes back to where it started must be reported too, so the thumb step
        // compares with what the listeners saw last rather than with a zero offset.
        if (GetPos() == reportedPos_) return;
        reportedPos_ = GetPos();
    } else {
        // At either end a step changes nothing and fires no OnChange.
        if (p == pos_) return;
        pos_ = p;
        reportedPos_ = p;
    }
    if (OnChange) OnChange(this);
    Invalidate();
}

void TQelScrollBar::RepeatTick() {
    if (!timer_) return;
    // The first repeat comes after kFirstDelay, the rest every kRepeatInterval.
    timer_->setInterval(kRepeatInterval);
    // Steps only while the cursor is over the pressed part, so paging stops once the thumb reaches
    // the cursor.
    if (HitTest(lastPoint_) == pressedPart_) Step(pressedPart_);
}

void TQelScrollBar::mousePressEvent(QMouseEvent* e) {
    // Accepted for any button so the press does not go on to the parent.
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    pressPoint_ = p;
    lastPoint_ = p;
    dragOffset_ = 0;
    pressedPart_ = HitTest(p);
    if (pressedPart_ == spFirstArrow || pressedPart_ == spSecondArrow || pressedPart_ == spTrackBefore ||
        pressedPart_ == spTrackAfter) {
        Step(pressedPart_);
        if (!timer_) {
            // Made once; the reset on release deletes it, which stops the repeat.
            timer_ = std::make_unique<QTimer>();
            connect(timer_.get(), &QTimer::timeout, this, &TQelScrollBar::RepeatTick);
        }
        timer_->start(kFirstDelay);
    }
    Invalidate();
}

void TQelScrollBar::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if ((e->buttons() & Qt::LeftButton) && ThumbDragged()) {
        if (Along(p) != Along(lastPoint_)) {
            const int travel = PartSpan(spTrackBefore).Length + PartSpan(spTrackAfter).Length;
            // Pixel travel is scaled to position units over the free track: with 70 free pixels
            // and range minus page 80, a 35-pixel move gives an offset of 40.
            dragOffset_ = travel > 0 ? RoundDiv(static_cast<double>(Along(p) - Along(pressPoint_)) *
                                                (max_ - min_ - page_) / travel)
                                     : 0;
            lastPoint_ = p;
            Step(spThumb);
            Invalidate();
        }
    } else if (!(e->buttons() & Qt::LeftButton)) {
        // Without a button held, a repaint is only needed when the part under the cursor changes.
        if (HitTest(p) != HitTest(lastPoint_)) Invalidate();
    }
    lastPoint_ = p;
}

void TQelScrollBar::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    if (ThumbDragged()) {
        // A drag that ends away from the position last reported fires OnChange once more; then the
        // offset becomes pos_.
        if (OnChange && GetPos() != reportedPos_) OnChange(this);
        pos_ = GetPos();
        reportedPos_ = pos_;
    }
    dragOffset_ = 0;
    pressPoint_ = QPoint(-1, -1);
    pressedPart_ = spNone;
    timer_.reset();
    lastPoint_ = e->position().toPoint();
    Invalidate();
}

void TQelScrollBar::enterEvent(QEnterEvent* e) {
    TQelControl::enterEvent(e);
    const QPoint p = e->position().toPoint();
    if (HitTest(p) != HitTest(lastPoint_)) Invalidate();
    lastPoint_ = p;
}

void TQelScrollBar::leaveEvent(QEvent* e) {
    TQelControl::leaveEvent(e);
    // An off-bar point, so no part paints as hot.
    lastPoint_ = QPoint(-1, -1);
    Invalidate();
}

void TQelScrollBar::LayoutChanged() {
    if (QWidget* p = parentWidget())
        QCoreApplication::postEvent(p, new TQelMessageEvent(QM_LAYOUTCHANGED, 0, 0));
}

void TQelScrollBar::showEvent(QShowEvent* e) {
    TQelControl::showEvent(e);
    LayoutChanged();
}

void TQelScrollBar::hideEvent(QHideEvent* e) {
    TQelControl::hideEvent(e);
    LayoutChanged();
}

void TQelScrollBar::AdjustSize() {
    if (!autoSize_ || backImage_.isNull()) return;
    // The back image holds four frames side by side; one frame's width becomes the thickness: 68
    // pixels give 17.
    SetScrollBarSize(backImage_.width() / 4);
}

void TQelScrollBar::SkinChanged(TSkinManager*, const TSkinItem* item, bool reload) {
    if (reload) btnImage_ = backImage_ = thumbImage_ = QImage();
    if (!item) return;
    const auto image = [&](const char* name) {
        const QImage* img = nullptr;
        return item->ReadImage(QString::fromLatin1(name), img) && img ? *img : QImage();
    };
    btnImage_ = image("BtnImage");
    backImage_ = image("BackImage");
    thumbImage_ = image("ThumbnailImage");
}

void TQelScrollBar::SkinSchema(TSkinSchemaInfo& info) {
    info.Attributes << QStringLiteral("BtnImage") << QStringLiteral("BackImage")
                    << QStringLiteral("ThumbnailImage");
}

int TQelScrollBar::StateFrame(int part, const QPoint& cursor, int thickness) const {
    // Frame index: 3 disabled, 2 pressed, 1 under the cursor, 0 normal.
    if (!isEnabled() || max_ - min_ < page_) return 3;
    if (part == pressedPart_) return 2;
    const TPartSpan s = PartSpan(part);
    // Hot only while nothing is pressed and the cursor lies within the thickness and the part's
    // span, in vertical coordinates.
    if (pressedPart_ == spNone && cursor.x() >= 0 && cursor.x() < thickness && cursor.y() >= s.Start &&
        cursor.y() < s.Start + s.Length)
        return 1;
    return 0;
}

// Painted as a vertical bar; cursor is in the vertical bar's coordinates.
void TQelScrollBar::PaintVertical(QPainter& g, int thickness, int length, const QPoint& cursor) {
    if (thickness <= 0 || length <= 0) return;
    const bool disabled = !isEnabled() || page_ > max_ - min_;
    if (!backImage_.isNull()) {
        const int fw = backImage_.width() / 4, fh = backImage_.height();
        const auto track = [&](int frame, int y, int h) {
            if (h <= 0) return;
            const int sx = frame * fw;
            DrawImageSliced(g, backImage_, sx, 0, fw, fh, sx, fh / 2, 0, y, thickness, h);
        };
        // The whole track is drawn first in the normal or disabled frame. While dragging, PartSpan
        // still places the track parts around the thumb's old place, so they are not drawn.
        track(disabled ? 3 : 0, 0, length);
        if (!ThumbDragged())
            for (int part : {spTrackBefore, spTrackAfter}) {
                const TPartSpan s = PartSpan(part);
                track(StateFrame(part, cursor, thickness), s.Start, s.Length);
            }
    }
    if (!btnImage_.isNull()) {
        const int fw = btnImage_.width() / 4, fh = btnImage_.height() / 2;
        for (int part : {spFirstArrow, spSecondArrow}) {
            const TPartSpan s = PartSpan(part);
            if (s.Length <= 0) continue;
            const int sx = StateFrame(part, cursor, thickness) * fw, sy = (part - spFirstArrow) * fh;
            DrawImageSliced(g, btnImage_, sx, sy, fw, fh, sx + fw, sy + fh, 0, s.Start, thickness, s.Length);
        }
    }
    TPartSpan thumb = PartSpan(spThumb);
    if (!thumbImage_.isNull() && thumb.Length > 0) {
        if (ThumbDragged()) {
            const int lo = PartSpan(spFirstArrow).Length;
            const int hi = PartSpan(spSecondArrow).Start - thumb.Length;
            // The dragged thumb follows the cursor pixel for pixel rather than the rounded
            // position, held between the two arrows.
            thumb.Start = std::max(lo, std::min(thumb.Start + Along(lastPoint_) - Along(pressPoint_), hi));
        }
        const int fw = thumbImage_.width() / 4, fh = thumbImage_.height();
        const int sx = StateFrame(spThumb, cursor, thickness) * fw;
        DrawImageSliced(g, thumbImage_, sx, 0, fw, fh, sx + fw / 2, fh / 2, 0, thumb.Start, thickness,
                        thumb.Length);
    }
}

void TQelScrollBar::Paint(QPainter& g) {
    QPoint cursor(-1, -1);
    // The cursor matters only while it is over the bar or dragging the thumb.
    if (ThumbDragged() || underMouse()) cursor = lastPoint_;
    if (kind_ == sbVertical) {
        PaintVertical(g, width(), height(), cursor);
        return;
    }
    // A horizontal bar is the vertical one turned a quarter to the left: its top arrow is our left.
    const int thickness = height(), length = width();
    if (thickness <= 0 || length <= 0) return;
    QImage vertical(thickness, length, QImage::Format_ARGB32_Premultiplied);
    vertical.fill(Qt::transparent);
    {
        QPainter vg(&vertical);
        const QPoint swapped = cursor.x() < 0 ? cursor : QPoint(cursor.y(), cursor.x());
        PaintVertical(vg, thickness, length, swapped);
    }
    g.save();
    // Moving down by the thickness before turning brings the turned image back into the widget,
    // its top row (the first arrow) at the left edge.
    g.translate(0, thickness);
    g.rotate(-90);
    g.drawImage(0, 0, vertical);
    g.restore();
}
