#pragma once
// The skinned list and tree view: a forest of nodes shown as rows of their own height, scrolled in
// pixels through bound scroll bars, optionally split into the columns of a bound header. Drag and
// drop runs on Qt's mechanism with our own MIME type standing for the dragged list.
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/uQelHead.h"
#include "controls/uQelScrollBar.h"
#include "skin/uQelControls.h"
#include "skin/uQelImage.h"

class QMimeData;
class QPainter;
class TQelTreeList;

enum TOleDragEffect { odeNone = 0, odeTop, odeBottom };

// Row parts of a hit test; 0 and above is a header column.
enum : int { npRow = -1, npButton = -2, npCheck = -3, npImage = -4, npNone = -5 };

class TQelTreeNode {
public:
    // Releasing a node takes it out of its list and releases its children, last first.
    virtual ~TQelTreeNode();
    TQelTreeNode(const TQelTreeNode&) = delete;
    TQelTreeNode& operator=(const TQelTreeNode&) = delete;

    TQelTreeList* Owner() const { return owner_; }
    TQelTreeNode* Parent() const { return parent_; }
    int ChildCount() const { return children_ ? static_cast<int>(children_->size()) : 0; }
    TQelTreeNode* Child(int index) const;
    // Number of ancestors.
    int Level() const;
    // Index among its siblings.
    int Index() const;

    bool Expanded() const { return expanded_; }
    void SetExpanded(bool value);
    bool Checked() const { return checked_; }
    void SetChecked(bool value, bool recursive);
    QString ImageName() const { return imageName_; }
    void SetImageName(const QString& value);
    int Height() const { return height_; }
    void SetHeight(int value);

    QString Text;
    // The owner's data; never freed by the list.
    void* Data = nullptr;
    bool Selected = false;

private:
    friend class TQelTreeList;
    TQelTreeNode(TQelTreeList* owner, TQelTreeNode* parent, int height);

    TQelTreeList* owner_;
    TQelTreeNode* parent_;
    std::unique_ptr<std::vector<TQelTreeNode*>> children_;
    bool expanded_ = false;
    bool checked_ = false;
    int height_;
    QString imageName_;
    int visibleIndex_ = -1; // valid only when the list's row cache says so
};

using TQelDrawTreeNodeEvent =
    std::function<void(QObject* sender, QPainter& g, const QRect& rect, TQelTreeNode* node, int nodeIndex,
                       int col, TDirectState state)>;
using TQelNodePartHitEvent = std::function<void(QObject* sender, TQelTreeNode* node, int x, int y,
                                                const QRect& nodeRect, int& nodePart)>;
using TQelGetHintEvent =
    std::function<void(QObject* sender, int x, int y, TQelTreeNode* node, int nodePart, QString& hint)>;
using TQelDragDetectEvent =
    std::function<void(QObject* sender, TQelTreeNode* node, int x, int y, bool& canDrag)>;
// source is the dragged object, or kDropSourceFiles / kDropSourceUrl for data from other programs.
using TQelCheckDropObjectEvent = std::function<void(QObject* sender, QObject* source, bool& accept)>;
using TQelDropObjectEvent = std::function<void(QObject* sender, QObject* source, int x, int y,
                                               TQelTreeNode* target, TOleDragEffect effect)>;
using TQelDropFilesEvent = std::function<void(QObject* sender, const QStringList& files, int x, int y,
                                              TQelTreeNode* target, TOleDragEffect effect)>;
using TQelDropUrlEvent = std::function<void(QObject* sender, const QString& url, int x, int y,
                                            TQelTreeNode* target, TOleDragEffect effect)>;
using TQelDragFilesEvent = std::function<void(QObject* sender, QStringList& files)>;
using TQelNodeFreeEvent = std::function<void(QObject* sender, TQelTreeNode* node)>;
using TQelMouseLeaveEvent = std::function<void(QObject* sender, bool& clearHot)>;
using TSetCursorEvent = std::function<void(QObject* sender, int x, int y, Qt::CursorShape& cursor)>;
using TQelKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;

// Stand-ins for a source object when the data came from another program.
QObject* DropSourceFiles();
QObject* DropSourceUrl();

class TQelTreeList : public TQelWinControl {
    Q_OBJECT
public:
    // The MIME type that stands for a dragged object of this process: its address, then the process id.
    static const QString& ObjectMimeType();

    explicit TQelTreeList(QWidget* parent = nullptr);
    ~TQelTreeList() override;

    // Structure.
    TQelTreeNode* AddNode(const QString& text, TQelTreeNode* parent = nullptr);
    void Clear();
    int RootCount() const { return static_cast<int>(roots_.size()); }
    TQelTreeNode* Root(int index) const;
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    // The rows in display order.
    int VisibleCount() const;
    TQelTreeNode* VisibleRow(int index) const;
    // Index among the visible rows, or -1.
    int VisibleIndex(const TQelTreeNode* node) const;
    int ContentHeight() const;
    int ContentWidth() const;

    // Selection and focus.
    TQelTreeNode* CurrentNode() const { return currentNode_; }
    // True while a key press is being handled: a current row chosen by the keyboard, not a click.
    bool KeyboardMove() const { return keyboardMove_; }
    // The current row carries the focus mark (the whole list while there is none).
    QRect FocusMarkRect() const override;
    void SetCurrent(TQelTreeNode* node, bool clearOthers);
    void ClearSelection(TQelTreeNode* keep);
    void SelectRange(TQelTreeNode* a, TQelTreeNode* b);
    void SelectAll();
    void MoveSelected(int delta);
    bool Moved() const { return moved_; }

    // View.
    int HOffset() const { return hOffset_; }
    int VOffset() const { return vOffset_; }
    void ScrollTo(int h, int v);
    void EnsureVisible(TQelTreeNode* node, bool centre);
    // The node and part under (x, y); part npNone without a node.
    TQelTreeNode* HitTest(int x, int y, int& part) const;
    QRect NodeRect(TQelTreeNode* node, int column = -1) const;
    void UpdateView(bool withScrollBars);
    void DrawSelection(QPainter& g, const QRectF& rect) const;
    void DefaultDrawNode(QPainter& g, TQelTreeNode* node, TDirectState state, int index, const QRect& r);
    void DefaultEmptyPaint(QPainter& g);
    void Paint(QPainter& g) override;

    TQelTreeNode* HotNode() const { return hotNode_; }
    int HotPart() const { return hotPart_; }
    TQelTreeNode* PressedNode() const { return pressedNode_; }
    int DragState() const { return dragState_; }
    TOleDragEffect DropMark() const { return dropMark_; }

    // Properties.
    QRgb BorderColor() const { return borderColor_; }
    void SetBorderColor(QRgb value);
    bool ShowButtons() const { return showButtons_; }
    void SetShowButtons(bool value);
    bool ShowLines() const { return showLines_; }
    void SetShowLines(bool value);
    bool ShowCheck() const { return showCheck_; }
    void SetShowCheck(bool value);
    bool OnlyShowSelectText() const { return onlyShowSelectText_; }
    void SetOnlyShowSelectText(bool value);
    TQelHeadControl* Head() const { return head_; }
    void SetHead(TQelHeadControl* value);
    TQelScrollBar* VScrollBar() const { return vScrollBar_; }
    void SetVScrollBar(TQelScrollBar* value);
    TQelScrollBar* HScrollBar() const { return hScrollBar_; }
    void SetHScrollBar(TQelScrollBar* value);
    TQelImageList* Images() const { return images_; }
    void SetImages(TQelImageList* value);
    bool EnableDrogSource() const { return enableDrogSource_; }
    void SetEnableDrogSource(bool value) { enableDrogSource_ = value; }
    bool EnableDropTarget() const { return enableDropTarget_; }
    void SetEnableDropTarget(bool value);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int value);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool value) { multiSelect_ = value; }
    QString EmptyInfo() const { return emptyInfo_; }
    void SetEmptyInfo(const QString& value);

    // Skin colours (ARGB) and images, as the skin set them.
    QRgb FontColor() const { return fontColor_; }
    QRgb SelectFontColor() const { return selectFontColor_; }
    QRgb SelectColor1() const { return selectColor1_; }
    QRgb SelectColor2() const { return selectColor2_; }
    QRgb BackColor1() const { return backColor1_; }
    QRgb BackColor2() const { return backColor2_; }
    QRgb HotColor() const { return hotColor_; }
    void SetColors(QRgb font, QRgb selectFont, QRgb select1, QRgb select2, QRgb back1, QRgb back2, QRgb hot);

    // Runs an own-rows drag with its data; the default runs Qt's drag loop. Tests script the loop.
    using TDragRunner = std::function<void(TQelTreeList* list, QMimeData* data)>;
    static void SetDragRunner(TDragRunner runner);
    // The data of a drag of this list's rows.
    QMimeData* MakeDragData();

    TQelDrawTreeNodeEvent OnDrawNode;
    TQelPaintMethod OnEmptyPaint;
    TNotifyEvent OnIndexChanging;
    TNotifyEvent OnIndexChanged;
    TQelNodePartHitEvent OnNodePartHitTest;
    TQelGetHintEvent OnGetHint;
    TQelDragDetectEvent OnCanDrag;
    TQelCheckDropObjectEvent OnCheckDropSource;
    TQelDropObjectEvent OnDropObject;
    TQelDropFilesEvent OnDropFiles;
    TQelDropUrlEvent OnDropUrl;
    TQelDragFilesEvent OnDragToBrowser;
    TQelNodeFreeEvent OnNodeFree;
    TNotifyEvent OnNodeMoved;
    TNotifyEvent OnUpdateScrollBar;
    TQelMouseLeaveEvent OnMouseLeave;
    TSetCursorEvent OnSetCursor;
    TSkinChangeEvent OnSkinChange;
    TSkinSchemaEvent OnSaveSkinSchema;
    TQelKeyEvent OnKeyDown;
    TQelKeyEvent OnKeyUp;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

protected:
    bool event(QEvent* e) override;
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    // With no row chosen, a move key chooses the first (End: the last) row.
    void keyPressEvent(QKeyEvent* e) override;
    // Space marks rows here, whatever the window binds it to.
    bool TakesPressKeys() const override { return true; }
    void keyReleaseEvent(QKeyEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    friend class TQelTreeNode;
    void NodeReleasing(TQelTreeNode* node);
    void InvalidateRows();
    void EnsureRows() const;
    int RowAt(int y) const;
    int RowTop(int index) const;
    int ClientHeight() const { return height(); }
    int ClientWidth() const { return width(); }
    void MoveTo(int index, Qt::KeyboardModifiers mods);
    bool KeyboardReorderAllowed();
    void ReleaseAt(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void HoverAt(const QPoint& p);
    void HintTimeout();
    void InvalidateNode(TQelTreeNode* node);
    void BindBar(QPointer<TQelScrollBar>& slot, TNotifyEvent& saved, TQelScrollBar* value, bool vertical);
    // One auto-scroll step near the top or bottom edge; true when the view moved.
    bool AutoScrollStep(int y);
    void StartOwnDrag();
    // What a drop offers, as far as this list takes it; 0 none, 1 object, 2 files, 3 url.
    int Acceptable(const QMimeData* data, QObject** object) const;
    void DrawDottedLine(QPainter& g, int x0, int y0, int x1, int y1) const;
    void DrawCell(QPainter& g, const QImage& image, int frameCount, int frame, int columnX,
                  const QRect& r) const;

    std::vector<TQelTreeNode*> roots_;
    mutable std::vector<TQelTreeNode*> rows_;
    mutable std::vector<int> rowTops_; // rows_.size() + 1 entries
    mutable bool rowsValid_ = false;
    mutable int contentWidth_ = -1;
    int updateCount_ = 0;
    int hOffset_ = 0;
    int vOffset_ = 0;
    int64_t wheelRest_ = 0; // wheel movement not yet scrolled, in 1/120 of a pixel
    TQelTreeNode* currentNode_ = nullptr;
    bool keyboardMove_ = false;
    TQelTreeNode* hotNode_ = nullptr;
    int hotPart_ = npNone;
    TQelTreeNode* pressedNode_ = nullptr;
    int pressedPart_ = npNone;
    QPoint pressPoint_{-1, -1};
    QPoint lastPoint_{-1, -1};
    int pressWasSelected_ = 0;
    int dragState_ = 0;
    TOleDragEffect dropMark_ = odeNone;
    bool moved_ = false;
    std::unique_ptr<std::vector<TQelTreeNode*>> savedSelection_;
    QPoint hintPoint_{-1, -1};
    qint64 hintTick_ = 0;
    bool hintShown_ = false;
    QTimer hintTimer_;
    QRegion paintRegion_;
    bool ownDrag_ = false;

    QRgb borderColor_ = 0;
    bool showButtons_ = true;
    bool showLines_ = true;
    bool showCheck_ = true;
    bool onlyShowSelectText_ = false;
    QPointer<TQelHeadControl> head_;
    QPointer<TQelScrollBar> vScrollBar_;
    QPointer<TQelScrollBar> hScrollBar_;
    TNotifyEvent savedVChange_;
    TNotifyEvent savedHChange_;
    QMetaObject::Connection vConn_;
    QMetaObject::Connection hConn_;
    QPointer<TQelImageList> images_;
    bool enableDrogSource_ = false;
    bool enableDropTarget_ = false;
    int itemHeight_ = 18;
    bool multiSelect_ = false;
    QString emptyInfo_;

    QImage backImage_;
    QImage expandImage_;
    QImage checkImage_;
    QRgb fontColor_ = 0xFF000000;
    QRgb selectFontColor_ = 0xFFFFFFFF;
    QRgb selectColor1_;
    QRgb selectColor2_;
    QRgb backColor1_ = 0xFFFFFFFF;
    QRgb backColor2_ = 0xFFFFFFFF;
    QRgb hotColor_ = 0;
};
