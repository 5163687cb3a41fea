#pragma once
// The thin base every skinned control shares: skin messages, the common skin step, anchors,
// pixel hit testing, dialog keys, and the redirector that skins plain forms and frames.
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "skin/uQelMessages.h"
#include "skin/uQelSkins.h"

class QPainter;
class QKeyEvent;
class TMessageRedirector;

// The four visual states of a skinned button-like part, in this order.
enum TDirectState { dsNormal = 0, dsHot = 1, dsDown = 2, dsDisable = 3 };

// Child alignment of a control inside its parent; only alNone lets the skin set anchors.
enum TAlign { alNone = 0, alTop, alBottom, alLeft, alRight, alClient };

// The plain event of every control: sender only.
using TNotifyEvent = std::function<void(QObject* sender)>;
using TQelPaintMethod = std::function<void(QPainter& g)>;
// Sender is the skin manager; item is valid only during the call (null when none was found).
using TSkinChangeEvent = std::function<void(QObject* sender, const TSkinItem* item, bool posChanged)>;
using TSkinSchemaEvent = std::function<void(QObject* sender, QStringList& attributes)>;

// Anchors of any widget (left and top unless set). Right/bottom anchors keep the distance to the
// parent's edges as the parent resizes; both left and right stretch the control.
TAnchors ControlAnchors(const QWidget* control);
void SetControlAnchors(QWidget* control, TAnchors anchors);

// The item for control (its own element, or "Common" -> its class name).
std::unique_ptr<TSkinItem> FindControlItem(QObject* control, const QString& commonName = QString());

// The skin step every control runs after reading its own looks (item as found for the control with
// an empty common name, or null): "Hide", "Position", passing the message down, "Anchors" and
// auto-size on a full reload; after a tint-only change the control is invalidated.
void CommonSkinStep(QWidget* control, const TSkinItem* item, TQelMessageEvent& msg);
// Sends msg to the control's owned non-widget components, then (windowed) to its child widgets.
void PassSkinMessageDown(QWidget* control, TQelMessageEvent& msg, bool windowed = true);

// The accelerator character of a caption ("&x" gives x, lower case); null when none.
QChar AcceleratorChar(const QString& caption);

// base with the skin's "FontName" (default "宋体") and "FontSize" in points (default 9).
QFont ReadSkinFont(const TSkinItem& item, const QFont& base);

// Whether control counts as transparent: a transparent TQelWinControl, or one whose attached
// redirector is transparent.
bool IsTransparentControl(QWidget* control);

// The redirector attached to control, or null (QM_GETREDIRECTOR).
TMessageRedirector* RedirectorOf(QWidget* control);

// What every skinned thing shares, whatever Qt class it derives from (our control bases, Qt's edit
// and combo box, image lists, the menu colour map): SkinEnabled and the answers to QM_SKINCHANGED
// and QM_SKINSCHEMA. Not a QObject, so that `class TQelEdit : public QLineEdit, public TQelSkinned`
// works; the deriving class offers every event to SkinEvent first.
class TQelSkinned {
public:
    TQelSkinned(const TQelSkinned&) = delete;
    TQelSkinned& operator=(const TQelSkinned&) = delete;

    bool SkinEnabled() const { return skinEnabled_; }
    void SetSkinEnabled(bool value) { skinEnabled_ = value; }

protected:
    explicit TQelSkinned(QObject* self) : self_(self) {}
    virtual ~TQelSkinned() = default;

    // Handles QM_SKINCHANGED and QM_SKINSCHEMA sent to self; true when e was one of them (consumed).
    // A disabled component drops the first and leaves the second unanswered.
    bool SkinEvent(QEvent* e);

    // The element the component reads: its own (or "Common" -> its class name) by default.
    virtual std::unique_ptr<TSkinItem> FindSkinItem(TSkinManager& manager);
    // The component's own looks; item is null when the skin has no element for it.
    virtual void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) {}
    // What follows the own looks: the common skin step for a widget, nothing for other components.
    virtual void AfterSkinChanged(const TSkinItem* item, TQelMessageEvent& msg);
    // The schema answer: Name and CommonName come filled in (component and class name); append the
    // attribute names read, or change the names.
    virtual void SkinSchema(TSkinSchemaInfo& info) {}
    // Whether the template writer adds "Position" and "Anchors" for this component.
    virtual bool SchemaHasPosition() const { return false; }

private:
    QObject* self_;
    bool skinEnabled_ = true;
};

// The keyboard focus mark's colours when the skin gives none: a dark line outside a light one, so
// that one of the two stands out on any ground.
inline constexpr QRgb kDefaultFocusColor = 0xFF000000;
inline constexpr QRgb kDefaultFocusHalo = 0xFFFFFFFF;

// The skin's focus mark colours ("Common" -> "Focus": "Color", "HaloColor"); the defaults when the
// skin has no such element. A colour without a halo gets black or white, whichever stands out more.
void ReadFocusColors(TSkinManager& manager, QRgb& color, QRgb& halo);
// The focus mark: a one-pixel line in color along the inside of r and a one-pixel line in halo just
// inside it.
void DrawFocusMark(QPainter& g, const QRect& r, QRgb color, QRgb halo);
// Space, Enter or Return without modifiers, not repeated (unless repeated is true): what presses a
// focused command.
bool IsPressKey(const QKeyEvent* e, bool repeated = false);
// Gives to the focus in place of the control that has it (one about to hide, say), marked as the
// focus was marked before: a mouse user's window shows no mark where there was none.
void PassFocus(QWidget* to);

// What TQelControl and TQelWinControl share. Not used on its own.
class TQelBaseControl : public QWidget, public TQelSkinned {
    Q_OBJECT
    Q_PROPERTY(int Align READ AlignValue)
public:
    explicit TQelBaseControl(QWidget* parent = nullptr);

    TAnchors Anchors() const { return ControlAnchors(this); }
    void SetAnchors(TAnchors value) { SetControlAnchors(this, value); }
    TAlign Align() const { return align_; }
    void SetAlign(TAlign value) { align_ = value; }
    int AlignValue() const { return align_; }

    virtual bool AutoSize() const { return false; }
    // Recomputes the size when AutoSize is on.
    virtual void AdjustSize() {}
    virtual void Paint(QPainter& g) {}
    // Repaints; also refreshes what the pixel hit test sees.
    virtual void Invalidate() { update(); }
    virtual bool IsWindowed() const = 0;

    // A key that a dialog offers to every control of its window (Enter, Escape): true when taken.
    virtual bool DialogKey(int key, Qt::KeyboardModifiers modifiers) { return false; }
    // An Alt+character accelerator: true when taken.
    virtual bool DialogChar(QChar c) { return false; }

    // Offers a key press to every skinned control of window, in child order; true when one took it.
    static bool DispatchDialogKey(QWidget* window, QKeyEvent* e);

    // The focus mark shows while the control has the focus and the focus came from the keyboard
    // (or from a program asking for it), not from the mouse.
    bool ShowsFocusMark() const;
    QRgb FocusColor() const { return focusColor_; }
    QRgb FocusHalo() const { return focusHalo_; }
    void SetFocusColors(QRgb color, QRgb halo);
    // Where the mark goes: the whole control, or the part that has the focus.
    virtual QRect FocusMarkRect() const { return rect(); }
    // Whether Space and Enter are the focused control's own (a press), ahead of any shortcut.
    virtual bool TakesPressKeys() const { return false; }

protected:
    bool event(QEvent* e) override;
    bool SchemaHasPosition() const override { return true; }
    // Draws the focus mark when it shows; after the control's own painting.
    void PaintFocusMark(QPainter& g);

    // Set while the skin changes fonts, so font-change handling does not run.
    bool skinFontChange_ = false;

private:
    void HookWindow();
    TAlign align_ = alNone;
    QRgb focusColor_ = kDefaultFocusColor;
    QRgb focusHalo_ = kDefaultFocusHalo;
    bool keyboardFocus_ = false;
};

// A skinned control without a window of its own: pixel hit testing (a click on a fully transparent
// pixel of its painting reaches whatever lies below).
class TQelControl : public TQelBaseControl {
    Q_OBJECT
public:
    explicit TQelControl(QWidget* parent = nullptr);

    bool PixelHitTest() const { return pixelHitTest_; }
    void SetPixelHitTest(bool value);
    // Whether the painting at p (control coordinates) is not fully transparent.
    bool HitAt(const QPoint& p);
    void Invalidate() override;
    bool IsWindowed() const override { return false; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // Recomputes the hit mask from the painted alpha (and the focus mark, which it must not clip).
    void UpdateHitMask();

private:
    void SetPassAll(bool value);
    bool pixelHitTest_ = true;
    bool passAll_ = false; // set by the hit mask, so others' use of the attribute is left alone
};

// A skinned windowed control: may hold child controls; Transparent shows the parent beneath.
class TQelWinControl : public TQelBaseControl {
    Q_OBJECT
public:
    explicit TQelWinControl(QWidget* parent = nullptr);

    bool Transparent() const { return transparent_; }
    virtual void SetTransparent(bool value);
    bool IsWindowed() const override { return true; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool transparent_ = false;
};

// Skins a plain form or frame: paints its background from the skin before the widget's own
// painting and passes the skin messages down its controls. An event filter of the attached widget.
class TMessageRedirector : public QObject {
    Q_OBJECT
public:
    explicit TMessageRedirector(QObject* owner = nullptr);
    ~TMessageRedirector() override;

    QString CommonName() const { return commonName_; }
    void SetCommonName(const QString& value) { commonName_ = value; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    QWidget* Attached() const { return attached_; }
    virtual void SetAttached(QWidget* value);

    virtual void Paint(QPainter& g);

    TQelPaintMethod OnPaint;
    TSkinChangeEvent OnSkinChanged;

    // The skin looks (for painting and tests).
    const QImage& Image() const { return image_; }
    int SeperateX() const { return seperateX_; }
    int SeperateY() const { return seperateY_; }
    QRgb BackColor() const { return backColor_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Handles one skin message sent to the attached widget; true when it was consumed.
    virtual bool HandleMessage(TQelMessageEvent& msg);
    virtual void SkinChanged(TQelMessageEvent& msg);
    // Fills the attached widget's area with the skinned background.
    void PaintBackground(QPainter& g, const QRect& area);
    // The attached widget's colour as opaque ARGB.
    QRgb AttachedColor() const;
    // Mouse pass-through of a transparent redirector: empty areas are not part of the widget.
    void UpdatePassThrough();

    QPointer<QWidget> attached_;
    QImage image_;
    int seperateX_ = 0;
    int seperateY_ = 0;
    QRgb backColor_ = 0xFF000000;

private:
    QString commonName_ = QStringLiteral("Frame");
    bool transparent_ = false;
    QMetaObject::Connection destroyedConn_;
};
