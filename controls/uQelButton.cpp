/*
 * Implements skinned push buttons and check buttons on a shared base. The base tracks the mouse as
 * normal, hot or down, and turns a left click released inside, or a press key, into Press. Press
 * toggles the check for grouped buttons and then calls Click, which fires OnClick. Grouping works
 * through the parent's children: a button that changes sends them a group message with its index,
 * and a checked sender unchecks the other members of that group unless all may be up. Skin changes
 * load the image, font colour and font, and each subclass sizes itself from its caption and image
 * frames.
 */
#include "controls/uQelButton.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "skin/uQelGraphic.h"

TQelButtonControl::TQelButtonControl(QWidget* parent) : TQelControl(parent) {
    resize(100, 20);
    // Set directly rather than through SetAutoSize, so no resize happens during construction.
    autoSize_ = true;
    // Reached by Tab, never taken by a click: a click must leave the focus where the user typed.
    setFocusPolicy(Qt::TabFocus);
}

void TQelButtonControl::SetAutoSize(bool value) {
    if (autoSize_ == value) return;
    autoSize_ = value;
    AdjustSize();
}

void TQelButtonControl::SetCaption(const QString& value) {
    if (caption_ == value) return;
    caption_ = value;
    AdjustSize();
    Invalidate();
    if (QAccessible::isActive()) {
        QAccessibleEvent ev(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&ev);
    }
}

void TQelButtonControl::SetFontColor(QRgb value) {
    fontColor_ = value;
    Invalidate();
}

void TQelButtonControl::SetImage(const QImage& value) {
    image_ = value;
    AdjustSize();
    Invalidate();
}

// Every sibling receives the message, including non-buttons. The receiving event() filters by
// class, sender and group index.
void TQelButtonControl::NotifyGroup() {
    QWidget* p = parentWidget();
    if (!p) return;
    const QObjectList children = p->children();
    for (QObject* o : children)
        if (o != this) SendGroupChecked(o, groupIndex_, this);
}

void TQelButtonControl::SetGroupIndex(int value) {
    if (groupIndex_ == value) return;
    groupIndex_ = value;
    // Members of the new group take this button's allowAllUp_ and, if this one is checked and
    // all-up is not allowed, drop their own check.
    NotifyGroup();
}

void TQelButtonControl::SetChecked(bool value) {
    if (checked_ == value) return;
    // A radio member cannot uncheck itself: another member's check does it.
    if (checked_ && groupIndex_ != 0 && !allowAllUp_) return;
    checked_ = value;
    Invalidate();
    // Receivers clear their check in event() without calling NotifyGroup, so one check never sets
    // off a chain of messages.
    NotifyGroup();
    AnnounceChecked();
}

void TQelButtonControl::AnnounceChecked() {
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent ev(this, changed);
    QAccessible::updateAccessibility(&ev);
}

void TQelButtonControl::Click() {
    if (OnClick) OnClick(this);
}

// A disabled button does nothing. A grouped button goes through SetChecked, which may refuse to
// uncheck a radio member, but Click still fires either way.
void TQelButtonControl::Press() {
    if (!isEnabled()) return;
    if (groupIndex_ != 0)
        SetChecked(!checked_);
    else
        Invalidate();
    Click();
}

void TQelButtonControl::keyPressEvent(QKeyEvent* e) {
    if (!IsPressKey(e)) {
        TQelControl::keyPressEvent(e);
        return;
    }
    e->accept();
    Press();
}

// Only the caption's accelerator character counts, and the button and its parent must both be
// showing. This calls Click rather than Press, so a grouped button's check is left as it is.
bool TQelButtonControl::DialogChar(QChar c) {
    const QChar accel = AcceleratorChar(caption_);
    if (accel.isNull() || accel != c) return false;
    if (!isVisible() || !isEnabled() || !parentWidget() || !parentWidget()->isVisible()) return false;
    Click();
    return true;
}

bool TQelButtonControl::event(QEvent* e) {
    if (static_cast<int>(e->type()) == QM_GROUPCHECKED) {
        auto& msg = static_cast<TQelMessageEvent&>(*e);
        auto* sender = qobject_cast<TQelButtonControl*>(msg.GroupSender());
        if (sender && sender != this && groupIndex_ != 0 && msg.GroupIndex() == groupIndex_) {
            // Copying the sender's allowAllUp_ keeps the whole group on one rule, namely the one
            // set by the member that last changed.
            allowAllUp_ = sender->allowAllUp_;
            if (!allowAllUp_ && checked_ && sender->checked_) {
                checked_ = false;
                Invalidate();
                AnnounceChecked();
            }
        }
        // Returns true for every group message, whether or not it applied here, so it never
        // reaches the base class.
        return true;
    }
    // skinFontChange_ is true only while SkinChanged sets the font, so a skin's font does not
    // resize the control.
    if (e->type() == QEvent::FontChange && !skinFontChange_) AdjustSize();
    return TQelControl::event(e);
}

void TQelButtonControl::SkinChanged(TSkinManager*, const TSkinItem* item, bool reload) {
    // reload only clears the image. With no skin item, the colour and font are left as they were.
    if (reload) image_ = QImage();
    if (!item) return;
    const QImage* img = nullptr;
    image_ = item->ReadImage(QStringLiteral("Image"), img) && img ? *img : QImage();
    if (!item->ReadColor(QStringLiteral("FontColor"), fontColor_)) fontColor_ = 0;
    skinFontChange_ = true;
    setFont(ReadSkinFont(*item, font()));
    skinFontChange_ = false;
}

void TQelButtonControl::SkinSchema(TSkinSchemaInfo& info) {
    info.Attributes << QStringLiteral("Image") << QStringLiteral("FontColor") << QStringLiteral("FontName")
                    << QStringLiteral("FontSize");
}

void TQelButtonControl::SetState(TDirectState s) {
    if (state_ == s) return;
    state_ = s;
    Invalidate();
}

void TQelButtonControl::enterEvent(QEnterEvent* e) {
    const bool inside = rect().contains(e->position().toPoint());
    // Re-entering while still holding the button shows it down again. Otherwise it shows hot.
    SetState(pressed_ && inside ? dsDown : dsHot);
    if (OnMouseEnter) OnMouseEnter(this);
}

void TQelButtonControl::leaveEvent(QEvent*) {
    SetState(dsNormal);
    if (OnMouseLeave) OnMouseLeave(this);
}

void TQelButtonControl::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    pressed_ = true;
    SetState(dsDown);
}

void TQelButtonControl::mouseMoveEvent(QMouseEvent* e) {
    const bool inside = rect().contains(e->position().toPoint());
    if (inside)
        SetState(pressed_ ? dsDown : dsHot);
    else if (pressed_)
        SetState(dsHot);
}

void TQelButtonControl::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    // Only the left button that started a press finishes one. Releasing outside the rect cancels
    // it after the state is reset.
    if (!pressed_ || e->button() != Qt::LeftButton) return;
    pressed_ = false;
    SetState(dsHot);
    if (!rect().contains(e->position().toPoint())) return;
    Press();
}

void TQelButtonControl::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            // Clears any press in progress, so enabling the button again does not start it
            // half-pressed.
            pressed_ = false;
            state_ = dsNormal;
        }
        Invalidate();
    }
    TQelControl::changeEvent(e);
}

void TQelButtonControl::SetSizeKeepingCentre(int w, int h) {
    if (w == width() && h == height()) return;
    const QRect g = geometry();
    // Keeps x and the vertical centre. For example, y 10 and height 20 resized to 30 give y = 10 +
    // (20 − 30) / 2 = 5.
    setGeometry(g.x(), g.y() + (g.height() - h) / 2, w, h);
}

// ---------------------------------------------------------------------------------------------

TQelButton::TQelButton(QWidget* parent) : TQelButtonControl(parent) {}

// Default and cancel exclude each other: setting one to true clears the other, while setting one
// to false leaves the other unchanged.
void TQelButton::SetDefault(bool value) {
    default_ = value;
    if (value) cancel_ = false;
}

void TQelButton::SetCancel(bool value) {
    cancel_ = value;
    if (value) default_ = false;
}

bool TQelButton::DialogKey(int key, Qt::KeyboardModifiers modifiers) {
    // Any modifier refuses the key. Return or Enter only click a default button, and Escape only
    // clicks a cancel button.
    if (modifiers != Qt::NoModifier) return false;
    const bool enter = (key == Qt::Key_Return || key == Qt::Key_Enter) && default_;
    const bool escape = key == Qt::Key_Escape && cancel_;
    if (!enter && !escape) return false;
    if (!isVisible() || !isEnabled()) return false;
    Click();
    return true;
}

void TQelButton::Paint(QPainter& g) {
    PaintFace(g);
    if (!Caption().isEmpty())
        DrawTextGdi(g, QRectF(0, 0, width(), height()), font(), 1, Caption(), CaptionColor());
    if (OnPaint) OnPaint(this, g, state_);
}

void TQelButton::PaintFace(QPainter& g) {
    if (image_.isNull()) {
        const QRgb colours[2] = {0xFF000000, 0xFFFFFFFF};
        FillGradientRect(g, QRectF(0, 0, width(), height()), colours, gmHorizontal, 1);
    } else {
        // The image is four frames side by side: normal, hot, down and disabled. Disabled takes
        // priority over the mouse state.
        const int fw = image_.width() / 4;
        int frame = 0;
        if (!isEnabled())
            frame = 3;
        else if (state_ == dsHot)
            frame = 1;
        else if (state_ == dsDown)
            frame = 2;
        const int start = frame * fw;
        DrawImageSliced(g, image_, start, 0, fw, image_.height(), start + fw / 2, image_.height(), 0, 0,
                        width(), height());
    }
}

QRgb TQelButton::CaptionColor() const {
    if (isEnabled() || image_.isNull() || qAlpha(fontColor_) == 0) return fontColor_;
    // A disabled caption at full strength reads as a button one can press: take it two thirds of
    // the way to the disabled frame's own colour.
    const int fw = image_.width() / 4;
    // The disabled frame's colour is sampled at its centre. With text red 0 and background red
    // 255, fade gives (0 + 510) / 3 = 170. A transparent sample instead keeps the text colour at a
    // third of its alpha, for example 255 becoming 85.
    const QColor back = image_.pixelColor(3 * fw + fw / 2, image_.height() / 2);
    const QColor text = QColor::fromRgba(fontColor_);
    if (back.alpha() == 0) return qRgba(text.red(), text.green(), text.blue(), qAlpha(fontColor_) / 3);
    const auto fade = [](int t, int b) { return (t + 2 * b) / 3; };
    return qRgba(fade(text.red(), back.red()), fade(text.green(), back.green()),
                 fade(text.blue(), back.blue()), qAlpha(fontColor_));
}

void TQelButton::AdjustSize() {
    if (!AutoSize() || Align() != alNone) return;
    int h = 20;
    if (!Caption().isEmpty())
        h = static_cast<int>(std::ceil(MeasureText(font(), Caption()).height())) + 4;
    else if (!image_.isNull())
        h = 0;
    // With an image, the height is always the image's own height, whatever the caption measures.
    // Without one it is the caption height plus 4, or 20 when there is no caption. The width is
    // kept.
    if (!image_.isNull()) h = image_.height();
    SetSizeKeepingCentre(width(), h);
}

// ---------------------------------------------------------------------------------------------

TQelCheckButton::TQelCheckButton(QWidget* parent) : TQelButtonControl(parent) {
    SetPixelHitTest(false);
    // Lets a grouped check button be unchecked by its own press, and passes that rule to group
    // members through the group message.
    allowAllUp_ = true;
}

void TQelCheckButton::Paint(QPainter& g) {
    int boxRight = 0;
    if (!image_.isNull()) {
        // Eight frames: 0–3 unchecked and 4–7 checked, each as normal, hot, down and disabled. The
        // frame is drawn at its own size, centred vertically.
        const int fw = image_.width() / 8;
        int frame = checked_ ? 4 : 0;
        if (!isEnabled())
            frame += 3;
        else if (state_ == dsHot)
            frame += 1;
        else if (state_ == dsDown)
            frame += 2;
        const int start = frame * fw;
        const int ih = image_.height();
        DrawImageSliced(g, image_, start, 0, fw, ih, start + fw, ih, 0, (height() - ih) / 2, fw, ih);
        boxRight = fw;
    } else {
        // Without an image, a 12×12 box is drawn in the font colour, crossed when checked. The
        // caption starts at 13.
        const int top = (height() - 13) / 2;
        g.save();
        g.setRenderHint(QPainter::Antialiasing, false);
        g.setPen(QPen(QColor::fromRgba(fontColor_), 0));
        g.setBrush(Qt::NoBrush);
        g.drawRect(0, top, 12, 12);
        if (checked_) {
            g.drawLine(2, top + 2, 10, top + 10);
            g.drawLine(10, top + 2, 2, top + 10);
        }
        g.restore();
        boxRight = 13;
    }
    if (!Caption().isEmpty())
        DrawTextGdi(g, QRectF(boxRight, 0, width() - boxRight, height()), font(), 0, Caption(), fontColor_);
    if (OnPaint) OnPaint(this, g, state_);
}

void TQelCheckButton::AdjustSize() {
    if (!AutoSize() || Align() != alNone) return;
    double w = 0, h = 0;
    if (!Caption().isEmpty()) {
        const QSizeF text = MeasureText(font(), Caption());
        w = text.width() + 6;
        h = text.height() + 4;
    }
    if (!image_.isNull()) {
        // One frame's width is added. For example, text of 50×15 without an image gives w = 56 +
        // 14 = 70 and h = max(19, 19) = 19.
        w += image_.width() / 8;
        h = std::max(h, static_cast<double>(image_.height()));
    } else {
        w += 14;
        h = std::max(h, 19.0);
    }
    SetSizeKeepingCentre(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}
