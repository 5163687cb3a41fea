/*
 * Lays out and paints a horizontal strip of tabs whose widths come from their captions, images and
 * button room, and scrolls the strip by a pixel offset when those widths exceed the inner area.
 * TabWidth and TabStart are the one measure that HitTest, TabRect, ScrollInView and Paint all
 * walk, so positions are worked out again on each call rather than cached. The mouse handlers keep
 * a hot and a pressed index and part, and a left release acts only over the same index and part as
 * its press. SetTabIndex is the one path that changes the selection, and OnTabChanging can veto
 * it.
 */
#include "controls/uQelTab.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "skin/uQelGraphic.h"
#include "skin/uQelImage.h"

TQelTabControl::TQelTabControl(QWidget* parent) : TQelControl(parent) {
    SetPixelHitTest(false);
    resize(100, 25);
    setFocusPolicy(Qt::TabFocus);
}

// Appending only adds a tab: the selection and scroll offset stay as they are.
void TQelTabControl::AddTab(const QString& caption, QObject* frame, const QString& imageName,
                            bool hasButton) {
    tabs_.push_back({caption, imageName, hasButton, frame});
    Invalidate();
}

QObject* TQelTabControl::TabFrame(int index) const {
    if (index < 0 || index >= TabCount()) return nullptr;
    return tabs_[static_cast<size_t>(index)].Frame;
}

// Caption width, plus one extra 'a' and the margin, is counted only for a caption that is shown.
// Room for a button is reserved on every tab whenever a button image exists, whatever HasButton
// says. Example: a caption advance of 30 with a margin of 10 gives 40; a 64-wide button image (16
// per frame) with an offset of 2 adds max(10, 20) = 20, giving 60. The result is never below 20.
int TQelTabControl::TabWidth(int index) const {
    if (index < 0 || index >= TabCount()) return 0;
    int w = 0;
    if (!onlyShowIndexCaption_ || index == tabIndex_)
        w += QFontMetrics(font()).horizontalAdvance(tabs_[static_cast<size_t>(index)].Caption +
                                                    QLatin1Char('a')) +
             tabMargin_;
    if (!btnImage_.isNull())
        w += std::max(tabMargin_, btnImage_.width() / 4 + 2 * btnOffset_);
    else
        w += tabMargin_;
    if (images_) w += images_->ImageWidth() + 4;
    return std::max(w, 20);
}

// The offset of a tab in unscrolled strip coordinates: the widths of the earlier tabs, each
// followed by tabSpace_. An index past the end gives the position just after the last tab's
// spacing.
int TQelTabControl::TabStart(int index) const {
    int x = 0;
    for (int i = 0; i < index && i < TabCount(); ++i)
        x += TabWidth(i) + tabSpace_;
    return x;
}

// Without a scroll button image the strip never scrolls. The sum leaves out the spacing between
// tabs, so TotalWidth can exceed the inner width while this stays false.
bool TQelTabControl::ScrollNeeded() const {
    if (scrollBtnImage_.isNull()) return false;
    int sum = 0;
    for (int i = 0; i < TabCount(); ++i)
        sum += TabWidth(i);
    return sum > width() - margins_.left() - margins_.right();
}

int TQelTabControl::VisibleWidth() const {
    int w = width() - margins_.left() - margins_.right();
    // Takes off the room of two scroll-button frames (two quarters of the image) and a 4-pixel
    // gap.
    if (ScrollNeeded()) w -= scrollBtnImage_.width() * 2 / 4 + 4;
    return w;
}

int TQelTabControl::TotalWidth() const {
    if (tabs_.empty()) return 0;
    return TabStart(TabCount() - 1) + TabWidth(TabCount() - 1);
}

void TQelTabControl::SetScrollOffset(int value) {
    // The upper bound is clamped first and 0 second, so when the tabs fit and TotalWidth -
    // VisibleWidth is negative, the offset becomes 0.
    value = std::max(0, std::min(value, TotalWidth() - VisibleWidth()));
    if (value == scrollOffset_) return;
    scrollOffset_ = value;
    Invalidate();
}

// An out-of-range index, -1 included, is clamped, so this then brings the first or last tab into
// view. Example: tab start 300, offset 100, width 60, visible 200: x = 200 and 260 > 200, so the
// offset becomes 100 + 200 + 60 - 200 = 160, which puts the tab's right edge on the visible edge.
void TQelTabControl::ScrollInView(int index) {
    if (tabs_.empty()) return;
    index = std::clamp(index, 0, TabCount() - 1);
    const int x = TabStart(index) - scrollOffset_;
    if (x < 0)
        SetScrollOffset(scrollOffset_ + x);
    else if (x + TabWidth(index) > VisibleWidth())
        SetScrollOffset(scrollOffset_ + x + TabWidth(index) - VisibleWidth());
}

// The image holds four frames side by side. The right button sits against the right margin, the
// left button directly before it, and both are centred vertically.
QRect TQelTabControl::ScrollButtonRect(int part) const {
    const int fw = scrollBtnImage_.width() / 4, fh = scrollBtnImage_.height();
    const int top = (height() - fh) / 2;
    const int right4 = width() - margins_.right() - fw;
    return part == tpScrollRight ? QRect(right4, top, fw, fh) : QRect(right4 - fw, top, fw, fh);
}

int TQelTabControl::TabAreaRight() const {
    // Keeps a 4-pixel gap between the last visible tab and the left scroll button.
    if (ScrollNeeded()) return ScrollButtonRect(tpScrollLeft).left() - 4;
    return width() - margins_.right();
}

// Returns one of the tp parts and sets index to the tab hit, or to -1 for scroll buttons and empty
// space.
int TQelTabControl::HitTest(int x, int y, int& index) const {
    index = -1;
    const QRect inner = rect().marginsRemoved(margins_);
    if (!inner.contains(x, y)) return tpNothing;
    if (ScrollNeeded()) {
        if (ScrollButtonRect(tpScrollRight).contains(x, y)) return tpScrollRight;
        if (ScrollButtonRect(tpScrollLeft).contains(x, y)) return tpScrollLeft;
        // The gap before the scroll buttons belongs to no tab.
        if (x >= ScrollButtonRect(tpScrollLeft).left() - 4) return tpNothing;
    }
    const int areaRight = TabAreaRight();
    // sx is the x position in unscrolled strip coordinates, so it can be compared with the
    // TabStart offsets.
    const int sx = x + scrollOffset_ - margins_.left();
    int pos = 0;
    for (int i = 0; i < TabCount(); ++i) {
        const int w = TabWidth(i);
        if (sx >= pos && sx < pos + w) {
            index = i;
            const TTabItem& tab = tabs_[static_cast<size_t>(i)];
            // Only the selected tab's button can be hit. Its rectangle uses strip x and control y.
            if (i == tabIndex_ && tab.HasButton && !btnImage_.isNull()) {
                const int bw = btnImage_.width() / 4, bh = btnImage_.height();
                const QRect button(pos + w + tabSpace_ - btnOffset_ - bw, (height() - bh) / 2, bw, bh);
                if (button.contains(sx, y)) return tpButton;
            }
            return tpTab;
        }
        pos += w;
        // The tabSpace_ gap between two tabs counts as nothing.
        if (sx >= pos && sx < pos + tabSpace_) return tpNothing;
        if (pos + margins_.left() - scrollOffset_ > areaRight) break;
        pos += tabSpace_;
    }
    return tpNothing;
}

void TQelTabControl::SetTabIndex(int value) {
    if (value == tabIndex_) return;
    // Any value outside -1..TabCount()-1 becomes -1, meaning no selection. The vetoing handler
    // sees this corrected value.
    if (value >= TabCount() || value < -1) value = -1;
    bool allow = true;
    if (OnTabChanging) OnTabChanging(this, value, allow);
    if (!allow) return;
    tabIndex_ = value;
    // OnTabChanged runs before the strip scrolls and repaints.
    if (OnTabChanged) OnTabChanged(this);
    // With value -1, ScrollInView clamps to 0 and brings the first tab into view.
    ScrollInView(value);
    Invalidate();
    if (QAccessible::isActive() && value >= 0) {
        QAccessibleEvent selected(this, QAccessible::Selection);
        selected.setChild(value);
        QAccessible::updateAccessibility(&selected);
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(value);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

QRect TQelTabControl::TabRect(int index) const {
    if (index < 0 || index >= TabCount()) return QRect();
    return QRect(TabStart(index) + margins_.left() - scrollOffset_, margins_.top(), TabWidth(index),
                 height() - margins_.top() - margins_.bottom());
}

QRect TQelTabControl::FocusMarkRect() const {
    // With nothing selected, the first tab is used. With no tabs, the empty rectangle falls back
    // to the whole control.
    const QRect r = TabRect(std::max(0, tabIndex_));
    return r.isEmpty() ? rect() : r.intersected(rect());
}

void TQelTabControl::keyPressEvent(QKeyEvent* e) {
    // Only unmodified keys (the keypad flag is allowed) are handled here. Everything else, and any
    // key on an empty strip, goes to the base class.
    if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || TabCount() == 0) {
        TQelControl::keyPressEvent(e);
        return;
    }
    int to = tabIndex_;
    switch (e->key()) {
    case Qt::Key_Left:
        to = tabIndex_ < 0 ? 0 : std::max(0, tabIndex_ - 1);
        break;
    case Qt::Key_Right:
        to = tabIndex_ < 0 ? 0 : std::min(TabCount() - 1, tabIndex_ + 1);
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = TabCount() - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The focus mark stands on the first tab while none is chosen: the key chooses it.
        to = tabIndex_ < 0 ? 0 : tabIndex_;
        break;
    default:
        TQelControl::keyPressEvent(e);
        return;
    }
    e->accept();
    // When the target equals the current index, SetTabIndex returns at once, so Enter on a
    // selected tab does nothing.
    SetTabIndex(to);
}

void TQelTabControl::SetOnlyShowIndexCaption(bool value) {
    onlyShowIndexCaption_ = value;
    Invalidate();
}

void TQelTabControl::SetImages(TQelImageList* value) {
    images_ = value;
    Invalidate();
}

void TQelTabControl::SetTabMargin(int value) {
    tabMargin_ = value;
    Invalidate();
}

void TQelTabControl::SetOnDrawItem(TTabItemDrawEvent value) {
    OnDrawItem = std::move(value);
    Invalidate();
}

void TQelTabControl::SkinChanged(TSkinManager*, const TSkinItem* item, bool reload) {
    // A reload drops all four images first, so a skin entry without an image leaves that image
    // empty instead of keeping the old one.
    if (reload) backImage_ = tabImage_ = btnImage_ = scrollBtnImage_ = QImage();
    if (!item) return;
    const auto image = [&](const char* name) {
        const QImage* img = nullptr;
        // A missing or null image reads as an empty QImage, which turns off the part that uses it.
        return item->ReadImage(QString::fromLatin1(name), img) && img ? *img : QImage();
    };
    backImage_ = image("BackImage");
    TSkinRect m;
    if (item->ReadRect(QStringLiteral("Margins"), m)) margins_ = m.AsMargins();
    tabImage_ = image("TabImage");
    // A fixed tab margin keeps the value set in code over the skin's.
    if (!fixedTabMargin_) item->ReadInteger(QStringLiteral("TabMargin"), tabMargin_);
    item->ReadInteger(QStringLiteral("TabSpace"), tabSpace_);
    btnImage_ = image("BtnImage");
    item->ReadInteger(QStringLiteral("BtnOffset"), btnOffset_);
    item->ReadColor(QStringLiteral("FontColor"), fontColor_);
    item->ReadColor(QStringLiteral("FontIndexColor"), fontIndexColor_);
    scrollBtnImage_ = image("ScrollBtnImage");
    // The flag is raised only while the skin's font is applied.
    skinFontChange_ = true;
    setFont(ReadSkinFont(*item, font()));
    skinFontChange_ = false;
}

void TQelTabControl::SkinSchema(TSkinSchemaInfo& info) {
    // Lists the twelve attribute names the skin may give, matching those read in SkinChanged plus
    // the font's name and size.
    for (const char* a :
         {"BackImage", "Margins", "TabImage", "TabMargin", "TabSpace", "BtnImage", "BtnOffset", "FontColor",
          "FontIndexColor", "ScrollBtnImage", "FontName", "FontSize"})
        info.Attributes << QString::fromLatin1(a);
}

void TQelTabControl::mousePressEvent(QMouseEvent* e) {
    e->accept();
    const QPoint p = e->position().toPoint();
    hotPart_ = HitTest(p.x(), p.y(), hotIndex_);
    // Only the left button records a press. Other buttons just update the hot part.
    if (e->button() == Qt::LeftButton) {
        pressedIndex_ = hotIndex_;
        pressedPart_ = hotPart_;
    }
    Invalidate();
}

void TQelTabControl::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // Kept for Paint, which works out the hover state again from this point.
    lastMouse_ = p;
    int index = -1;
    const int part = HitTest(p.x(), p.y(), index);
    // Nothing changes, and nothing repaints, while the pointer stays over the same part of the
    // same tab.
    if (index == hotIndex_ && part == hotPart_) return;
    hotIndex_ = index;
    hotPart_ = part;
    // With AutoChange, hovering over a tab selects it.
    if (autoChange_ && index != -1) SetTabIndex(index);
    Invalidate();
}

void TQelTabControl::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    const QPoint p = e->position().toPoint();
    hotPart_ = HitTest(p.x(), p.y(), hotIndex_);
    // A click counts only when the left button is released over the same index and part it was
    // pressed on.
    if (e->button() == Qt::LeftButton && hotIndex_ == pressedIndex_ && hotPart_ == pressedPart_) {
        if (hotIndex_ == -1) {
            if (hotPart_ == tpScrollLeft && scrollOffset_ > 0) {
                // Finds the first tab whose right edge reaches past the offset. If that tab is cut
                // off on the left it is brought fully in; otherwise the tab before it is.
                // ScrollInView clamps an index of -1.
                int first = 0;
                while (first < TabCount() - 1 && TabStart(first) + TabWidth(first) <= scrollOffset_)
                    ++first;
                ScrollInView(TabStart(first) < scrollOffset_ ? first : first - 1);
            } else if (hotPart_ == tpScrollRight) {
                // Finds the tab crossing or ending at the right edge of the view, then scrolls on
                // by the width of the tab after it.
                const int end = scrollOffset_ + VisibleWidth();
                int last = 0;
                while (last < TabCount() - 1 && TabStart(last) + TabWidth(last) < end)
                    ++last;
                if (last + 1 < TabCount()) SetScrollOffset(scrollOffset_ + TabWidth(last + 1));
            }
        } else if (hotPart_ == tpButton) {
            if (OnBtnClick) OnBtnClick(this, hotIndex_);
        } else {
            SetTabIndex(hotIndex_);
        }
    }
    pressedIndex_ = -1;
    pressedPart_ = 0;
    Invalidate();
}

void TQelTabControl::leaveEvent(QEvent*) {
    hotIndex_ = -1;
    // hotPart_ is left as it was, but Paint uses lastMouse_, and (-1, -1) hits nothing there.
    lastMouse_ = QPoint(-1, -1);
    Invalidate();
}

void TQelTabControl::resizeEvent(QResizeEvent* e) {
    TQelControl::resizeEvent(e);
    // Clamps the offset again for the new width, then keeps the selected tab in view.
    SetScrollOffset(scrollOffset_);
    if (tabIndex_ >= 0) ScrollInView(tabIndex_);
    // The offset is forced to 0 whenever scrolling is not needed, including when there is no
    // scroll button image.
    if (!ScrollNeeded()) scrollOffset_ = 0;
}

void TQelTabControl::Paint(QPainter& g) {
    if (!backImage_.isNull())
        DrawImageSliced(g, backImage_, 0, 0, backImage_.width(), backImage_.height(), backImage_.width() / 2,
                        backImage_.height(), 0, 0, width(), height());
    int hotIndex = -1;
    // The hover state comes from the last pointer position, not from hotPart_. Whether the button
    // is held comes from the application-wide mouse state.
    const int hotPart = HitTest(lastMouse_.x(), lastMouse_.y(), hotIndex);
    const bool held = QApplication::mouseButtons() & Qt::LeftButton;
    const int areaRight = TabAreaRight();
    const QRect area(margins_.left(), 0, std::max(0, areaRight - margins_.left()), height());
    int pos = 0;
    for (int i = 0; i < TabCount(); ++i) {
        const int w = TabWidth(i);
        const int left = pos + margins_.left() - scrollOffset_;
        // Tabs that start past the tab area end the loop. Those lying wholly left of the offset
        // are skipped.
        if (left > areaRight) break;
        if (pos + w > scrollOffset_) {
            TDrawState item = TDrawState::dsNormal;
            // The pressed tab shows as down even when the pointer has left it.
            if (i == pressedIndex_)
                item = TDrawState::dsDown;
            else if (i == hotIndex)
                item = TDrawState::dsHot;
            TDrawState btn = TDrawState::dsNormal;
            if (i == hotIndex && hotPart == tpButton) btn = held ? TDrawState::dsDown : TDrawState::dsHot;
            const QRect r(left, margins_.top(), w, height() - margins_.top() - margins_.bottom());
            g.save();
            // Clipping to the tab area keeps a partly visible tab from drawing under the scroll
            // buttons.
            g.setClipRect(r.intersected(area), Qt::IntersectClip);
            // A set OnDrawItem replaces DrawTab entirely.
            if (OnDrawItem)
                OnDrawItem(this, g, i, r, item, btn);
            else
                DrawTab(g, i, r, item, btn);
            g.restore();
        }
        pos += w + tabSpace_;
    }
    if (ScrollNeeded()) {
        const int fw = scrollBtnImage_.width() / 4, fh = scrollBtnImage_.height();
        for (int part : {tpScrollRight, tpScrollLeft}) {
            const QRect r = ScrollButtonRect(part);
            int frame = 0;
            // Frames 0, 1 and 2 of the scroll image are normal, hot and held.
            if (hotIndex == -1 && hotPart == part) frame = held ? 2 : 1;
            g.save();
            // Both buttons use the same frame. The right one is mirrored horizontally by
            // translating to its right edge and scaling x by -1.
            if (part == tpScrollRight) {
                g.translate(r.x() + fw, r.y());
                g.scale(-1, 1);
            } else {
                g.translate(r.x(), r.y());
            }
            DrawImageSliced(g, scrollBtnImage_, frame * fw, 0, fw, fh, frame * fw + fw, fh, 0, 0, fw, fh);
            g.restore();
        }
    }
}

void TQelTabControl::DrawTab(QPainter& g, int index, const QRect& r, TDrawState itemState,
                             TDrawState btnState) {
    const TTabItem& tab = tabs_[static_cast<size_t>(index)];
    const bool selected = index == tabIndex_;
    if (!tabImage_.isNull()) {
        const int fw = tabImage_.width() / 4;
        // The tab image's four frames are normal, hover, selected and selected hover. The hover
        // frame is used only while the tab's button is not itself hot or down.
        const int frame = (selected ? 2 : 0) +
                          (itemState != TDrawState::dsNormal && btnState == TDrawState::dsNormal ? 1 : 0);
        const int start = frame * fw;
        DrawImageSliced(g, tabImage_, start, 0, fw, tabImage_.height(), start + fw / 2, tabImage_.height(),
                        r.x(), r.y(), r.width(), r.height());
    }
    const int bw = btnImage_.isNull() ? 0 : btnImage_.width() / 4;
    int start = r.x() + tabMargin_;
    // The caption ends before the button room only on tabs that have a button and when a button
    // image exists.
    const int end =
        r.x() + r.width() - (tab.HasButton && bw ? std::max(tabMargin_, bw + 2 * btnOffset_) : tabMargin_);
    if (images_ && images_->Find(tab.ImageName)) {
        images_->Draw(g, tab.ImageName, start, r.y() + (r.height() - images_->ImageHeight()) / 2);
        start += images_->ImageWidth() + 4;
    }
    if (selected || !onlyShowIndexCaption_)
        DrawTextGdi(g, QRectF(start, r.y(), end - start, r.height()), font(), 1, tab.Caption,
                    selected ? fontIndexColor_ : fontColor_);
    if (bw && tab.HasButton &&
        (selected || (itemState == TDrawState::dsHot && btnState != TDrawState::dsNormal))) {
        // The button image frame is chosen by TDrawState's order: 0 normal, 1 hot, 2 down. It is
        // drawn on the selected tab, or on a hot tab whose button is under the pointer.
        const int frame = static_cast<int>(btnState);
        const int bh = btnImage_.height();
        DrawImageSliced(g, btnImage_, frame * bw, 0, bw, bh, frame * bw + bw, bh, end + btnOffset_,
                        r.y() + (r.height() - bh) / 2, bw, bh);
    }
}
