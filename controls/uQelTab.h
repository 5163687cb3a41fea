#pragma once
// The skinned tab strip: tabs measured from their captions, scrolling when they do not fit.
#include <QPointer>
#include <functional>
#include <vector>

#include "skin/uQelControls.h"

#include "skin/uQelImage.h"

// The state of a tab and of its button as handed to painting.
enum class TDrawState { dsNormal, dsHot, dsDown };

struct TTabItem {
    QString Caption;
    QString ImageName; // a name in the tab control's image list
    bool HasButton = false;
    QObject* Frame = nullptr; // what the tab stands for; never touched here
};

using TTabChangingEvent = std::function<void(QObject* sender, int newIndex, bool& allowChange)>;
using TTabItemDrawEvent = std::function<void(QObject* sender, QPainter& g, int index, const QRect& rect,
                                             TDrawState itemState, TDrawState btnState)>;
using TTabItemBtnEvent = std::function<void(QObject* sender, int btnIndex)>;

class TQelTabControl : public TQelControl {
    Q_OBJECT
public:
    // Parts of the hit test.
    enum : int { tpNothing = 0, tpTab = 1, tpButton = 2, tpScrollLeft = 3, tpScrollRight = 4 };

    explicit TQelTabControl(QWidget* parent = nullptr);

    void AddTab(const QString& caption, QObject* frame, const QString& imageName = QString(),
                bool hasButton = false);
    int TabCount() const { return static_cast<int>(tabs_.size()); }
    QObject* TabFrame(int index) const;
    const TTabItem& Tab(int index) const { return tabs_.at(static_cast<size_t>(index)); }
    virtual int TabWidth(int index) const;
    int HitTest(int x, int y, int& index) const;

    int TabIndex() const { return tabIndex_; }
    void SetTabIndex(int value);
    bool OnlyShowIndexCaption() const { return onlyShowIndexCaption_; }
    void SetOnlyShowIndexCaption(bool value);
    TQelImageList* Images() const { return images_; }
    void SetImages(TQelImageList* value);
    bool AutoChange() const { return autoChange_; }
    void SetAutoChange(bool value) { autoChange_ = value; }
    int TabMargin() const { return tabMargin_; }
    void SetTabMargin(int value);
    bool FixedTabMargin() const { return fixedTabMargin_; }
    void SetFixedTabMargin(bool value) { fixedTabMargin_ = value; }
    int TabSpace() const { return tabSpace_; }
    QMargins Margins() const { return margins_; }
    int ScrollOffset() const { return scrollOffset_; }
    void SetScrollOffset(int value);
    bool ScrollNeeded() const;
    int VisibleWidth() const;
    int TotalWidth() const;
    void ScrollInView(int index);
    int HotIndex() const { return hotIndex_; }
    // A tab's rectangle in the control as it is painted now (scrolled; empty for no tab).
    QRect TabRect(int index) const;
    // The selected tab carries the focus mark (the first tab while none is selected).
    QRect FocusMarkRect() const override;
    QRgb FontColor() const { return fontColor_; }
    QRgb FontIndexColor() const { return fontIndexColor_; }

    void Paint(QPainter& g) override;

    TTabChangingEvent OnTabChanging;
    std::function<void(QObject* sender)> OnTabChanged;
    TTabItemDrawEvent OnDrawItem;
    TTabItemBtnEvent OnBtnClick;

    void SetOnDrawItem(TTabItemDrawEvent value);

protected:
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Left and Right choose the tab before or after the selected one, Home and End the first and last.
    void keyPressEvent(QKeyEvent* e) override;
    virtual void DrawTab(QPainter& g, int index, const QRect& r, TDrawState itemState, TDrawState btnState);

private:
    int TabStart(int index) const;
    int TabAreaRight() const;
    QRect ScrollButtonRect(int part) const;

    std::vector<TTabItem> tabs_;
    int tabIndex_ = -1;
    bool onlyShowIndexCaption_ = false;
    QPointer<TQelImageList> images_;
    bool autoChange_ = false;
    int tabMargin_ = 10;
    bool fixedTabMargin_ = false;
    QMargins margins_;
    int tabSpace_ = 0;
    QImage backImage_, tabImage_, btnImage_, scrollBtnImage_;
    int btnOffset_ = 2;
    QRgb fontColor_ = 0;
    QRgb fontIndexColor_ = 0;
    int scrollOffset_ = 0;
    int hotIndex_ = -1, hotPart_ = 0;
    int pressedIndex_ = -1, pressedPart_ = 0;
    QPoint lastMouse_{-1, -1};
};
