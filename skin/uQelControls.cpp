/*
 * Gives skinned widgets their shared behaviour: skin messages, keyboard focus marks, dialog keys,
 * anchoring to a parent's edges, hit areas shaped like their painting, and a redirector that
 * paints and skins a widget it is attached to. A QM_SKINCHANGED event reaches
 * TQelSkinned::SkinEvent, which calls the subclass's SkinChanged and then CommonSkinStep.
 * CommonSkinStep places, anchors and sizes the widget from its skin item and forwards the message
 * to its child objects. TQelControl takes its clickable shape from what Paint draws and rebuilds
 * it on resize, show, focus changes and Invalidate. TMessageRedirector works through an event
 * filter on its attached widget and that widget's child widgets.
 */
#include "skin/uQelControls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Numeric.h"
#include "skin/uQelGraphic.h"

namespace {

// Upper limit for any coordinate or size a skin may set.
constexpr int kMaxControlEdge = 8192;

// Keeps a control's distances to its parent's anchored edges while the parent resizes.
class TAnchorBinding : public QObject {
public:
    // Owned by the control as its QObject parent, so it dies with the control. It filters the
    // control for reparenting and the parent for resizes.
    explicit TAnchorBinding(QWidget* control) : QObject(control), control_(control) {
        control->installEventFilter(this);
        Watch(control->parentWidget());
    }

    // Left|top alone makes Apply change nothing, which is why SetControlAnchors creates no binding
    // for it.
    TAnchors anchors = akLeft | akTop;

    // Takes the control's current place as the designed one.
    void Rebase() {
        // Without a parent the recorded size is invalid, so the next Apply only records the
        // parent's size and moves nothing.
        QWidget* p = control_->parentWidget();
        parentSize_ = p ? p->size() : QSize();
        applied_ = control_->geometry();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // A new parent brings new edges, so the filter moves to it and the current place becomes
        // the designed one.
        if (watched == control_ && e->type() == QEvent::ParentChange) {
            Watch(control_->parentWidget());
            Rebase();
        } else if (watched == parent_ && e->type() == QEvent::Resize) {
            Apply();
        }
        // Only observes: every event goes on to its receiver.
        return false;
    }

private:
    void Watch(QWidget* p) {
        // parent_ is a QPointer, so a destroyed parent reads as null and no filter removal is
        // tried on it.
        if (parent_) parent_->removeEventFilter(this);
        parent_ = p;
        if (p) p->installEventFilter(this);
    }

    void Apply() {
        if (!parent_) return;
        const QSize now = parent_->size();
        // Someone moved the control since we last placed it: that place is the designed one.
        if (control_->geometry() != applied_) applied_ = control_->geometry();
        // A resize that keeps the size, or the first one after a rebase without a parent, only
        // records the size.
        if (now == parentSize_ || !parentSize_.isValid()) {
            parentSize_ = now;
            return;
        }
        QRect g = applied_;
        // Distances to the old right and bottom edges. Example: the parent is 400 wide and the
        // control has x 10 and width 100, so right = 290. When the parent grows to 500, left+right
        // anchors give width 500-10-290 = 200, and a right anchor alone gives x 500-290-100 = 110.
        const int right = parentSize_.width() - (g.x() + g.width());
        const int bottom = parentSize_.height() - (g.y() + g.height());
        if ((anchors & akRight) && (anchors & akLeft))
            g.setWidth(qMax(0, now.width() - g.x() - right));
        else if (anchors & akRight)
            g.moveLeft(now.width() - right - g.width());
        // The same rules apply vertically. The height never goes below 0, and top alone leaves the
        // rectangle as designed.
        if ((anchors & akBottom) && (anchors & akTop))
            g.setHeight(qMax(0, now.height() - g.y() - bottom));
        else if (anchors & akBottom)
            g.moveTop(now.height() - bottom - g.height());
        parentSize_ = now;
        control_->setGeometry(g);
        // Read back instead of keeping g, because the widget may not take g exactly (its size
        // limits). Otherwise the check at the start of Apply would take its own placement for a
        // move made by someone else.
        applied_ = control_->geometry();
    }

    QWidget* control_;
    QPointer<QWidget> parent_;
    QSize parentSize_;
    QRect applied_;
};

// A control has at most one binding, because SetControlAnchors reuses the one found here.
TAnchorBinding* BindingOf(const QWidget* control) {
    for (QObject* o : control->children())
        if (auto* b = dynamic_cast<TAnchorBinding*>(o)) return b;
    return nullptr;
}

// Offers dialog keys to the skinned controls of every window a skinned control lives in.
class TDialogKeyHook : public QObject {
protected:
    // Only key presses whose receiver is a top-level window are offered. A control that claims the
    // key stops it there.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow()) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        if (TQelBaseControl::DispatchDialogKey(w, ke)) {
            ke->accept();
            return true;
        }
        return false;
    }
};

// One hook serves all windows. It is created on first use without a parent, and the QPointer makes
// it be created again if it is ever deleted.
TDialogKeyHook* DialogKeyHook() {
    static QPointer<TDialogKeyHook> hook;
    if (!hook) hook = new TDialogKeyHook;
    return hook;
}

// The region of pixels whose alpha is not 0.
QRegion OpaqueRegion(const QImage& img) {
    std::vector<QRect> rects;
    for (int y = 0; y < img.height(); ++y) {
        // Reads each pixel as a 32-bit QRgb. The callers in this file pass ARGB32_Premultiplied
        // images.
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int x = 0;
        // Each row is split into runs of non-zero alpha, one rectangle of height 1 per run. Row
        // alphas 0,255,255,0,9 give (1,y,2,1) and (4,y,1,1).
        while (x < img.width()) {
            while (x < img.width() && qAlpha(line[x]) == 0)
                ++x;
            const int start = x;
            while (x < img.width() && qAlpha(line[x]) != 0)
                ++x;
            if (x > start) rects.emplace_back(start, y, x - start, 1);
        }
    }
    QRegion r;
    // Built with a single setRects call. With no runs the region stays empty, which callers treat
    // as nothing opaque.
    if (!rects.empty()) r.setRects(rects.data(), static_cast<int>(rects.size()));
    return r;
}

} // namespace

namespace {

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double Luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        // The sRGB curve turns each channel into linear light before the standard weights are
        // applied. White gives 1 and black gives 0.
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

} // namespace

// Falls back to the built-in pair when the skin has no Focus item or no Color in it. In that case
// the halo is the default too.
void ReadFocusColors(TSkinManager& manager, QRgb& color, QRgb& halo) {
    color = kDefaultFocusColor;
    halo = kDefaultFocusHalo;
    const std::unique_ptr<TSkinItem> item = manager.FindCommonItem(QStringLiteral("Focus"));
    if (!item || !item->ReadColor(QStringLiteral("Color"), color)) return;
    // Skin colours are forced opaque so the mark is never see-through.
    color |= 0xFF000000;
    if (item->ReadColor(QStringLiteral("HaloColor"), halo)) {
        halo |= 0xFF000000;
        return;
    }
    // Against white the ratio is 1.05 / (L + 0.05), against black (L + 0.05) / 0.05.
    const double l = Luminance(color);
    // The halo takes whichever of white and black contrasts more. For pure red, L ≈ 0.2126:
    // against white 1.05/0.2626 ≈ 4.0, against black 0.2626/0.05 ≈ 5.25, so the halo is black.
    halo = 1.05 / (l + 0.05) >= (l + 0.05) / 0.05 ? 0xFFFFFFFF : 0xFF000000;
}

void DrawFocusMark(QPainter& g, const QRect& r, QRgb color, QRgb halo) {
    // Draws a one-pixel outline in color and, when r is wider and taller than 2, a second outline
    // just inside it in halo. An empty rectangle draws nothing.
    if (r.width() <= 0 || r.height() <= 0) return;
    g.save();
    // With antialiasing off and a cosmetic pen, each line lands on whole pixels.
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(QColor::fromRgba(color), 0));
    // Shrunk by one because an outlined QRect covers one pixel past its right and bottom edges. A
    // 10x10 r therefore stays within pixels 0..9.
    g.drawRect(r.adjusted(0, 0, -1, -1));
    if (r.width() > 2 && r.height() > 2) {
        g.setPen(QPen(QColor::fromRgba(halo), 0));
        g.drawRect(r.adjusted(1, 1, -2, -2));
    }
    g.restore();
}

// Accepts Space, Return or keypad Enter with no modifier except the keypad flag, so Shift+Space
// does not count. Auto-repeats count only when repeated is true.
bool IsPressKey(const QKeyEvent* e, bool repeated) {
    if (e->isAutoRepeat() && !repeated) return false;
    if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    return e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

void PassFocus(QWidget* to) {
    if (!to) return;
    // Only a skinned control can report a mark. Any other focus widget counts as unmarked.
    auto* from = dynamic_cast<TQelBaseControl*>(QApplication::focusWidget());
    const bool marked = from && from->ShowsFocusMark();
    // A focus that comes back with the window keeps the new control's mark as it was (none yet).
    to->setFocus(marked ? Qt::OtherFocusReason : Qt::ActiveWindowFocusReason);
}

QChar AcceleratorChar(const QString& caption) {
    // "&&" is a literal ampersand and is skipped as a pair, so "Save && &Quit" yields 'q'. A lone
    // trailing & or no & at all gives a null QChar.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return QChar();
}

QFont ReadSkinFont(const TSkinItem& item, const QFont& base) {
    // The defaults used when the item lacks the keys: this family and 9 points.
    QString name = QStringLiteral(u"宋体");
    int size = 9;
    item.ReadString(QStringLiteral("FontName"), name);
    item.ReadInteger(QStringLiteral("FontSize"), size);
    QFont f(base);
    f.setFamilies({name});
    // Points at the 96 dots per inch the looks are drawn for, whatever the screen reports.
    const int pixels = platform::MulDiv(size, 96, 72);
    // 9 points give 9 * 96 / 72 = 12 pixels. A result of 0 or less keeps base's size.
    if (pixels > 0) f.setPixelSize(pixels);
    return f;
}

TAnchors ControlAnchors(const QWidget* control) {
    const TAnchorBinding* b = control ? BindingOf(control) : nullptr;
    // A control without a binding reports the default left|top.
    return b ? b->anchors : TAnchors(akLeft | akTop);
}

void SetControlAnchors(QWidget* control, TAnchors anchors) {
    if (!control) return;
    TAnchorBinding* b = BindingOf(control);
    if (!b) {
        // No binding is made for the default. An existing binding is kept and rebased even when it
        // is set back to the default.
        if (anchors == (akLeft | akTop)) return;
        b = new TAnchorBinding(control);
    }
    b->anchors = anchors;
    b->Rebase();
}

std::unique_ptr<TSkinItem> FindControlItem(QObject* control, const QString& commonName) {
    return SkinManager()->FindItem(control, commonName);
}

TMessageRedirector* RedirectorOf(QWidget* control) {
    return SendGetRedirector(control);
}

bool IsTransparentControl(QWidget* control) {
    // A control counts as transparent if it is a window control with its own flag set, or if an
    // attached redirector is transparent.
    if (auto* w = dynamic_cast<TQelWinControl*>(control); w && w->Transparent()) return true;
    TMessageRedirector* r = RedirectorOf(control);
    return r && r->Transparent();
}

void PassSkinMessageDown(QWidget* control, TQelMessageEvent& msg, bool windowed) {
    // Targets are collected first and held by QPointer, so an object deleted while an earlier one
    // handles the message is skipped.
    std::vector<QPointer<QObject>> components, children;
    // Non-widget children get the message first, except redirectors and anchor bindings. Child
    // widgets that are not separate windows come second, and only for a windowed control.
    for (QObject* o : control->children()) {
        if (!o->isWidgetType()) {
            if (!qobject_cast<TMessageRedirector*>(o) && !dynamic_cast<TAnchorBinding*>(o))
                components.emplace_back(o);
        } else if (windowed && !static_cast<QWidget*>(o)->isWindow()) {
            children.emplace_back(o);
        }
    }
    for (const auto& c : components)
        if (c) ForwardQelMessage(c, msg);
    for (const auto& c : children)
        if (c) ForwardQelMessage(c, msg);
}

void CommonSkinStep(QWidget* control, const TSkinItem* item, TQelMessageEvent& msg) {
    const bool full = msg.FullReload();
    auto* base = dynamic_cast<TQelBaseControl*>(control);
    // Anything that is not a TQelBaseControl counts as windowed, so its child widgets are reached.
    const bool windowed = !base || base->IsWindowed();
    if (item && full) {
        bool hide = false;
        // A hidden control is parked at (-1,-1) with zero size and left unanchored. The step ends
        // there: nothing is forwarded or repainted.
        if (item->ReadBool(QStringLiteral("Hide"), hide) && hide) {
            control->setGeometry(-1, -1, 0, 0);
            SetControlAnchors(control, akLeft | akTop);
            return;
        }
        TSkinRect pos;
        // A negative size places nothing: the control keeps the place it has.
        if (item->ReadRect(QStringLiteral("Position"), pos) && pos.Right >= 0 && pos.Bottom >= 0) {
            // Numbers beyond any screen are cut back, so that no control asks for a giant picture.
            const auto edge = [](int v, int lowest) { return std::clamp(v, lowest, kMaxControlEdge); };
            // Right and Bottom act as width and height here. Left 20000 becomes 8192, Left -20000
            // becomes -8192, and a width of 9000 becomes 8192.
            control->setGeometry(edge(pos.Left, -kMaxControlEdge), edge(pos.Top, -kMaxControlEdge),
                                 edge(pos.Right, 0), edge(pos.Bottom, 0));
        }
        // Children are told after this control is placed and before its anchors are rebased on
        // that place.
        PassSkinMessageDown(control, msg, windowed);
        TAnchors anchors = 0;
        const TAlign align = base ? base->Align() : alNone;
        // Skin anchors apply only when Align is alNone.
        if (align == alNone && item->ReadAnchors(QStringLiteral("Anchors"), anchors))
            SetControlAnchors(control, anchors);
        if (base && base->AutoSize()) {
            // A windowed control that is already created gets QM_ADJUSTSIZE posted, so AdjustSize
            // runs later in TQelWinControl::event. Any other control adjusts at once.
            if (base->IsWindowed() && base->testAttribute(Qt::WA_WState_Created))
                QCoreApplication::postEvent(base, new TQelMessageEvent(QM_ADJUSTSIZE, 0, 0));
            else
                base->AdjustSize();
        }
    } else {
        PassSkinMessageDown(control, msg, windowed);
    }
    // A full reload may change looks without moving anything, so both repaint.
    if (base)
        base->Invalidate();
    else
        control->update();
}

// ---------------------------------------------------------------------------------------------

TQelBaseControl::TQelBaseControl(QWidget* parent) : QWidget(parent), TQelSkinned(this) {
    // Mouse move events arrive even when no button is held.
    setMouseTracking(true);
}

void TQelBaseControl::HookWindow() {
    // Runs on every Show and ParentChange, so whichever window the control ends up in gets the
    // dialog-key filter.
    if (QWidget* w = window()) w->installEventFilter(DialogKeyHook());
}

bool TQelBaseControl::DispatchDialogKey(QWidget* window, QKeyEvent* e) {
    // The keypad flag is dropped so that keypad keys match like the main keys.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const QList<TQelBaseControl*> controls = window->findChildren<TQelBaseControl*>();
    if (mods == Qt::AltModifier) {
        QChar c;
        // Letters and digits come from the key code, so Alt+Q gives 'q' whatever text the key
        // produced. Other keys fall back to the first character of their text, lower-cased.
        if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
            c = QChar('a' + (e->key() - Qt::Key_A));
        else if (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9)
            c = QChar('0' + (e->key() - Qt::Key_0));
        else if (!e->text().isEmpty())
            c = e->text().at(0).toLower();
        if (c.isNull()) return false;
        // findChildren also returns controls inside nested windows, so only those whose own window
        // is this one are asked. The first control to claim the key wins.
        for (TQelBaseControl* ctl : controls)
            if (ctl->window() == window && ctl->DialogChar(c)) return true;
        return false;
    }
    for (TQelBaseControl* ctl : controls)
        if (ctl->window() == window && ctl->DialogKey(e->key(), mods)) return true;
    return false;
}

bool TQelSkinned::SkinEvent(QEvent* e) {
    const int type = static_cast<int>(e->type());
    // Other event types, and non-skin events that share these numbers, go on to normal handling.
    if (type != QM_SKINCHANGED && type != QM_SKINSCHEMA) return false;
    if (!TQelMessageEvent::IsSkinMessage(e)) return false;
    auto& msg = static_cast<TQelMessageEvent&>(*e);
    // With skinning off the message is still consumed, so it has no effect on this object.
    if (!skinEnabled_) return true;
    if (type == QM_SKINCHANGED) {
        TSkinManager* manager = msg.Manager();
        // SkinChanged sees the item first, and CommonSkinStep then places the widget and forwards
        // the message.
        const std::unique_ptr<TSkinItem> item = FindSkinItem(*manager);
        SkinChanged(manager, item.get(), msg.FullReload());
        AfterSkinChanged(item.get(), msg);
        return true;
    }
    TSkinSchemaInfo* info = msg.SchemaInfo();
    if (!info) return true;
    info->Name = self_->objectName();
    info->CommonName = TSkinManager::ClassName(self_);
    info->HasPosition = SchemaHasPosition();
    SkinSchema(*info);
    // Result 1 tells the sender the schema was filled. A missing info pointer leaves Result
    // untouched.
    msg.Result = 1;
    return true;
}

std::unique_ptr<TSkinItem> TQelSkinned::FindSkinItem(TSkinManager& manager) {
    return manager.FindItem(self_, QString());
}

void TQelSkinned::AfterSkinChanged(const TSkinItem* item, TQelMessageEvent& msg) {
    if (self_->isWidgetType()) CommonSkinStep(static_cast<QWidget*>(self_), item, msg);
}

// The mark needs both focus and focus that arrived the keyboard way.
bool TQelBaseControl::ShowsFocusMark() const {
    return keyboardFocus_ && hasFocus();
}

void TQelBaseControl::SetFocusColors(QRgb color, QRgb halo) {
    focusColor_ = color;
    focusHalo_ = halo;
    // New colours repaint only when the mark is visible at that moment.
    if (ShowsFocusMark()) update();
}

void TQelBaseControl::PaintFocusMark(QPainter& g) {
    if (ShowsFocusMark()) DrawFocusMark(g, FocusMarkRect(), focusColor_, focusHalo_);
}

bool TQelBaseControl::event(QEvent* e) {
    // Focus colours are read before SkinEvent, so the repaint at the end of CommonSkinStep already
    // uses them. They are read on partial reloads too.
    if (static_cast<int>(e->type()) == QM_SKINCHANGED && SkinEnabled() && TQelMessageEvent::IsSkinMessage(e))
        if (TSkinManager* manager = static_cast<TQelMessageEvent&>(*e).Manager())
            ReadFocusColors(*manager, focusColor_, focusHalo_);
    if (SkinEvent(e)) return true;
    switch (static_cast<int>(e->type())) {
    case QEvent::FocusIn:
        // The reason decides the mark. Keyboard-like reasons set it, a window or popup returning
        // focus keeps the last state, and mouse or other reasons clear it.
        switch (static_cast<QFocusEvent*>(e)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason:
            keyboardFocus_ = true;
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            break; // back where it was, marked as it was
        default:
            keyboardFocus_ = false;
            break;
        }
        update();
        break;
    case QEvent::FocusOut:
        update();
        break;
    case QEvent::ShortcutOverride:
        // Repeats too: a held Space must not reach a shortcut while the press waits for no repeat.
        if (TakesPressKeys() && IsPressKey(static_cast<QKeyEvent*>(e), true)) {
            // An accepted ShortcutOverride makes Qt deliver the key as an ordinary press instead
            // of firing a shortcut.
            e->accept();
            return true;
        }
        break;
    case QM_PAINTGDIP:
        // Paints into the sender's painter. The event counts as handled even when there is no
        // painter.
        if (QPainter* g = static_cast<TQelMessageEvent&>(*e).Painter()) Paint(*g);
        return true;
    case QM_ADJUSTSIZE:
        // Consumed here. TQelWinControl handles it before this point.
        return true;
    case QEvent::Show:
    case QEvent::ParentChange:
        HookWindow();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------------------------------------

TQelControl::TQelControl(QWidget* parent) : TQelBaseControl(parent) {}

void TQelControl::SetPixelHitTest(bool value) {
    // An unchanged value skips the mask rebuild.
    if (pixelHitTest_ == value) return;
    pixelHitTest_ = value;
    UpdateHitMask();
}

// Paints the whole control into a one-pixel image shifted so only point p lands on it, then tests
// that pixel's alpha.
bool TQelControl::HitAt(const QPoint& p) {
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    {
        QPainter g(&pixel);
        g.translate(-p.x(), -p.y());
        Paint(g);
    }
    return qAlpha(pixel.pixel(0, 0)) != 0;
}

void TQelControl::UpdateHitMask() {
    // With the test off, or no area to paint, there is no mask and clicks are handled normally.
    if (!pixelHitTest_ || width() <= 0 || height() <= 0) {
        if (!mask().isEmpty()) clearMask();
        SetPassAll(false);
        return;
    }
    // The hit shape is whatever Paint draws with non-zero alpha. The focus mark is painted
    // separately, so it is added below.
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter g(&img);
        Paint(g);
    }
    QRegion r = OpaqueRegion(img);
    // An empty mask means "no mask" to Qt, so a control that paints nothing lets every click pass.
    SetPassAll(r.isEmpty());
    // The mask clips the painting too: a picture-shaped button (the close cross) would lose its mark.
    if (ShowsFocusMark() && !r.isEmpty()) {
        const QRect mark = FocusMarkRect();
        // Adds a 2-pixel frame along FocusMarkRect so the mask does not clip the mark away.
        r += QRegion(mark) - QRegion(mark.adjusted(2, 2, -2, -2));
    }
    // A mask covering the whole rectangle is the same as no mask, so it is cleared instead.
    if (r.isEmpty() || r == QRegion(rect()))
        clearMask();
    else
        setMask(r);
}

void TQelControl::SetPassAll(bool value) {
    if (passAll_ == value) return;
    passAll_ = value;
    // While set, mouse events go to whatever lies beneath this control.
    setAttribute(Qt::WA_TransparentForMouseEvents, value);
}

void TQelControl::Invalidate() {
    // Hidden controls skip the work. showEvent rebuilds the mask when they appear.
    if (!isVisible()) return;
    UpdateHitMask();
    update();
}

void TQelControl::paintEvent(QPaintEvent*) {
    QPainter g(this);
    Paint(g);
    // The mark is drawn over the control's own painting.
    PaintFocusMark(g);
}

void TQelControl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // What Paint draws depends on the size, so the mask is rebuilt.
    UpdateHitMask();
}

void TQelControl::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    UpdateHitMask();
}

void TQelControl::focusInEvent(QFocusEvent* e) {
    // Focus changes add or remove the mark's frame in the mask.
    TQelBaseControl::focusInEvent(e);
    UpdateHitMask();
}

void TQelControl::focusOutEvent(QFocusEvent* e) {
    TQelBaseControl::focusOutEvent(e);
    UpdateHitMask();
}

// A graphic control takes the clicks it gets, so the form below does not start dragging.
void TQelControl::mousePressEvent(QMouseEvent* e) {
    e->accept();
}

void TQelControl::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
}

// ---------------------------------------------------------------------------------------------

TQelWinControl::TQelWinControl(QWidget* parent) : TQelBaseControl(parent) {}

void TQelWinControl::SetTransparent(bool value) {
    if (transparent_ == value) return;
    transparent_ = value;
    update();
}

bool TQelWinControl::event(QEvent* e) {
    // Carries out the AdjustSize that CommonSkinStep posted for a created windowed control.
    if (static_cast<int>(e->type()) == QM_ADJUSTSIZE) {
        AdjustSize();
        return true;
    }
    return TQelBaseControl::event(e);
}

void TQelWinControl::paintEvent(QPaintEvent*) {
    QPainter g(this);
    // Through the message, so that an attached redirector may paint instead.
    SendPaintGdip(this, g);
    PaintFocusMark(g);
}

// ---------------------------------------------------------------------------------------------

TMessageRedirector::TMessageRedirector(QObject* owner) : QObject(owner) {}

TMessageRedirector::~TMessageRedirector() {
    // Only the filter and the pass-through state: a subclass's parts are already gone.
    if (attached_) {
        attached_->removeEventFilter(this);
        // Only a transparent non-window widget had its mask and mouse flag changed, so only that
        // case is restored.
        if (transparent_ && !attached_->isWindow()) {
            attached_->clearMask();
            attached_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        }
    }
    // Keeps the destroyed hook from writing into this object once it is gone.
    disconnect(destroyedConn_);
}

void TMessageRedirector::SetAttached(QWidget* value) {
    if (value == attached_) return;
    if (attached_) {
        // The old widget loses every filter, the destroyed hook and any pass-through changes
        // before a new one is taken.
        QWidget* old = attached_;
        old->removeEventFilter(this);
        for (QObject* o : old->children())
            o->removeEventFilter(this);
        disconnect(destroyedConn_);
        attached_ = nullptr;
        if (transparent_ && !old->isWindow()) {
            old->clearMask();
            old->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        }
        old->update();
    }
    if (!value) return;
    // A widget keeps a single redirector: one already attached to value is detached first.
    if (TMessageRedirector* other = RedirectorOf(value)) other->SetAttached(nullptr);
    attached_ = value;
    value->installEventFilter(this);
    // If the widget dies first, attached_ is cleared so nothing touches it later.
    destroyedConn_ = connect(value, &QObject::destroyed, this, [this] { attached_ = nullptr; });
    // Only child widgets are watched, since their places and visibility shape the pass-through
    // mask.
    for (QObject* o : value->children())
        if (o->isWidgetType()) o->installEventFilter(this);
    UpdatePassThrough();
    value->update();
}

void TMessageRedirector::SetTransparent(bool value) {
    if (transparent_ == value) return;
    transparent_ = value;
    // Turning transparency off restores normal clicks at once. Turning it on leaves the mask to
    // UpdatePassThrough.
    if (attached_ && !attached_->isWindow() && !value) {
        attached_->clearMask();
        attached_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    UpdatePassThrough();
    if (attached_) attached_->update();
}

QRgb TMessageRedirector::AttachedColor() const {
    if (!attached_) return 0xFF000000;
    // The widget's background-role colour, made opaque. Black when nothing is attached.
    return attached_->palette().color(attached_->backgroundRole()).rgb() | 0xFF000000;
}

void TMessageRedirector::PaintBackground(QPainter& g, const QRect& area) {
    // A skin image is drawn through DrawImageSliced over area with the SeperateX/Y values. Without
    // an image, area is filled with backColor_, or left unpainted when transparent.
    if (!image_.isNull())
        DrawImageSliced(g, image_, 0, 0, image_.width(), image_.height(), seperateX_, seperateY_, area.x(),
                        area.y(), area.width(), area.height());
    else if (!transparent_)
        g.fillRect(area, QColor::fromRgba(backColor_));
}

void TMessageRedirector::Paint(QPainter& g) {
    if (!attached_) return;
    PaintBackground(g, attached_->rect());
    // OnPaint draws after the background, when set.
    if (OnPaint) OnPaint(g);
}

void TMessageRedirector::UpdatePassThrough() {
    // Only a transparent attached widget that is not a window gets a pass-through mask.
    if (!attached_ || attached_->isWindow() || !transparent_) return;
    QRegion r;
    for (QObject* o : attached_->children()) {
        if (!o->isWidgetType()) continue;
        auto* c = static_cast<QWidget*>(o);
        // Children that are windows, hidden or themselves transparent to the mouse do not block
        // clicks.
        if (c->isWindow() || c->isHidden() || c->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
        // A masked child adds its mask moved into the parent's coordinates, any other child its
        // whole rectangle. With buttons at (0,0,50,20) and (60,0,50,20), the gap between them and
        // the rest of the frame pass clicks through.
        r += c->mask().isEmpty() ? c->geometry() : c->mask().translated(c->pos());
    }
    // When no child blocks clicks, the whole widget lets them pass.
    attached_->setAttribute(Qt::WA_TransparentForMouseEvents, r.isEmpty());
    if (r.isEmpty())
        attached_->clearMask();
    else
        attached_->setMask(r);
}

bool TMessageRedirector::eventFilter(QObject* watched, QEvent* e) {
    if (watched != attached_) {
        // A child of the attached widget: its place shapes a transparent frame's hit area.
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            if (transparent_) UpdatePassThrough();
            break;
        default:
            break;
        }
        return false;
    }
    const QEvent::Type t = e->type();
    // Skin messages are answered here and may be consumed. Ordinary events always go on to the
    // widget.
    if (TQelMessageEvent::IsSkinMessage(e)) return HandleMessage(static_cast<TQelMessageEvent&>(*e));
    switch (t) {
    case QEvent::Paint:
        // A skinned window control asks for its painting through QM_PAINTGDIP, which lands here.
        if (!dynamic_cast<TQelWinControl*>(attached_.data())) {
            QPainter g(attached_);
            // Clipped to the damaged area. The event is not consumed, so the widget's own
            // paintEvent then draws over this background.
            g.setClipRegion(static_cast<QPaintEvent*>(e)->region());
            Paint(g);
        }
        return false;
    case QEvent::ChildAdded:
        // New child widgets are watched at once, so their later moves update the mask.
        if (auto* c = static_cast<QChildEvent*>(e)->child(); c && c->isWidgetType())
            c->installEventFilter(this);
        if (transparent_) UpdatePassThrough();
        return false;
    case QEvent::ChildRemoved:
        if (transparent_) UpdatePassThrough();
        return false;
    default:
        return false;
    }
}

bool TMessageRedirector::HandleMessage(TQelMessageEvent& msg) {
    switch (msg.Msg()) {
    case QM_GETREDIRECTOR:
        msg.AnswerRedirector(this);
        // The pointer is answered either way, but Result is 1 only while a widget is attached.
        msg.Result = attached_ ? 1 : 0;
        return true;
    case QM_PAINTGDIP:
        if (QPainter* g = msg.Painter()) Paint(*g);
        return true;
    case QM_SKINCHANGED:
        SkinChanged(msg);
        return true;
    case QM_SKINSCHEMA: {
        TSkinSchemaInfo* info = msg.SchemaInfo();
        if (!attached_ || !info) return true;
        info->Name = attached_->objectName();
        info->CommonName = commonName_;
        info->HasPosition = true;
        // Lists the attributes SkinChanged reads.
        info->Attributes << QStringLiteral("Image") << QStringLiteral("SeperateX")
                         << QStringLiteral("SeperateY") << QStringLiteral("BackColor")
                         << QStringLiteral("Margins");
        msg.Result = 1;
        return true;
    }
    default:
        return false;
    }
}

void TMessageRedirector::SkinChanged(TQelMessageEvent& msg) {
    if (!attached_) return;
    const bool full = msg.FullReload();
    TSkinManager* manager = msg.Manager();
    // A full reload drops the old image even when the skin no longer has an item here. Otherwise
    // the image stays until an item replaces it.
    if (full) image_ = QImage();
    {
        const std::unique_ptr<TSkinItem> item = manager->FindItem(attached_, commonName_);
        if (item) {
            const QImage* img = nullptr;
            image_ = item->ReadImage(QStringLiteral("Image"), img) && img ? *img : QImage();
            // Reset before reading, so keys missing from the skin mean 0.
            seperateX_ = 0;
            seperateY_ = 0;
            item->ReadInteger(QStringLiteral("SeperateX"), seperateX_);
            item->ReadInteger(QStringLiteral("SeperateY"), seperateY_);
            // Without a BackColor in the skin, the widget's own background colour is used.
            if (!item->ReadColor(QStringLiteral("BackColor"), backColor_)) backColor_ = AttachedColor();
            TSkinRect margins;
            if (item->ReadRect(QStringLiteral("Margins"), margins))
                attached_->setContentsMargins(margins.AsMargins());
        }
        // OnSkinChanged runs even when no item was found, and then receives null.
        if (OnSkinChanged) OnSkinChanged(manager, item.get(), full);
    }
    // OnSkinChanged may have detached the widget.
    if (!attached_) return;
    // The attached widget's own item, found with an empty common name, drives placement and
    // forwarding as for any skinned control.
    const std::unique_ptr<TSkinItem> own = manager->FindItem(attached_, QString());
    CommonSkinStep(attached_, own.get(), msg);
}
