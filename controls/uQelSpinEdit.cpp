#include "controls/uQelSpinEdit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "skin/uQelGraphic.h"

// ---------------------------------------------------------------------------------------------
// TQelSpinButton

TQelSpinButton::TQelSpinButton(QWidget* parent) : TQelControl(parent) {
    // The button sits on a text field: a click between the arrow pictures must not land in the text.
    SetPixelHitTest(false);
    setCursor(Qt::ArrowCursor);
    resize(15, 17);
    connect(&timer_, &QTimer::timeout, this, &TQelSpinButton::RepeatTick);
}

void TQelSpinButton::SetArrowImage(const QImage& value) {
    arrowImage_ = value;
    Invalidate();
}

void TQelSpinButton::resizeEvent(QResizeEvent* e) {
    const int split = height() / 2 + 1;
    upRect_ = QRect(0, 0, width(), split);
    downRect_ = QRect(0, split, width(), height() - split);
    TQelControl::resizeEvent(e);
}

// Edges count as inside, the right and bottom ones included.
int TQelSpinButton::PartAt(const QPoint& p) const {
    const auto inside = [&](const QRect& r) {
        return p.x() >= r.left() && p.x() <= r.left() + r.width() && p.y() >= r.top() &&
               p.y() <= r.top() + r.height();
    };
    if (inside(upRect_)) return kUp;
    if (inside(downRect_)) return kDown;
    return kNone;
}

void TQelSpinButton::SetHotPart(int part) {
    if (part == hotPart_) return;
    hotPart_ = part;
    timer_.stop();
    Invalidate();
}

void TQelSpinButton::Step(int part) {
    if (part == kUp) {
        if (OnUpClick) OnUpClick(this);
    } else if (part == kDown) {
        if (OnDownClick) OnDownClick(this);
    }
}

void TQelSpinButton::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    // The press itself says which arrow it is on, even when no move came before it.
    SetHotPart(PartAt(e->position().toPoint()));
    pressed_ = true;
    Invalidate();
    if (hotPart_ == kNone) return;
    heldMs_ = 0;
    Step(hotPart_);
    timer_.start(kFirstDelay);
}

void TQelSpinButton::mouseMoveEvent(QMouseEvent* e) {
    SetHotPart(PartAt(e->position().toPoint()));
}

void TQelSpinButton::RepeatTick() {
    // Counted from the ticks, not a clock: a late tick must not make a jump.
    heldMs_ += timer_.interval();
    timer_.setInterval(kRepeatInterval);
    if (hotPart_ == kNone) {
        timer_.stop();
        return;
    }
    stepFactor_ = heldMs_ >= kSpeedUpAfter ? speedUpFactor_ : 1;
    Step(hotPart_);
    stepFactor_ = 1;
}

void TQelSpinButton::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    timer_.stop();
    pressed_ = false;
    Invalidate();
}

void TQelSpinButton::leaveEvent(QEvent* e) {
    timer_.stop();
    hotPart_ = kNone;
    Invalidate();
    TQelControl::leaveEvent(e);
}

void TQelSpinButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            timer_.stop();
            pressed_ = false;
        }
        Invalidate();
    }
    TQelControl::changeEvent(e);
}

void TQelSpinButton::Paint(QPainter& g) {
    if (arrowImage_.isNull()) {
        g.fillRect(rect(), QColor(0xFF, 0, 0));
        g.fillRect(upRect_, QColor(0, 0, 0xFF));
        g.fillRect(downRect_, QColor(0, 0xFF, 0xFF));
        return;
    }
    const int cw = arrowImage_.width() / 4;
    const int ch = arrowImage_.height() / 2;
    const auto drawArrow = [&](const QRect& r, int part, int row) {
        int column = 0;
        if (!isEnabled())
            column = 3;
        else if (hotPart_ != part)
            column = 0;
        else
            column = pressed_ ? 2 : 1;
        const int sx = column * cw, sy = row * ch;
        DrawImageSliced(g, arrowImage_, sx, sy, cw, ch, sx + cw, sy + ch, r.x() + (r.width() - cw) / 2,
                        r.y() + (r.height() - ch) / 2, cw, ch);
    };
    drawArrow(upRect_, kUp, 0);
    drawArrow(downRect_, kDown, 1);
}

// ---------------------------------------------------------------------------------------------
// TQelSpinEdit

TQelSpinEdit::TQelSpinEdit(QWidget* parent) : QLineEdit(parent), TQelSkinned(this) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The frame ring, painted by us once a skin is applied.
    setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    // Text arrives by typing or the arrows only.
    setAcceptDrops(false);
    color_ = QApplication::palette().color(QPalette::Base).rgb() | 0xFF000000;
    ApplyPalette();

    button_ = new TQelSpinButton(this);
    button_->OnUpClick = [this](QObject*) { StepBy(button_->StepFactor()); };
    button_->OnDownClick = [this](QObject*) { StepBy(-button_->StepFactor()); };

    connect(this, &QLineEdit::textChanged, this, [this] {
        update();
        // Typing is not a change yet: the value changes when the typed text is applied.
        if (!quiet_ && (!typedEntry_ || ownText_) && OnChange) OnChange(this);
    });
    quiet_ = true;
    setText(TextFor(value_));
    quiet_ = false;
    resize(121, 21);
    PlaceButton();
}

void TQelSpinEdit::ApplyPalette() {
    QPalette p = palette();
    const QColor text = QColor::fromRgb(fontColor_ & 0x00FFFFFF);
    const QColor base = QColor::fromRgba(color_);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Base, base);
        if (g != QPalette::Disabled) p.setColor(g, QPalette::Text, text);
        // A read-only value is shown, not edited: a selection in it would only look like a fault.
        const QPalette app = QApplication::palette();
        p.setColor(g, QPalette::Highlight, isReadOnly() ? base : app.color(g, QPalette::Highlight));
        p.setColor(g, QPalette::HighlightedText,
                   isReadOnly() ? p.color(g, QPalette::Text) : app.color(g, QPalette::HighlightedText));
    }
    setPalette(p);
}

void TQelSpinEdit::SetBorderColor(QRgb value) {
    borderColor_ = value;
    update();
}

void TQelSpinEdit::SetColor(QRgb value) {
    color_ = value;
    ApplyPalette();
    update();
}

void TQelSpinEdit::SetFontColor(QRgb value) {
    fontColor_ = value;
    ApplyPalette();
    update();
}

int LimitSpinValue(int64_t value, int minValue, int maxValue) {
    if (minValue != maxValue) {
        if (value < minValue)
            value = minValue;
        else if (value > maxValue)
            value = maxValue;
    }
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int TQelSpinEdit::Limited(int64_t value) const {
    return LimitSpinValue(value, minValue_, maxValue_);
}

QString TQelSpinEdit::TextFor(int value) {
    QString text = QString::number(value);
    if (onTextFormat_) onTextFormat_(this, value, text);
    return text;
}

void TQelSpinEdit::SetValue(int value) {
    ChangeValue(value);
}

bool TQelSpinEdit::ChangeValue(int value) {
    const int n = Limited(value);
    bool allow = true;
    if (OnChanging) OnChanging(this, n, allow);
    if (!allow) return false;
    value_ = n;
    const bool own = std::exchange(ownText_, true);
    setText(TextFor(n));
    ownText_ = own;
    return true;
}

void TQelSpinEdit::RestoreText() {
    const bool quiet = std::exchange(quiet_, true);
    setText(TextFor(value_));
    quiet_ = quiet;
}

void TQelSpinEdit::SetValueQuietly(int value) {
    if (value == value_) return;
    quiet_ = true;
    value_ = Limited(value);
    setText(TextFor(value_));
    quiet_ = false;
}

void TQelSpinEdit::SetOnTextFormat(TSpinValueFormat value) {
    if (value && !typedEntry_) setReadOnly(true);
    onTextFormat_ = std::move(value);
    SetValue(value_);
}

void TQelSpinEdit::SetTypedEntry(bool value, TSpinTextParse parse) {
    typedEntry_ = value;
    parse_ = std::move(parse);
    if (value)
        setReadOnly(false);
    else if (onTextFormat_)
        setReadOnly(true);
}

namespace {
bool ParseWholeNumber(const QString& text, int& value) {
    if (text.isEmpty() || text.size() > 9) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    value = text.toInt();
    return true;
}
} // namespace

bool TQelSpinEdit::ApplyTypedText() {
    if (!typedEntry_) return true;
    const QString typed = text();
    // Nothing typed: the value stays exactly as it is, even where the text shows it rounded.
    if (typed == TextFor(value_)) return true;
    int value = 0;
    const bool ok = parse_ ? parse_(this, typed, value) : ParseWholeNumber(typed, value);
    // The shown text first, so the new value's text is a change even when it reads as typed.
    RestoreText();
    return ok && ChangeValue(value);
}

void TQelSpinEdit::StepBy(int steps) {
    if (isReadOnly() && !onTextFormat_) {
        Beep();
        return;
    }
    // A pending typed text counts first, so the arrow steps from what the box shows.
    ApplyTypedText();
    SetValue(Limited(static_cast<int64_t>(value_) + static_cast<int64_t>(increment_) * steps));
}

void TQelSpinEdit::UpClick() {
    StepBy(1);
}

void TQelSpinEdit::DownClick() {
    StepBy(-1);
}

void TQelSpinEdit::Beep() {
    QApplication::beep();
}

// ---------------------------------------------------------------------------------------------
// Keyboard and clipboard

bool TQelSpinEdit::IsValidChar(QChar c) const {
    const QString sep = QLocale().decimalPoint();
    const bool isControl = c.unicode() < 0x20;
    bool valid = c == QLatin1Char('+') || c == QLatin1Char('-') ||
                 (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (!sep.isEmpty() && c == sep.at(0)) ||
                 (isControl && c != QLatin1Char('\r'));
    if (!editorEnabled_ && valid && (!isControl || c == QLatin1Char('\b'))) valid = false;
    return valid;
}

bool TQelSpinEdit::CanPaste(QClipboard::Mode mode) const {
    if (!editorEnabled_ || isReadOnly()) return false;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    // A typed text is checked when it is applied.
    if (typedEntry_) return !clipboard->text(mode).isEmpty();
    bool ok = false;
    clipboard->text(mode).toInt(&ok, 10);
    return ok;
}

bool TQelSpinEdit::CanCut() const {
    return editorEnabled_ && !isReadOnly();
}

void TQelSpinEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Up)
        UpClick();
    else if (e->key() == Qt::Key_Down)
        DownClick();

    if (typedEntry_ && !isReadOnly()) {
        // Enter over an untouched text still goes to the window, beeping as before.
        const bool typed = text() != TextFor(value_);
        if (typed && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            ApplyTypedText();
            selectAll();
            e->accept();
            return;
        }
        if (typed && e->key() == Qt::Key_Escape) {
            RestoreText();
            selectAll();
            e->accept();
            return;
        }
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (!enter && !e->matches(QKeySequence::Paste) && !e->matches(QKeySequence::Cut)) {
            QLineEdit::keyPressEvent(e);
            return;
        }
    }

    if (e->matches(QKeySequence::Paste)) {
        if (CanPaste(QClipboard::Clipboard)) QLineEdit::keyPressEvent(e);
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Cut)) {
        if (CanCut()) QLineEdit::keyPressEvent(e);
        e->accept();
        return;
    }

    // Keys that type a character (Delete counts as one) pass the character rules.
    QChar c;
    if (e->key() == Qt::Key_Delete)
        c = QChar(0x7F);
    else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        c = QLatin1Char('\r');
    else if (e->key() == Qt::Key_Backspace)
        c = QLatin1Char('\b');
    else if (!e->text().isEmpty())
        c = e->text().at(0);
    if (!c.isNull()) {
        const bool valid = c == QChar(0x7F) ? editorEnabled_ : IsValidChar(c);
        if (!valid) {
            Beep();
            // Enter still reaches the window, so a dialog's default button works.
            if (c == QLatin1Char('\r'))
                e->ignore();
            else
                e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TQelSpinEdit::contextMenuEvent(QContextMenuEvent* e) {
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (!menu) return;
    for (QAction* a : menu->actions()) {
        const QString name = a->objectName();
        if ((name == QLatin1String("edit-paste") && !CanPaste(QClipboard::Clipboard)) ||
            (name == QLatin1String("edit-cut") && !CanCut()) ||
            (name == QLatin1String("edit-delete") && !CanCut()))
            a->setEnabled(false);
    }
    menu->exec(e->globalPos());
}

// The selection paste of the middle button follows the paste rule too.
void TQelSpinEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::MiddleButton && !CanPaste(QClipboard::Selection)) {
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void TQelSpinEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (autoSelect_ && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) selectAll();
}

void TQelSpinEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // The context menu takes the focus only for a moment.
    if (typedEntry_ && e->reason() != Qt::PopupFocusReason) ApplyTypedText();
    if (minValue_ != maxValue_ && (value_ < minValue_ || value_ > maxValue_)) SetValue(value_);
}

// ---------------------------------------------------------------------------------------------
// Layout and painting

int TQelSpinEdit::MinHeight() const {
    const int h = QFontMetrics(font()).height();
    const int sys = QFontMetrics(QApplication::font()).height();
    // One pixel of system border, four times.
    return h + std::min(h, sys) / 4 + 4 * 1 + 2;
}

void TQelSpinEdit::PlaceButton() {
    const int bw = button_->width();
    // Flush with the right and top edges of the client area, its full height.
    button_->setGeometry(width() - bw - kBorder, kBorder, bw, std::max(0, height() - 2 * kBorder));
    setTextMargins(0, 0, bw + 2, 0);
}

void TQelSpinEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    const int minHeight = MinHeight();
    // Placed here as well: while the edit is not shown yet, raising the height sends no new event.
    if (height() < minHeight) resize(width(), minHeight);
    PlaceButton();
}

void TQelSpinEdit::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    const QWidget* p = parentWidget();
    if (!skinned_ || !p || !p->isVisible()) return;
    QPainter g(this);
    const QRect client = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    g.setClipRegion(QRegion(rect()) - QRegion(client));
    g.fillRect(rect(), QColor::fromRgba(color_));
    if (qAlpha(borderColor_) != 0) {
        g.setBrush(Qt::NoBrush);
        g.setPen(QPen(QColor::fromRgba(borderColor_), 0));
        g.drawRect(rect().adjusted(0, 0, -1, -1));
        // The classic white inner line; a skin field colour of its own stays flat instead.
        if (!skinBack_) {
            g.setPen(QPen(Qt::white, 0));
            g.drawRect(rect().adjusted(1, 1, -2, -2));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Skin

bool TQelSpinEdit::event(QEvent* e) {
    if (SkinEvent(e)) return true;
    if (e->type() == QEvent::ReadOnlyChange) ApplyPalette();
    return QLineEdit::event(e);
}

void TQelSpinEdit::SkinSchema(TSkinSchemaInfo& info) {
    info.Attributes << QStringLiteral("BorderColor") << QStringLiteral("ArrowImage")
                    << QStringLiteral("FontColor") << QStringLiteral("BackColor");
}

void TQelSpinEdit::SkinChanged(TSkinManager*, const TSkinItem* item, bool reload) {
    // The manager has dropped the images of the last skin.
    if (reload) button_->SetArrowImage(QImage());
    if (!item) return;
    if (!item->ReadColor(QStringLiteral("BorderColor"), borderColor_)) borderColor_ = 0xFF000000;
    const QImage* img = nullptr;
    const QImage arrow = item->ReadImage(QStringLiteral("ArrowImage"), img) && img ? *img : QImage();
    QRgb fontColor = 0xFF000000;
    item->ReadColor(QStringLiteral("FontColor"), fontColor);
    SetFontColor(0xFF000000 | (fontColor & 0x00FFFFFF));
    // Beyond the three classic attributes: a dark skin needs a dark field.
    QRgb back = 0;
    skinBack_ = item->ReadColor(QStringLiteral("BackColor"), back) && qAlpha(back) != 0;
    SetColor(skinBack_ ? (0xFF000000 | back)
                       : (QApplication::palette().color(QPalette::Base).rgb() | 0xFF000000));
    button_->SetArrowImage(arrow);
}

void TQelSpinEdit::AfterSkinChanged(const TSkinItem* item, TQelMessageEvent& msg) {
    // Without an element the edit keeps everything it had.
    if (!item) return;
    CommonSkinStep(this, item, msg);
    skinned_ = true;
    update();
}
