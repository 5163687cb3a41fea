#pragma once
// The skinned window frame: frame image, window shape, caption parts, dragging and sizing.
#include <QIcon>
#include <QList>
#include <QRect>
#include <QRegion>
#include <array>
#include <functional>

#include "skin/uQelControls.h"

class QMenu;

// Hit codes of the frame, numbered as the window system numbers them.
enum TFormHit : int {
    htNowhere = 0,
    htClient = 1,
    htLeft = 10,
    htRight = 11,
    htTop = 12,
    htTopLeft = 13,
    htTopRight = 14,
    htBottom = 15,
    htBottomLeft = 16,
    htBottomRight = 17
};

// Dragged edges of system sizing (hit code - 9).
enum TSizingEdge : int {
    wmszLeft = 1,
    wmszRight = 2,
    wmszTop = 3,
    wmszTopLeft = 4,
    wmszTopRight = 5,
    wmszBottom = 6,
    wmszBottomLeft = 7,
    wmszBottomRight = 8
};

// The frame's geometry rules, free of any window so they can be checked on their own.
// The program's icon files in its folder (the skin builder draws them).
inline const QString kProgramIconName = QStringLiteral("vorntone.png");
inline const QString kProgramIconSmallName = QStringLiteral("vorntone-16.png");
// The program's main icon from the icon files in folder (the program folder); null when missing.
// The program makes it the application's window icon, which a frame without a skin icon shows.
QIcon LoadProgramIcon(const QString& folder);

namespace QelFrame {
inline constexpr int kBorder = 5;   // sizing border width
inline constexpr int kSnapGap = 10; // snapping tolerance

// The hit code of a point in client coordinates of a window of that size.
int HitTest(const QPoint& p, const QSize& size, bool canSize);
// 1 a's left meets b's right, 2 a's right meets b's left, 3 a's top meets b's bottom, 4 a's bottom
// meets b's top (within tolerance, the rectangles overlapping along the other axis); else 0.
int EdgeProximity(const QRect& a, const QRect& b, int tolerance);
// The dragged window's candidate bounds snapped to the snap windows.
QRect SnapDrag(QRect candidate, const QList<QRect>& snaps);
// The sized window's rectangle snapped and kept at least minSize (an empty minSize: no limit).
QRect Sizing(int edge, QRect r, const QList<QRect>& snaps, const QSize& minSize);
// The transparent pixels of the four quadrants of image split at (sepX, sepY).
std::array<QRegion, 4> CornerRegions(const QImage& image, int sepX, int sepY);
// The window shape for a window of size w x h: the full rectangle without the corners; an empty
// region when nothing is cut away.
QRegion WindowRegion(const std::array<QRegion, 4>& corners, const QSize& imageSize, const QSize& window);
// The bounds a skin's "Position" (left, top, width, height, any integers) may give a window: its
// size between minimum and the available screen area, and the whole window on that area.
QRect SaneBounds(const TSkinRect& position, const QSize& minimum, const QRect& available);
// A skin's "Margins" kept to what leaves a usable window: no side negative, none more than a quarter
// of the available area's smaller edge.
QMargins SaneMargins(const TSkinRect& margins, const QRect& available);
} // namespace QelFrame

// Caption-bar parts: the frame skins them, so they ignore the skin messages themselves.
class TQelSysControl : public TQelControl {
    Q_OBJECT
public:
    explicit TQelSysControl(QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
};

class TQelSysButton : public TQelSysControl {
    Q_OBJECT
public:
    explicit TQelSysButton(QWidget* parent = nullptr);

    virtual void SetImage(const QImage& image);
    const QImage& Image() const { return image_; }
    TDirectState State() const { return state_; }
    void Paint(QPainter& g) override;
    virtual void Click() {}

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Space and Enter click the focused button.
    void keyPressEvent(QKeyEvent* e) override;
    bool TakesPressKeys() const override { return true; }

    QImage image_;
    TDirectState state_ = dsNormal;
    bool pressed_ = false;

private:
    void SetState(TDirectState s);
};

// Closes its form; Escape clicks it while it is visible and enabled.
class TQelSysClose : public TQelSysButton {
    Q_OBJECT
public:
    explicit TQelSysClose(QWidget* parent = nullptr);
    void SetImage(const QImage& image) override;
    void Click() override;
    bool DialogKey(int key, Qt::KeyboardModifiers modifiers) override;
};

// The window icon: the skin's, or the program's own at 16 x 16.
class TQelSysIcon : public TQelSysButton {
    Q_OBJECT
public:
    explicit TQelSysIcon(QWidget* parent = nullptr);
    void Paint(QPainter& g) override;
    void Click() override;
    QMenu* PopupMenu = nullptr;
};

// The form's caption text; never takes a mouse hit.
class TQelSysCaption : public TQelSysControl {
    Q_OBJECT
public:
    explicit TQelSysCaption(QWidget* parent = nullptr);
    void SetColor(QRgb color);
    QRgb Color() const { return color_; }
    void Paint(QPainter& g) override;

private:
    QRgb color_ = 0;
};

using TGroupFormsEvent = std::function<void(QObject* sender, QList<QWidget*>& forms)>;
using TSkinPosEvent = std::function<void(QObject* sender, QRect& skinPos)>;
using TFormDragingEvent = std::function<void(QObject* sender, bool& canDrag, int xOff, int yOff)>;

// Turns a frameless top-level widget into a skinned window.
class TQelForm : public TMessageRedirector {
    Q_OBJECT
public:
    // The client area a skin always leaves inside the margins.
    static constexpr int kMinClient = 16;

    explicit TQelForm(QObject* owner = nullptr);
    ~TQelForm() override;

    void SetAttached(QWidget* value) override;
    void Paint(QPainter& g) override;

    // False while the skin says "Abnormal" or the window is maximised.
    bool CanSize() const;
    void SetCanSize(bool value) { canSize_ = value; }
    // False while the window is maximised.
    bool CanMove() const;
    void SetCanMove(bool value) { canMove_ = value; }
    bool ShowIcon() const { return showIcon_; }
    void SetShowIcon(bool value);
    bool ShowClose() const { return showClose_; }
    void SetShowClose(bool value);
    bool ShowCaption() const { return showCaption_; }
    void SetShowCaption(bool value);
    bool ExcludePadding() const { return excludePadding_; }
    void SetExcludePadding(bool value) { excludePadding_ = value; }
    bool GroupMove() const { return groupMove_; }
    void SetGroupMove(bool value) { groupMove_ = value; }
    bool Abnormal() const { return abnormal_; }

    TGroupFormsEvent OnGetGroupForm;
    TSkinPosEvent OnChangSkinPos;
    TFormDragingEvent OnDraging;

    TQelSysIcon* Icon() const { return icon_; }
    TQelSysClose* CloseButton() const { return close_; }
    TQelSysCaption* Caption() const { return caption_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool HandleMessage(TQelMessageEvent& msg) override;
    void SkinChanged(TQelMessageEvent& msg) override;

private:
    void UpdateCaptionParts();
    void ApplySkinBounds(QRect r);
    // The screen area the window may take (its screen's, or the primary one's).
    QRect AvailableArea() const;
    // The least size the skin may give the window.
    QSize MinimumSize() const;
    // The window's designed client area inside the margins it has now: the size it keeps when a
    // skin's "Position" gives it no usable size.
    QSize DesignedSize() const;
    void UpdateRegion();
    void UpdateCursor(const QPoint& p);
    QList<QWidget*> GroupForms();
    bool MousePress(QMouseEvent* e);
    bool MouseMove(QMouseEvent* e);
    bool MouseRelease(QMouseEvent* e);

    bool canSize_ = true;
    bool canMove_ = true;
    bool showIcon_ = true;
    bool showClose_ = true;
    bool showCaption_ = true;
    bool excludePadding_ = true;
    bool groupMove_ = false;
    bool abnormal_ = false;
    QSize designedClient_; // the attached window's client size before any skin

    std::array<QRegion, 4> cornerRegions_;
    QPointer<TQelSysIcon> icon_;
    QPointer<TQelSysClose> close_;
    QPointer<TQelSysCaption> caption_;

    bool dragging_ = false;
    int sizingEdge_ = 0;
    QPoint pressGlobal_;
    QRect pressBounds_;
    QList<QPair<QPointer<QWidget>, QRect>> dockedForms_;
    QList<QPointer<QWidget>> snapForms_;
    bool cursorSet_ = false;
};

// The program's windows share one look: a frameless window in the 12-pixel "宋体" at its designed
// size. Modal dialogs are made modal too.
void PrepareSkinnedWindow(QWidget* window, const char* name, const QString& title, QSize size);
// Attaches the skinned frame to window and registers the window with the skin manager.
TQelForm* AttachSkinFrame(QWidget* window, bool canSize);

// A control made at its designed place, under the name the skin finds it by.
template <typename T> T* MakeControl(QWidget* parent, const char* name, QRect bounds) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(bounds);
    return w;
}
