/*
 * Draws and drives a frameless skinned window. TQelForm filters the attached window's events,
 * reads the frame image, margins, position and caption parts from the skin, and masks the window
 * with the image's corner regions. It also moves or sizes the window by hand, with edge snapping
 * against group forms, where the platform does not do it. The QelFrame functions hold the pure
 * geometry: border hit tests, edge proximity, snapping, sizing limits and the bounds a skin may
 * ask for. The icon, close button and caption are zero-sized TQelSysControl children, created when
 * a window is attached and placed on every full reload. A mouse press records pressBounds_ and
 * sets dragging_ or sizingEdge_, each move works from those, and the release clears them.
 */
#include "skin/uQelForm.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "platform/Numeric.h"
#include "platform/WindowSystem.h"
#include "skin/uQelGraphic.h"

// Adds the small and the regular program image from folder, skipping any that fails to load, so
// the result is an empty QIcon when neither loads.
QIcon LoadProgramIcon(const QString& folder) {
    QIcon icon;
    const QDir dir(folder);
    for (const QString& name : {kProgramIconSmallName, kProgramIconName}) {
        const QImage image(dir.filePath(name));
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

namespace QelFrame {

// Outside the size gives htNowhere and a fixed-size window is all client. Otherwise kBorder-wide
// bands lie along each edge, and a point in two bands is a corner, because corners are tested
// before sides.
int HitTest(const QPoint& p, const QSize& size, bool canSize) {
    const int w = size.width(), h = size.height();
    if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h) return htNowhere;
    if (!canSize) return htClient;
    const bool left = p.x() < kBorder, right = p.x() >= w - kBorder;
    const bool top = p.y() < kBorder, bottom = p.y() >= h - kBorder;
    if (left && top) return htTopLeft;
    if (right && top) return htTopRight;
    if (right && bottom) return htBottomRight;
    if (left && bottom) return htBottomLeft;
    if (top) return htTop;
    if (bottom) return htBottom;
    if (left) return htLeft;
    if (right) return htRight;
    return htClient;
}

namespace {
// Window-style edges: right and bottom are exclusive.
int R(const QRect& r) {
    return r.x() + r.width();
}
int B(const QRect& r) {
    return r.y() + r.height();
}
// True only when the vertical ranges share at least one row; rects that merely touch top to bottom
// do not overlap.
bool OverlapV(const QRect& a, const QRect& b) {
    return a.y() < B(b) && b.y() < B(a);
}
bool OverlapH(const QRect& a, const QRect& b) {
    return a.x() < R(b) && b.x() < R(a);
}
} // namespace

// Which edge of a lies within tolerance of the facing edge of b, while the two overlap along the
// other axis: 1 is a's left at b's right, 2 a's right at b's left, 3 a's top at b's bottom, 4 a's
// bottom at b's top, and the first match wins. For a = (100,0,50,50) and b = (0,10,98,20) with
// tolerance 5, |100 − 98| = 2 gives 1. A tolerance of 0 means exactly touching.
int EdgeProximity(const QRect& a, const QRect& b, int tolerance) {
    if (OverlapV(a, b) && std::abs(a.x() - R(b)) <= tolerance) return 1;
    if (OverlapV(a, b) && std::abs(R(a) - b.x()) <= tolerance) return 2;
    if (OverlapH(a, b) && std::abs(a.y() - B(b)) <= tolerance) return 3;
    if (OverlapH(a, b) && std::abs(B(a) - b.y()) <= tolerance) return 4;
    return 0;
}

// Keeps c's size and, for each snap rect in turn, puts c flush against the rect it is near. A
// later rect can move c again after an earlier one has.
QRect SnapDrag(QRect c, const QList<QRect>& snaps) {
    for (const QRect& o : snaps) {
        const int k = EdgeProximity(c, o, kSnapGap);
        switch (k) {
        case 1:
            c.moveLeft(R(o));
            break;
        case 2:
            c.moveLeft(o.x() - c.width());
            break;
        case 3:
            c.moveTop(B(o));
            break;
        case 4:
            c.moveTop(o.y() - c.height());
            break;
        default:
            // Not near this rect, so the alignment step below is skipped as well.
            continue;
        }
        // After a side snap the tops line up, or failing that the bottoms; after a top or bottom
        // snap the lefts or rights do. With kSnapGap at least 3, c at y=103 beside o at y=100
        // moves to y=100.
        if (k <= 2) {
            if (std::abs(c.y() - o.y()) <= kSnapGap)
                c.moveTop(o.y());
            else if (std::abs(B(c) - B(o)) <= kSnapGap)
                c.moveTop(B(o) - c.height());
        } else {
            if (std::abs(c.x() - o.x()) <= kSnapGap)
                c.moveLeft(o.x());
            else if (std::abs(R(c) - R(o)) <= kSnapGap)
                c.moveLeft(R(o) - c.width());
        }
    }
    return c;
}

// Only the dragged edges may move. Proximity is recomputed from the current edges for each snap
// rect, so an edge moved by one rect is checked against the next from its new place.
QRect Sizing(int edge, QRect r, const QList<QRect>& snaps, const QSize& minSize) {
    const bool left = edge == wmszLeft || edge == wmszTopLeft || edge == wmszBottomLeft;
    const bool right = edge == wmszRight || edge == wmszTopRight || edge == wmszBottomRight;
    const bool top = edge == wmszTop || edge == wmszTopLeft || edge == wmszTopRight;
    const bool bottom = edge == wmszBottom || edge == wmszBottomLeft || edge == wmszBottomRight;
    // Edges as left, top, right (exclusive), bottom (exclusive).
    int l = r.x(), t = r.y(), rr = R(r), b = B(r);
    for (const QRect& o : snaps) {
        const int k = EdgeProximity(QRect(l, t, rr - l, b - t), o, kSnapGap);
        if (k == 0) continue;
        const bool side = k <= 2;
        // The left edge either meets o's right edge (k 1), or, when stacked above or below o,
        // lines up with o's left.
        if (left) {
            if (k == 1)
                l = R(o);
            else if (!side && std::abs(l - o.x()) <= kSnapGap)
                l = o.x();
        }
        if (right) {
            if (k == 2)
                rr = o.x();
            else if (!side && std::abs(rr - R(o)) <= kSnapGap)
                rr = R(o);
        }
        // The side test comes first here, so with the window beside o its top aligns with o's top
        // rather than meeting o's bottom.
        if (top) {
            if (side && std::abs(t - o.y()) <= kSnapGap)
                t = o.y();
            else if (k == 3)
                t = B(o);
        }
        if (bottom) {
            if (side && std::abs(b - B(o)) <= kSnapGap)
                b = B(o);
            else if (k == 4)
                b = o.y();
        }
    }
    // A width below the minimum pushes the dragged edge back. For example, a minimum of 100 with
    // l=150, rr=200 and the left edge dragged gives l=100. An empty minSize skips the check.
    if (minSize.width() > 0 && rr - l < minSize.width()) {
        if (left) l = rr - minSize.width();
        if (right) rr = l + minSize.width();
    }
    if (minSize.height() > 0 && b - t < minSize.height()) {
        if (top) t = b - minSize.height();
        if (bottom) b = t + minSize.height();
    }
    return QRect(l, t, rr - l, b - t);
}

// Splits the region RegionFromImage gives for the image into four quadrants around (sepX, sepY):
// top-left, top-right, bottom-left, bottom-right. A null image gives four empty regions.
std::array<QRegion, 4> CornerRegions(const QImage& image, int sepX, int sepY) {
    std::array<QRegion, 4> out;
    if (image.isNull()) return out;
    const QRegion clear = RegionFromImage(image);
    const int w = image.width(), h = image.height();
    const QRect quads[4] = {QRect(0, 0, sepX, sepY), QRect(sepX, 0, w - sepX, sepY),
                            QRect(0, sepY, sepX, h - sepY), QRect(sepX, sepY, w - sepX, h - sepY)};
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = clear.intersected(quads[i]);
    return out;
}

// Moves the right and bottom quadrants by the window's growth over the image, so each stays at its
// window corner. An image of 300x200 on a 500x400 window shifts the top-right part by (200, 0). It
// returns an empty region when nothing is cut, which the caller takes as no mask.
QRegion WindowRegion(const std::array<QRegion, 4>& corners, const QSize& imageSize, const QSize& window) {
    const QRect full(QPoint(0, 0), window);
    const int dx = window.width() - imageSize.width(), dy = window.height() - imageSize.height();
    QRegion r(full);
    r -= corners[0];
    r -= corners[1].translated(dx, 0);
    r -= corners[2].translated(0, dy);
    r -= corners[3].translated(dx, dy);
    if (r == QRegion(full)) return QRegion();
    return r;
}

// Per axis, the size is clamped between the lowest allowed and the room available, then the
// position is pulled in so the far edge stays inside. With room 0..1920, pos 1800 and size 400,
// pos becomes 1520. When the lowest size exceeds the room, the near edge wins. Right and Bottom
// are read as width and height.
QRect SaneBounds(const TSkinRect& position, const QSize& minimum, const QRect& available) {
    // 64-bit, so that no skin number overflows on the way.
    const auto fit = [](int64_t pos, int64_t size, int64_t lowest, int64_t start, int64_t room) {
        size = std::max(lowest, std::min(size, room));
        pos = std::min(pos, start + room - size); // the far edge on the area
        pos = std::max(pos, start);               // the near edge wins when the window is larger
        return std::pair<int, int>(static_cast<int>(pos), static_cast<int>(size));
    };
    const auto [x, w] = fit(position.Left, position.Right, std::max(1, minimum.width()), available.x(),
                            std::max(1, available.width()));
    const auto [y, h] = fit(position.Top, position.Bottom, std::max(1, minimum.height()), available.y(),
                            std::max(1, available.height()));
    return QRect(x, y, w, h);
}

// Each margin is clamped to 0..a quarter of the smaller side of the area. On 1920x1080 the limit
// is 270, so 500 gives 270 and −5 gives 0.
QMargins SaneMargins(const TSkinRect& margins, const QRect& available) {
    const int most = std::max(0, std::min(available.width(), available.height()) / 4);
    const auto side = [most](int v) { return std::clamp(v, 0, most); };
    return QMargins(side(margins.Left), side(margins.Top), side(margins.Right), side(margins.Bottom));
}

} // namespace QelFrame

// ---------------------------------------------------------------------------------------------

TQelSysControl::TQelSysControl(QWidget* parent) : TQelControl(parent) {
    // Starts with no size; TQelForm gives the parts their places on a full reload.
    setGeometry(0, 0, 0, 0);
}

// Both skin messages are consumed here, so the base control's own skin handling (hiding, position,
// anchors) never runs for these parts, whose looks and places the form sets. Only the focus mark
// colours are read.
bool TQelSysControl::event(QEvent* e) {
    const int t = static_cast<int>(e->type());
    if (t == QM_SKINCHANGED && TQelMessageEvent::IsSkinMessage(e)) {
        // The frame reads everything else; the focus mark is every control's own.
        if (TSkinManager* manager = static_cast<TQelMessageEvent&>(*e).Manager()) {
            QRgb color = 0, halo = 0;
            ReadFocusColors(*manager, color, halo);
            SetFocusColors(color, halo);
        }
        return true;
    }
    if (t == QM_SKINCHANGED || t == QM_SKINSCHEMA) return true; // Result stays 0
    return TQelControl::event(e);
}

TQelSysButton::TQelSysButton(QWidget* parent) : TQelSysControl(parent) {}

void TQelSysButton::SetImage(const QImage& image) {
    image_ = image;
    Invalidate();
}

// A press key clicks when the button is enabled. It is accepted even when disabled, so it does not
// travel on to the parent.
void TQelSysButton::keyPressEvent(QKeyEvent* e) {
    if (!IsPressKey(e)) {
        TQelSysControl::keyPressEvent(e);
        return;
    }
    e->accept();
    if (isEnabled()) Click();
}

// Repaints only on a real change of state.
void TQelSysButton::SetState(TDirectState s) {
    if (state_ == s) return;
    state_ = s;
    Invalidate();
}

// The image is a strip of four equal frames in TDirectState order, and a disabled button always
// shows frame 3. The slice point is mid-frame, because width/8 is half of fw. An 80-pixel image
// gives fw 20, and dsDown starts at 40 with its split at 50.
void TQelSysButton::Paint(QPainter& g) {
    if (image_.isNull()) return;
    const int fw = image_.width() / 4;
    if (fw <= 0) return;
    const int frame = !isEnabled() ? 3 : static_cast<int>(state_);
    const int start = frame * fw;
    DrawImageSliced(g, image_, start, 0, fw, image_.height(), start + image_.width() / 8, image_.height(), 0,
                    0, width(), height());
}

// Re-entering while the left button is still held shows the pressed look again.
void TQelSysButton::enterEvent(QEnterEvent* e) {
    SetState(pressed_ ? (rect().contains(e->position().toPoint()) ? dsDown : dsHot) : dsHot);
}

void TQelSysButton::leaveEvent(QEvent*) {
    SetState(dsNormal);
}

// Accepted for every button, so the press does not reach the form beneath, where it would start a
// drag.
void TQelSysButton::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    SetState(dsDown);
}

// While pressed, leaving the button shows Hot, matching a release outside that does not click.
void TQelSysButton::mouseMoveEvent(QMouseEvent* e) {
    if (pressed_)
        SetState(rect().contains(e->position().toPoint()) ? dsDown : dsHot);
    else
        SetState(dsHot);
}

// Clicks only after a left press released inside the button.
void TQelSysButton::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (!pressed_ || e->button() != Qt::LeftButton) return;
    pressed_ = false;
    SetState(dsHot);
    if (rect().contains(e->position().toPoint())) Click();
}

// Repaints so that frame 3 appears or goes away.
void TQelSysButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) Invalidate();
    TQelSysControl::changeEvent(e);
}

// Anchored to the top right, so it follows the right edge as the form is resized.
TQelSysClose::TQelSysClose(QWidget* parent) : TQelSysButton(parent) {
    SetAnchors(akTop | akRight);
}

void TQelSysClose::SetImage(const QImage& image) {
    TQelSysButton::SetImage(image);
    // Without its picture the button has no size: nothing to reach by the keyboard either.
    setFocusPolicy(image.isNull() ? Qt::NoFocus : Qt::TabFocus);
}

void TQelSysClose::Click() {
    // Posted, as the window system's close command is: the click handling finishes first.
    if (QWidget* form = parentWidget())
        QMetaObject::invokeMethod(form->window(), "close", Qt::QueuedConnection);
}

// Escape without modifiers closes the window, but only while the button is enabled and visible, so
// a hidden close button does not take Escape.
bool TQelSysClose::DialogKey(int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_Escape || modifiers != Qt::NoModifier) return false;
    if (!isEnabled() || !isVisible()) return false;
    Click();
    return true;
}

TQelSysIcon::TQelSysIcon(QWidget* parent) : TQelSysButton(parent) {}

// Without a skin icon, draws the application's window icon at 16x16 in the top-left corner.
void TQelSysIcon::Paint(QPainter& g) {
    if (!image_.isNull()) {
        TQelSysButton::Paint(g);
        return;
    }
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) icon.paint(&g, QRect(0, 0, 16, 16));
}

// Opens the menu at the icon's bottom-left corner; does nothing when no menu is set.
void TQelSysIcon::Click() {
    if (PopupMenu) PopupMenu->popup(mapToGlobal(QPoint(0, height())));
}

// Mouse-transparent, so a press on the caption reaches the form and starts a drag. The pixel size
// is 9 points at 96 per inch: 9 × 96 / 72 = 12.
TQelSysCaption::TQelSysCaption(QWidget* parent) : TQelSysControl(parent) {
    SetPixelHitTest(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    SetAnchors(akLeft | akTop | akRight);
    QFont f(QStringLiteral(u"宋体"));
    f.setPixelSize(platform::RoundHalfEven(9 * 96.0 / 72));
    setFont(f);
}

void TQelSysCaption::SetColor(QRgb color) {
    color_ = color;
    Invalidate();
}

// A fully transparent colour means no caption text. The text is inset 3 pixels and drawn in the
// window's title.
void TQelSysCaption::Paint(QPainter& g) {
    if (qAlpha(color_) == 0) return;
    const QWidget* form = parentWidget();
    if (!form) return;
    DrawTextGdi(g, QRectF(3, 0, width() - 3, height()), font(), 0, form->windowTitle(), color_);
}

// ---------------------------------------------------------------------------------------------

TQelForm::TQelForm(QObject* owner) : TMessageRedirector(owner) {
    // Replaces the redirector's "Frame" with the class name as the common element name.
    SetCommonName(TSkinManager::ClassName(this));
}

// The parts are children of the attached window, or have no parent after a detach, so the form
// frees them itself.
TQelForm::~TQelForm() {
    delete icon_.data();
    delete close_.data();
    delete caption_.data();
}

// A maximized window is neither sized nor moved, and an abnormal skin frame is never sized.
bool TQelForm::CanSize() const {
    return canSize_ && !abnormal_ && !(attached_ && attached_->isMaximized());
}

bool TQelForm::CanMove() const {
    return canMove_ && !(attached_ && attached_->isMaximized());
}

void TQelForm::SetShowIcon(bool value) {
    showIcon_ = value;
    UpdateCaptionParts();
}

void TQelForm::SetShowClose(bool value) {
    showClose_ = value;
    UpdateCaptionParts();
}

void TQelForm::SetShowCaption(bool value) {
    showCaption_ = value;
    UpdateCaptionParts();
}

// Restores a resize cursor it had set on the old window. It records the client size at attach time
// for DesignedSize. It drops the system frame, showing the window again because changing flags
// hides it. Mouse tracking lets moves without a button reach the filter for cursor updates.
void TQelForm::SetAttached(QWidget* value) {
    if (value == attached_) return;
    if (attached_ && cursorSet_) {
        attached_->unsetCursor();
        cursorSet_ = false;
    }
    TMessageRedirector::SetAttached(value);
    if (value) {
        designedClient_ = value->contentsRect().size();
        const bool visible = value->isVisible();
        if (value->isWindow() && !(value->windowFlags() & Qt::FramelessWindowHint)) {
            value->setWindowFlag(Qt::FramelessWindowHint, true);
            if (visible) value->show(); // changing the flags hides a shown window
        }
        value->setMouseTracking(true);
    }
    UpdateCaptionParts();
}

// With no window, the parts are hidden and left without a parent. Otherwise they are created once,
// reparented and lowered so the form's own controls stay above them. Each is shown by its flag
// unless the frame is abnormal.
void TQelForm::UpdateCaptionParts() {
    QWidget* form = attached_;
    if (!form) {
        for (QWidget* part : std::initializer_list<QWidget*>{icon_, close_, caption_})
            if (part) {
                part->hide();
                part->setParent(nullptr);
            }
        return;
    }
    if (!icon_) icon_ = new TQelSysIcon(form);
    if (!close_) close_ = new TQelSysClose(form);
    if (!caption_) caption_ = new TQelSysCaption(form);
    const std::pair<QWidget*, bool> parts[] = {
        {icon_, showIcon_}, {close_, showClose_}, {caption_, showCaption_}};
    for (const auto& [part, show] : parts) {
        if (part->parentWidget() != form) {
            part->setParent(form);
            part->lower();
        }
        part->setVisible(show && !abnormal_);
    }
}

// The frame image is sliced at the separators to the window's size; without an image, a plain fill
// in the back colour is used. OnPaint comes after either.
void TQelForm::Paint(QPainter& g) {
    if (!attached_) return;
    if (!image_.isNull())
        DrawImageSliced(g, image_, 0, 0, image_.width(), image_.height(), seperateX_, seperateY_, 0, 0,
                        attached_->width(), attached_->height());
    else
        g.fillRect(attached_->rect(), QColor::fromRgba(backColor_));
    if (OnPaint) OnPaint(g);
}

// The mask is set only when it differs, and cleared when nothing is cut, so a resize does not
// reshape the window needlessly.
void TQelForm::UpdateRegion() {
    if (!attached_ || image_.isNull()) return;
    const QRegion r = QelFrame::WindowRegion(cornerRegions_, image_.size(), attached_->size());
    if (r.isEmpty()) {
        if (!attached_->mask().isEmpty()) attached_->clearMask();
    } else if (r != attached_->mask()) {
        attached_->setMask(r);
    }
}

// "Position" is listed among the attributes, so HasPosition stays false to keep the template
// writer from adding it again. Result 1 marks the schema as answered.
bool TQelForm::HandleMessage(TQelMessageEvent& msg) {
    if (msg.Msg() == QM_SKINSCHEMA) {
        TSkinSchemaInfo* info = msg.SchemaInfo();
        if (!attached_ || !info) return true;
        info->Name = attached_->objectName();
        info->CommonName = CommonName();
        info->HasPosition = false;
        for (const char* a : {"Image", "SeperateX", "SeperateY", "BackColor", "Margins", "Position",
                              "CloseImage", "Icon", "Caption", "CaptionOffSet"})
            info->Attributes << QString::fromLatin1(a);
        msg.Result = 1;
        return true;
    }
    return TMessageRedirector::HandleMessage(msg);
}

// Falls back to 1024x768 when no screen is known.
QRect TQelForm::AvailableArea() const {
    QScreen* s = attached_ ? attached_->screen() : nullptr;
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

QSize TQelForm::MinimumSize() const {
    // Never smaller than the frame image (as when sized by hand) or than its margins with a little
    // client area, so that the close button and the caption stay reachable.
    const QMargins pad = attached_->contentsMargins();
    return attached_->minimumSize()
        .expandedTo(image_.size())
        .expandedTo(QSize(pad.left() + pad.right() + kMinClient, pad.top() + pad.bottom() + kMinClient));
}

// The client size from attach time plus the current margins, never less than MinimumSize.
QSize TQelForm::DesignedSize() const {
    const QMargins pad = attached_->contentsMargins();
    return designedClient_.grownBy(pad).expandedTo(MinimumSize());
}

void TQelForm::ApplySkinBounds(QRect r) {
    if (OnChangSkinPos) OnChangSkinPos(this, r);
    // The handler may move the window anywhere; it stays on the screen all the same.
    r = QelFrame::SaneBounds({r.x(), r.y(), r.width(), r.height()}, MinimumSize(), AvailableArea());
    attached_->setGeometry(r);
}

void TQelForm::SkinChanged(TQelMessageEvent& msg) {
    QWidget* form = attached_;
    if (!form) return;
    const bool full = msg.FullReload();
    TSkinManager* manager = msg.Manager();
    // Old images are cleared first, so a skin without them leaves no stale frame, icon or close
    // picture.
    if (full) {
        image_ = QImage();
        if (icon_) icon_->SetImage(QImage());
        if (close_) close_->SetImage(QImage());
    }
    const std::unique_ptr<TSkinItem> item = manager->FindItem(form, CommonName());
    // Without an element the window keeps its geometry, and after a full reload it paints in the
    // back colour. The handler gets a null item, and the children are skinned all the same.
    if (!item) {
        if (OnSkinChanged) OnSkinChanged(manager, nullptr, full);
        PassSkinMessageDown(form, msg);
        return;
    }
    // Instead of hiding the window during a full reload (which makes the window system forget its
    // place and focus), its painting is held until the relayout is done.
    const bool updates = form->updatesEnabled();
    if (full) form->setUpdatesEnabled(false);

    const QImage* img = nullptr;
    image_ = item->ReadImage(QStringLiteral("Image"), img) && img ? *img : QImage();
    seperateX_ = 0;
    seperateY_ = 0;
    // Reset before reading, so an attribute the skin lacks falls back to 0 or false, not to the
    // previous skin's value.
    abnormal_ = false;
    item->ReadInteger(QStringLiteral("SeperateX"), seperateX_);
    item->ReadInteger(QStringLiteral("SeperateY"), seperateY_);
    item->ReadBool(QStringLiteral("Abnormal"), abnormal_);
    cornerRegions_ = QelFrame::CornerRegions(image_, seperateX_, seperateY_);
    // Without a BackColor the window's own colour is used.
    if (!item->ReadColor(QStringLiteral("BackColor"), backColor_)) backColor_ = AttachedColor();

    // Run on tint-only changes too. A missing Caption colour is 0 (fully transparent), which hides
    // the caption text.
    const auto readParts = [&] {
        const QImage* closeImg = nullptr;
        close_->SetImage(item->ReadImage(QStringLiteral("CloseImage"), closeImg) && closeImg ? *closeImg
                                                                                             : QImage());
        const QImage* iconImg = nullptr;
        icon_->SetImage(item->ReadImage(QStringLiteral("Icon"), iconImg) && iconImg ? *iconImg : QImage());
        QRgb captionColor = 0;
        if (!item->ReadColor(QStringLiteral("Caption"), captionColor)) captionColor = 0;
        caption_->SetColor(captionColor);
    };

    if (full) {
        QMargins growth;
        TSkinRect m;
        if (item->ReadRect(QStringLiteral("Margins"), m)) {
            const QMargins old = form->contentsMargins();
            const QMargins now = QelFrame::SaneMargins(m, AvailableArea());
            // With excludePadding_, growth is how much each margin changed. For example, a top
            // margin going from 0 to 30 gives growth.top 30: the window then grows 30 upward and
            // its children move down 30, so they stay where they were on screen.
            if (excludePadding_)
                growth = QMargins(now.left() - old.left(), now.top() - old.top(), now.right() - old.right(),
                                  now.bottom() - old.bottom());
            form->setContentsMargins(now);
        }
        TSkinRect pos;
        QRect bounds = form->geometry();
        const QPoint shift(growth.left(), growth.top());
        bool moveChildren = false;
        if (item->ReadRect(QStringLiteral("Position"), pos)) {
            // A size the window cannot be used at (none, negative, or less than its frame needs) is
            // refused: the window keeps its designed size at the place the skin asks for.
            const QSize least = MinimumSize();
            // For example, a Position of 0x0, or one below MinimumSize, keeps the skin's place but
            // takes DesignedSize.
            if (pos.Right < least.width() || pos.Bottom < least.height()) {
                const QSize designed = DesignedSize();
                pos.Right = designed.width();
                pos.Bottom = designed.height();
            }
            bounds = QelFrame::SaneBounds(pos, least, AvailableArea());
            ApplySkinBounds(bounds);
            // A stated size does not move the client area: children the skin does not place would
            // otherwise stay under the caption or over their skinned neighbours.
            moveChildren = !shift.isNull();
        } else {
            const QRect g = form->geometry();
            bounds =
                QRect(g.x() - growth.left(), g.y() - growth.top(), g.width() + growth.left() + growth.right(),
                      g.height() + growth.top() + growth.bottom());
            if (bounds.size() != g.size()) {
                ApplySkinBounds(bounds);
                moveChildren = true;
            }
        }
        // Only non-window children move; the parts are moved too, but are placed again below.
        if (moveChildren)
            for (QObject* o : form->children()) {
                if (!o->isWidgetType()) continue;
                auto* c = static_cast<QWidget*>(o);
                if (!c->isWindow()) c->move(c->pos() + shift);
            }
        UpdateCaptionParts();
        const QMargins pad = form->contentsMargins();
        const int w = bounds.width();
        readParts();
        if (!close_->Image().isNull()) {
            const QImage& ci = close_->Image();
            // The close button is one frame of its strip wide, centred in the top margin, with its
            // right side at the right margin. For w 400, pad.right 5, an 80x20 image and pad.top
            // 30, it lands at (375, 5).
            close_->setGeometry(w - pad.right() - ci.width() / 4, (pad.top() - ci.height()) / 2,
                                ci.width() / 4, ci.height());
            close_->SetAnchors(akTop | akRight);
        }
        icon_->setGeometry(pad.left(), (pad.top() - 16) / 2, 16, 16);
        int captionOffset = 0;
        item->ReadInteger(QStringLiteral("CaptionOffSet"), captionOffset);
        // The caption starts after the icon when the icon shows, ends before the close button when
        // it shows, and spans the top margin's height.
        int x = pad.left() + captionOffset;
        if (showIcon_) x += icon_->width();
        int limit = w - pad.right();
        if (showClose_) limit -= close_->width();
        caption_->setGeometry(x, 0, limit - x, pad.top());
        caption_->SetAnchors(akLeft | akTop | akRight);
        if (OnSkinChanged) OnSkinChanged(manager, item.get(), true);
        PassSkinMessageDown(form, msg);
        // Updates are restored before the mask and repaint, so the held relayout is drawn in one
        // go.
        form->setUpdatesEnabled(updates);
        UpdateRegion();
        form->update();
    } else {
        // A tint-only change updates only the parts' looks; layout and mask stay as they are.
        readParts();
        if (OnSkinChanged) OnSkinChanged(manager, item.get(), false);
        PassSkinMessageDown(form, msg);
        form->update();
    }
}

// The group from OnGetGroupForm, with the form's own window removed so it never snaps to itself.
QList<QWidget*> TQelForm::GroupForms() {
    QList<QWidget*> forms;
    if (OnGetGroupForm) OnGetGroupForm(this, forms);
    forms.removeAll(attached_.data());
    return forms;
}

// A sizing cursor shows only on a border not covered by a child. Otherwise the cursor is reset,
// and only when this form set it, so a cursor set by others stays.
void TQelForm::UpdateCursor(const QPoint& p) {
    const int hit =
        CanSize() && !attached_->childAt(p) ? QelFrame::HitTest(p, attached_->size(), true) : htClient;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (hit) {
    case htTop:
    case htBottom:
        shape = Qt::SizeVerCursor;
        break;
    case htTopLeft:
    case htBottomRight:
        shape = Qt::SizeFDiagCursor;
        break;
    case htTopRight:
    case htBottomLeft:
        shape = Qt::SizeBDiagCursor;
        break;
    case htLeft:
    case htRight:
        shape = Qt::SizeHorCursor;
        break;
    default:
        if (cursorSet_) {
            attached_->unsetCursor();
            cursorSet_ = false;
        }
        return;
    }
    attached_->setCursor(shape);
    cursorSet_ = true;
}

bool TQelForm::MousePress(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return false;
    QWidget* form = attached_;
    const QPoint p = e->position().toPoint();
    // Sizing borders belong to the form's own area, not to the controls over it.
    const int hit = form->childAt(p) ? htClient : QelFrame::HitTest(p, form->size(), CanSize());
    snapForms_.clear();
    for (QWidget* f : GroupForms())
        snapForms_ << f;
    // hit − 9 gives the edge code Sizing and MouseMove use, and the table follows the order of the
    // sizing hit codes. When the platform lets the window system size or move, it does so and no
    // program state is kept.
    if (hit >= htLeft && hit <= htBottomRight) {
        if (!platform::ProgramPlacesItsWindows() && form->windowHandle()) {
            static const Qt::Edges edges[] = {Qt::LeftEdge,
                                              Qt::RightEdge,
                                              Qt::TopEdge,
                                              Qt::TopEdge | Qt::LeftEdge,
                                              Qt::TopEdge | Qt::RightEdge,
                                              Qt::BottomEdge,
                                              Qt::BottomEdge | Qt::LeftEdge,
                                              Qt::BottomEdge | Qt::RightEdge};
            form->windowHandle()->startSystemResize(edges[hit - 9 - 1]);
            return true;
        }
        sizingEdge_ = hit - 9;
        pressGlobal_ = e->globalPosition().toPoint();
        pressBounds_ = form->geometry();
        return true;
    }
    // Not consumed, so the press reaches the window itself.
    if (!CanMove()) return false;
    if (!platform::ProgramPlacesItsWindows() && form->windowHandle()) {
        form->windowHandle()->startSystemMove();
        return true;
    }
    dragging_ = true;
    pressGlobal_ = e->globalPosition().toPoint();
    pressBounds_ = form->geometry();
    dockedForms_.clear();
    QList<QWidget*> group;
    for (const auto& f : snapForms_)
        if (f && f->isVisible()) group << f;
    snapForms_.clear();
    // Collects every group form touching the window, or a form already docked to it, at tolerance
    // 0. The loop repeats until nothing joins, so B, which touches only A, is found once A has
    // joined. Docked forms move along; the rest become snap targets.
    if (groupMove_) {
        QList<QRect> docked{pressBounds_};
        bool changed = true;
        while (changed) {
            changed = false;
            for (qsizetype i = 0; i < group.size(); ++i) {
                QWidget* f = group[i];
                for (const QRect& d : docked)
                    if (QelFrame::EdgeProximity(d, f->geometry(), 0) != 0) {
                        dockedForms_.append({f, f->geometry()});
                        docked << f->geometry();
                        // removeAt(i--) keeps the loop on the element that moved into slot i.
                        group.removeAt(i--);
                        changed = true;
                        break;
                    }
            }
        }
    }
    for (QWidget* f : group)
        snapForms_ << f;
    return true;
}

bool TQelForm::MouseMove(QMouseEvent* e) {
    QWidget* form = attached_;
    const QPoint offset = e->globalPosition().toPoint() - pressGlobal_;
    QList<QRect> snaps;
    for (const auto& f : snapForms_)
        if (f && f->isVisible()) snaps << f->geometry();
    // The rect is rebuilt from pressBounds_ plus the whole offset since the press, so snapping
    // does not pile up across moves. The frame image's size is the least size.
    if (sizingEdge_) {
        QRect r = pressBounds_;
        const int edge = sizingEdge_;
        if (edge == wmszLeft || edge == wmszTopLeft || edge == wmszBottomLeft)
            r.setLeft(r.left() + offset.x());
        if (edge == wmszRight || edge == wmszTopRight || edge == wmszBottomRight)
            r.setRight(r.right() + offset.x());
        if (edge == wmszTop || edge == wmszTopLeft || edge == wmszTopRight) r.setTop(r.top() + offset.y());
        if (edge == wmszBottom || edge == wmszBottomLeft || edge == wmszBottomRight)
            r.setBottom(r.bottom() + offset.y());
        r = QelFrame::Sizing(edge, r, snaps, image_.isNull() ? QSize() : image_.size());
        form->setGeometry(r);
        return true;
    }
    if (!dragging_) return false;
    const QRect current = form->geometry();
    // The candidate is also built from the press bounds. OnDraging may refuse the move, and its dx
    // and dy are relative to the current place. Docked forms move by the total shift since the
    // press.
    QRect candidate = QelFrame::SnapDrag(pressBounds_.translated(offset), snaps);
    bool canDrag = true;
    if (OnDraging) OnDraging(form, canDrag, candidate.x() - current.x(), candidate.y() - current.y());
    if (!canDrag) return true;
    form->move(candidate.topLeft());
    const QPoint total = candidate.topLeft() - pressBounds_.topLeft();
    for (const auto& [f, bounds] : dockedForms_)
        if (f) f->move(bounds.topLeft() + total);
    return true;
}

// Not consumed when no program drag or sizing was running.
bool TQelForm::MouseRelease(QMouseEvent* e) {
    if (!dragging_ && !sizingEdge_) return false;
    dragging_ = false;
    sizingEdge_ = 0;
    dockedForms_.clear();
    return true;
}

bool TQelForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == attached_) {
        switch (e->type()) {
        case QEvent::Resize:
            UpdateRegion();
            break;
        case QEvent::MouseButtonPress:
        // A double click counts as a press, so it can also start a drag or sizing.
        case QEvent::MouseButtonDblClick:
            if (MousePress(static_cast<QMouseEvent*>(e))) return true;
            break;
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (dragging_ || sizingEdge_) return MouseMove(me);
            if (me->buttons() == Qt::NoButton) UpdateCursor(me->position().toPoint());
            break;
        }
        case QEvent::MouseButtonRelease:
            if (MouseRelease(static_cast<QMouseEvent*>(e))) return true;
            break;
        case QEvent::Leave:
            // The cursor stays during sizing, when the pointer may leave the window ahead of its
            // edge.
            if (cursorSet_ && !sizingEdge_) {
                attached_->unsetCursor();
                cursorSet_ = false;
            }
            break;
        case QEvent::WindowTitleChange:
        case QEvent::ActivationChange:
            if (caption_) caption_->update();
            break;
        default:
            break;
        }
    }
    // Every event also goes to the redirector, which paints the background and passes skin
    // messages on.
    return TMessageRedirector::eventFilter(watched, e);
}

// Dialogs become application modal; other windows become plain frameless windows. The font is set
// at 12 pixels.
void PrepareSkinnedWindow(QWidget* window, const char* name, const QString& title, QSize size) {
    window->setObjectName(QString::fromLatin1(name));
    window->setWindowTitle(title);
    const bool dialog = window->windowType() == Qt::Dialog;
    window->setWindowFlags((dialog ? Qt::Dialog : Qt::Window) | Qt::FramelessWindowHint);
    if (dialog) window->setWindowModality(Qt::ApplicationModal);
    QFont f(QStringLiteral(u"宋体"));
    f.setPixelSize(12);
    window->setFont(f);
    window->resize(size);
}

// The form has the window as its QObject parent, so it goes when the window does. The window is
// registered with the skin manager after attaching, so its first skin message finds the frame
// ready.
TQelForm* AttachSkinFrame(QWidget* window, bool canSize) {
    auto* form = new TQelForm(window);
    form->SetCommonName(QStringLiteral("TQelForm"));
    form->SetCanSize(canSize);
    form->SetAttached(window);
    SkinManager()->Register(window, true);
    return form;
}
