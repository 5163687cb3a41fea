/*
 * TQelCustomLabel keeps a caption and a string format. With auto size on, it resizes itself to the
 * measured text while holding the edge its alignment points to. TQelLabel draws the caption in the
 * skin colour or the palette's, hands mouse, key and context-menu input to its callbacks, and
 * moves focus to its focus control when its accelerator character is typed. A click is a left
 * press and a left release, both inside the label.
 */
#include "controls/uQelLabel.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

TQelCustomLabel::TQelCustomLabel(QWidget* parent) : TQelControl(parent) {
    SetPixelHitTest(false);
}

// Equal text returns early, so a repeated value raises no resize, repaint or accessibility event.
void TQelCustomLabel::SetCaption(const QString& value) {
    if (caption_ == value) return;
    caption_ = value;
    AdjustSize();
    Invalidate();
    // Screen readers learn of the new name only when accessibility is running.
    if (QAccessible::isActive()) {
        QAccessibleEvent ev(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&ev);
    }
}

void TQelCustomLabel::SetAutoSize(bool value) {
    if (autoSize_ == value) return;
    autoSize_ = value;
    AdjustSize();
}

void TQelCustomLabel::AdjustSize() {
    if (!autoSize_) return;
    // An empty caption gives a 10 by 10 box. Text gets 3 pixels of width and 2 of height on top of
    // its measure, rounded up.
    int w = 10, h = 10;
    if (!caption_.isEmpty()) {
        const QSizeF s = MeasureText(font(), caption_, 0, &format_);
        w = static_cast<int>(std::ceil(s.width() + 3));
        h = static_cast<int>(std::ceil(s.height() + 2));
    }
    const QRect g = geometry();
    // An unchanged size returns before setGeometry, so no move or resize events follow.
    if (w == g.width() && h == g.height()) return;
    int left = g.x(), top = g.y();
    // Right alignment keeps the right edge: at x 100, a width of 50 shrinking to 40 makes left
    // 110, and the right edge stays at 150. Centred labels keep their centre, and the same holds
    // vertically.
    if (format_.Alignment & Qt::AlignHCenter)
        left += (g.width() - w) / 2;
    else if (format_.Alignment & Qt::AlignRight)
        left += g.width() - w;
    if (format_.LineAlignment & Qt::AlignVCenter)
        top += (g.height() - h) / 2;
    else if (format_.LineAlignment & Qt::AlignBottom)
        top += g.height() - h;
    setGeometry(left, top, w, h);
}

bool TQelCustomLabel::event(QEvent* e) {
    // Font changes made by SkinChanged leave the size alone; any other font change refits the
    // label.
    if (e->type() == QEvent::FontChange && !skinFontChange_) AdjustSize();
    return TQelControl::event(e);
}

void TQelCustomLabel::SkinChanged(TSkinManager*, const TSkinItem* item, bool) {
    if (!item) return;
    skinFontChange_ = true;
    setFont(ReadSkinFont(*item, font()));
    skinFontChange_ = false;
}

void TQelCustomLabel::SkinSchema(TSkinSchemaInfo& info) {
    info.Attributes << QStringLiteral("FontName") << QStringLiteral("FontSize");
}

// ---------------------------------------------------------------------------------------------

TQelLabel::TQelLabel(QWidget* parent) : TQelCustomLabel(parent) {
    format_.LineAlignment = Qt::AlignVCenter;
    format_.ShowPrefix = true;
    // Unlike the base class, a plain label sizes itself by default and treats the ampersand prefix
    // as an accelerator.
    autoSize_ = true;
}

void TQelLabel::SetNoWrap(bool value) {
    if (format_.NoWrap == value) return;
    format_.NoWrap = value;
    AdjustSize();
    Invalidate();
}

void TQelLabel::SetFontColor(QRgb value) {
    fontColor_ = value;
    Invalidate();
}

void TQelLabel::Paint(QPainter& g) {
    if (OnPaint) {
        OnPaint(this, g);
        return;
    }
    if (Caption().isEmpty()) return;
    // Without a skin the palette's foreground is used, forced opaque; a skin colour with zero
    // alpha draws nothing.
    const QRgb color = SkinEnabled() ? fontColor_ : (palette().color(foregroundRole()).rgb() | 0xFF000000);
    if (qAlpha(color) == 0) return;
    g.save();
    g.setFont(MakeGdipFont(font()));
    g.setPen(QColor::fromRgba(color));
    g.drawText(QRectF(0, 0, width(), height()), StringFormatFlags(format_), Caption());
    g.restore();
}

bool TQelLabel::DialogChar(QChar c) {
    // Only a label that has a focus control, is enabled and shows prefixes reacts to its
    // accelerator.
    if (!focusControl_ || !isEnabled() || !format_.ShowPrefix) return false;
    const QChar accel = AcceleratorChar(Caption());
    if (accel.isNull() || accel != c) return false;
    // The target must be able to take focus now; otherwise the character is left for other
    // controls.
    if (!focusControl_->isEnabled() || !focusControl_->isVisible() ||
        focusControl_->focusPolicy() == Qt::NoFocus)
        return false;
    focusControl_->setFocus(Qt::ShortcutFocusReason);
    return true;
}

void TQelLabel::SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) {
    TQelCustomLabel::SkinChanged(manager, item, reload);
    if (item) item->ReadColor(QStringLiteral("FontColor"), fontColor_);
}

void TQelLabel::SkinSchema(TSkinSchemaInfo& info) {
    TQelCustomLabel::SkinSchema(info);
    info.Attributes << QStringLiteral("FontColor");
}

void TQelLabel::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() == Qt::LeftButton) clickPressed_ = true;
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), e->position().toPoint().x(),
                    e->position().toPoint().y());
}

void TQelLabel::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove)
        OnMouseMove(this, e->modifiers(), e->position().toPoint().x(), e->position().toPoint().y());
}

void TQelLabel::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    // The click is decided before clickPressed_ is cleared, and it needs the press to have begun
    // on this label.
    const bool click =
        clickPressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    if (e->button() == Qt::LeftButton) clickPressed_ = false;
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), e->position().toPoint().x(),
                  e->position().toPoint().y());
    // OnMouseUp runs before OnClick.
    if (click && OnClick) OnClick(this);
}

void TQelLabel::keyPressEvent(QKeyEvent* e) {
    // Labels without OnClick, and keys other than press keys, go on to the base class.
    if (!IsPressKey(e) || !OnClick) {
        TQelCustomLabel::keyPressEvent(e);
        return;
    }
    e->accept();
    // A disabled label still consumes the press key but does not click.
    if (isEnabled()) OnClick(this);
}

void TQelLabel::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
    if (OnDblClick) OnDblClick(this);
}

void TQelLabel::contextMenuEvent(QContextMenuEvent* e) {
    bool handled = false;
    if (OnContextPopup) OnContextPopup(this, e->pos(), handled);
    // An unhandled event is ignored and goes on to the parent.
    if (handled)
        e->accept();
    else
        e->ignore();
}

void TQelLabel::enterEvent(QEnterEvent*) {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TQelLabel::leaveEvent(QEvent*) {
    if (OnMouseLeave) OnMouseLeave(this);
}
