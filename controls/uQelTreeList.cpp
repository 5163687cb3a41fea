/*
 * Keeps a forest of TQelTreeNode objects for TQelTreeList, which flattens the expanded part of it
 * into a cached row list with running row tops, then paints, hit-tests, scrolls, selects and
 * reorders against that cache. Any change to structure, expansion or height calls InvalidateRows,
 * and the next query rebuilds the cache through EnsureRows. Repaints and scroll-bar refreshes go
 * through UpdateView, which does nothing while a BeginUpdate/EndUpdate bracket is open. Mouse,
 * keyboard and drag handlers share the hot, pressed and current node pointers, and NodeReleasing
 * clears those pointers whenever a node is deleted. The list's own drags carry a process-local
 * object block, and drops are sorted into object, file or URL kinds before the matching callback
 * runs.
 */
#include "controls/uQelTreeList.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QToolTip>
#include <QUrl>
#include <QVariant>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

#include "controls/uQelHead.h"
#include "controls/uQelScrollBar.h"
#include "skin/uQelGraphic.h"
#include "skin/uQelImage.h"

namespace {

// Width in pixels of one indent step and of each glyph cell: the expand button, the check box and
// the node image.
constexpr int kIndent = 16;
// Milliseconds the mouse must rest on one point before a hint is asked for.
constexpr int kHintDelay = 300;
// Distance from the top edge, in pixels, that starts auto-scrolling up; kAutoScrollStep is both
// the pixels moved per step and the margin used at the bottom edge.
constexpr int kAutoScrollEdge = 8;
constexpr int kAutoScrollStep = 9;
// Pixels scrolled per full wheel notch, a notch being 120 angle-delta units.
constexpr int kWheelStep = 16;

// Milliseconds since the first call, from a monotonic clock that starts lazily; only differences
// between calls are used.
qint64 Tick() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

// One process-wide drag runner shared by every list; when set, StartOwnDrag hands the drag to it
// instead of running a QDrag.
TQelTreeList::TDragRunner& DragRunner() {
    static TQelTreeList::TDragRunner runner;
    return runner;
}

// Every node of a forest, parents before children.
template <typename F> void ForEachNode(const std::vector<TQelTreeNode*>& roots, F f) {
    // Roots are pushed in reverse and children likewise, so the last pushed is the first child and
    // the visit order matches the on-screen order; collapsed subtrees are walked as well.
    std::vector<TQelTreeNode*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        TQelTreeNode* n = stack.back();
        stack.pop_back();
        f(n);
        for (int i = n->ChildCount() - 1; i >= 0; --i)
            stack.push_back(n->Child(i));
    }
}

// Payload of the object MIME format: the source list's address and the process id that gives that
// address meaning.
struct ObjectBlock {
    quint64 Address;
    quint32 ProcessId;
};

} // namespace

// A sentinel pointer that is never dereferenced; it is passed to OnCheckDropSource as the source
// so the handler can tell a file drop from an object drop.
QObject* DropSourceFiles() {
    return reinterpret_cast<QObject*>(quintptr(1));
}

// A second sentinel, distinct from the file one, that stands for a drop of non-local URLs.
QObject* DropSourceUrl() {
    return reinterpret_cast<QObject*>(quintptr(2));
}

// ---------------------------------------------------------------------------------------------
// TQelTreeNode

TQelTreeNode::TQelTreeNode(TQelTreeList* owner, TQelTreeNode* parent, int height)
    : owner_(owner), parent_(parent), height_(height) {}

// The update bracket turns the whole subtree teardown into one UpdateView in EndUpdate, and
// NodeReleasing runs first so no hot, pressed or current pointer is left on a freed node.
TQelTreeNode::~TQelTreeNode() {
    TQelTreeList* list = owner_;
    if (list) {
        list->BeginUpdate();
        list->NodeReleasing(this);
    }
    // A root is found in the owner's list and a child in its parent's; a node with neither only
    // deletes its own children.
    std::vector<TQelTreeNode*>* siblings =
        parent_ ? parent_->children_.get() : (list ? &list->roots_ : nullptr);
    if (siblings) {
        // Lists are emptied from the back, so the search starts there.
        const auto it = std::find(siblings->rbegin(), siblings->rend(), this);
        if (it != siblings->rend()) siblings->erase(std::next(it).base());
        // An empty child vector is released, so a parent whose last child is gone goes back to
        // having no vector.
        if (parent_ && siblings->empty()) parent_->children_.reset();
    }
    if (list) list->InvalidateRows();
    // Each child's destructor removes itself from this vector and resets it after the last
    // removal, so the loop checks the pointer before testing emptiness.
    while (children_ && !children_->empty())
        delete children_->back();
    if (list) list->EndUpdate();
}

// Out-of-range indices, and nodes without children, give nullptr instead of failing.
TQelTreeNode* TQelTreeNode::Child(int index) const {
    if (!children_ || index < 0 || index >= ChildCount()) return nullptr;
    return (*children_)[index];
}

// Counts ancestors on every call, so the cost grows with depth; painting and ContentWidth call it
// once per row.
int TQelTreeNode::Level() const {
    int level = 0;
    for (const TQelTreeNode* p = parent_; p; p = p->parent_)
        ++level;
    return level;
}

// A linear search of the sibling list; -1 when the node is in no list.
int TQelTreeNode::Index() const {
    const std::vector<TQelTreeNode*>* siblings =
        parent_ ? parent_->children_.get() : (owner_ ? &owner_->roots_ : nullptr);
    if (!siblings) return -1;
    const auto it = std::find(siblings->begin(), siblings->end(), this);
    return it == siblings->end() ? -1 : static_cast<int>(it - siblings->begin());
}

// Expanding or collapsing changes which rows are visible, so the row cache is dropped and the
// scroll bars are refreshed.
void TQelTreeNode::SetExpanded(bool value) {
    if (value == expanded_) return;
    expanded_ = value;
    if (!owner_) return;
    owner_->InvalidateRows();
    owner_->UpdateView(true);
}

// The recursive form sets the flag on every descendant, collapsed or not, and repaints once at the
// end instead of once per node.
void TQelTreeNode::SetChecked(bool value, bool recursive) {
    checked_ = value;
    if (recursive && children_) {
        std::vector<TQelTreeNode*> roots(children_->begin(), children_->end());
        ForEachNode(roots, [value](TQelTreeNode* n) { n->checked_ = value; });
    }
    if (owner_) owner_->UpdateView(false);
}

void TQelTreeNode::SetImageName(const QString& value) {
    if (value == imageName_) return;
    imageName_ = value;
    if (owner_) owner_->UpdateView(false);
}

// Negative heights are ignored; a change moves every later row top, so the cache is rebuilt.
void TQelTreeNode::SetHeight(int value) {
    if (value == height_ || value < 0) return;
    height_ = value;
    if (!owner_) return;
    owner_->InvalidateRows();
    owner_->UpdateView(true);
}

// ---------------------------------------------------------------------------------------------
// TQelTreeList: structure

const QString& TQelTreeList::ObjectMimeType() {
    static const QString type = QStringLiteral("application/x-vorntone-object");
    return type;
}

TQelTreeList::TQelTreeList(QWidget* parent) : TQelWinControl(parent) {
    // The palette highlight is forced fully opaque, because painting skips colours whose alpha is
    // zero.
    const QRgb highlight = QApplication::palette().color(QPalette::Highlight).rgb() | 0xFF000000;
    selectColor1_ = selectColor2_ = highlight;
    setFont(MakeGdipFont(QFont(QStringLiteral(u"宋体")), 9));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The timer fires once per rest; HoverAt restarts it on each qualifying move.
    hintTimer_.setSingleShot(true);
    // A coarse timer may fire a little early, before the mouse has rested the full delay.
    hintTimer_.setTimerType(Qt::PreciseTimer);
    connect(&hintTimer_, &QTimer::timeout, this, &TQelTreeList::HintTimeout);
    resize(200, 200);
}

// Detaching the scroll bars gives them back the change handlers they had before binding. The
// update count is raised and never lowered, so deleting the nodes below triggers no repaint or
// scroll-bar update on a widget being destroyed.
TQelTreeList::~TQelTreeList() {
    SetVScrollBar(nullptr);
    SetHScrollBar(nullptr);
    head_ = nullptr;
    images_ = nullptr;
    ++updateCount_;
    while (!roots_.empty())
        delete roots_.back();
}

// New nodes take the current item height; a child addition anywhere may shift later rows, so the
// cache is dropped in that case.
TQelTreeNode* TQelTreeList::AddNode(const QString& text, TQelTreeNode* parent) {
    auto* node = new TQelTreeNode(this, parent, itemHeight_);
    node->Text = text;
    if (parent) {
        if (!parent->children_) parent->children_ = std::make_unique<std::vector<TQelTreeNode*>>();
        parent->children_->push_back(node);
        InvalidateRows();
    } else {
        roots_.push_back(node);
        // A new root is the last row: the cache grows instead of being rebuilt, so filling a long
        // list stays linear even without an update bracket.
        if (rowsValid_) {
            node->visibleIndex_ = static_cast<int>(rows_.size());
            rows_.push_back(node);
            // rowTops_ always holds at least the leading 0 once the cache is valid, so back() is
            // the old content height; with tops [0, 20, 40] and a new height of 20 it becomes [0,
            // 20, 40, 60].
            rowTops_.push_back(rowTops_.back() + node->height_);
            contentWidth_ = -1;
        }
    }
    UpdateView(true);
    return node;
}

// The bracket collapses all the node deletions into one refresh, and both offsets go back to 0
// since there is no content left to scroll.
void TQelTreeList::Clear() {
    BeginUpdate();
    while (!roots_.empty())
        delete roots_.back();
    hOffset_ = vOffset_ = 0;
    EndUpdate();
}

TQelTreeNode* TQelTreeList::Root(int index) const {
    if (index < 0 || index >= RootCount()) return nullptr;
    return roots_[index];
}

// Brackets nest; only the outermost EndUpdate refreshes.
void TQelTreeList::BeginUpdate() {
    ++updateCount_;
}

void TQelTreeList::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate leaves the count at zero and does nothing.
    if (updateCount_ > 0 && --updateCount_ == 0) UpdateView(true);
}

// Every pointer the list keeps into the tree is cleared here, including the Ctrl-drag snapshot,
// before the node is freed; OnNodeFree then sees the node still intact.
void TQelTreeList::NodeReleasing(TQelTreeNode* node) {
    if (currentNode_ == node) currentNode_ = nullptr;
    if (hotNode_ == node) {
        hotNode_ = nullptr;
        hotPart_ = npNone;
    }
    if (pressedNode_ == node) {
        pressedNode_ = nullptr;
        pressedPart_ = npNone;
    }
    if (savedSelection_) std::erase(*savedSelection_, node);
    if (OnNodeFree) OnNodeFree(this, node);
}

// Both caches are dropped together, because the widest row depends on which rows are visible.
void TQelTreeList::InvalidateRows() {
    rowsValid_ = false;
    contentWidth_ = -1;
}

// An iterative pre-order walk that descends only into expanded nodes with children. rowTops_ ends
// with one more entry than rows_: entry i is the top of row i and the last entry is the total
// height, so heights 20 and 30 give [0, 20, 50]. Each node also records its row index for
// VisibleIndex.
void TQelTreeList::EnsureRows() const {
    if (rowsValid_) return;
    rows_.clear();
    rowTops_.assign(1, 0);
    std::vector<std::pair<const std::vector<TQelTreeNode*>*, size_t>> stack;
    stack.emplace_back(&roots_, 0);
    while (!stack.empty()) {
        auto& [list, i] = stack.back();
        if (i >= list->size()) {
            stack.pop_back();
            continue;
        }
        TQelTreeNode* n = (*list)[i++];
        n->visibleIndex_ = static_cast<int>(rows_.size());
        rows_.push_back(n);
        rowTops_.push_back(rowTops_.back() + n->height_);
        if (n->expanded_ && n->children_ && !n->children_->empty()) stack.emplace_back(n->children_.get(), 0);
    }
    rowsValid_ = true;
    contentWidth_ = -1;
}

int TQelTreeList::VisibleCount() const {
    EnsureRows();
    return static_cast<int>(rows_.size());
}

TQelTreeNode* TQelTreeList::VisibleRow(int index) const {
    EnsureRows();
    if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
    return rows_[index];
}

// The index stored in the node may be stale after a collapse, so it only counts if rows_ still
// holds this node there; a hidden node gives -1 in constant time.
int TQelTreeList::VisibleIndex(const TQelTreeNode* node) const {
    if (!node) return -1;
    EnsureRows();
    const int i = node->visibleIndex_;
    return i >= 0 && i < static_cast<int>(rows_.size()) && rows_[i] == node ? i : -1;
}

// No range check: index must lie between 0 and VisibleCount(), the last value giving the content
// height.
int TQelTreeList::RowTop(int index) const {
    EnsureRows();
    return rowTops_[index];
}

// The row whose span holds content coordinate y, or -1.
int TQelTreeList::RowAt(int y) const {
    EnsureRows();
    if (y < 0 || rows_.empty() || y >= rowTops_.back()) return -1;
    const auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), y);
    return static_cast<int>(it - rowTops_.begin()) - 1;
}

int TQelTreeList::ContentHeight() const {
    EnsureRows();
    return rowTops_.back();
}

// -1 marks the width as stale. Each row adds its text width, one indent per level, and one cell
// per enabled glyph column (button image, check image, image list).
int TQelTreeList::ContentWidth() const {
    EnsureRows();
    if (contentWidth_ >= 0) return contentWidth_;
    const int extra = (expandImage_.isNull() ? 0 : kIndent) + (checkImage_.isNull() ? 0 : kIndent) +
                      (images_ ? kIndent : 0);
    int widest = 0;
    for (const TQelTreeNode* n : rows_)
        widest = std::max(widest, TextWidth(font(), n->Text) + kIndent * n->Level() + extra);
    contentWidth_ = widest;
    return widest;
}

// ---------------------------------------------------------------------------------------------
// View

void TQelTreeList::UpdateView(bool withScrollBars) {
    // Inside an update bracket nothing is repainted; EndUpdate calls this again once the bracket
    // closes.
    if (updateCount_ > 0) return;
    update();
    if (!withScrollBars) return;
    // Ranges run from 0 to the content size, with the client size as the page and the current
    // offset as the position.
    if (vScrollBar_) vScrollBar_->SetParams(0, ContentHeight(), ClientHeight(), vOffset_, false);
    if (hScrollBar_) hScrollBar_->SetParams(0, ContentWidth(), ClientWidth(), hOffset_, false);
    if (OnUpdateScrollBar) OnUpdateScrollBar(this);
}

// Without a horizontal bar the horizontal offset is held at 0. Values are clamped to the content
// minus the client size: with a content height of 500 and a client height of 200, asking for 350
// gives 300.
void TQelTreeList::ScrollTo(int h, int v) {
    const int maxH = hScrollBar_ ? std::max(0, ContentWidth() - ClientWidth()) : 0;
    const int maxV = std::max(0, ContentHeight() - ClientHeight());
    h = std::max(0, std::min(h, maxH));
    v = std::max(0, std::min(v, maxV));
    if (h == hOffset_ && v == vOffset_) return;
    hOffset_ = h;
    vOffset_ = v;
    UpdateView(true);
}

// b is the row's bottom in view coordinates. Centring moves the row's middle to the view's middle;
// otherwise the view moves only as far as needed. With a row top of 100, height 20, offset 0 and
// client height 60, b = 120 and the offset becomes 60, putting the row at 40..60.
void TQelTreeList::EnsureVisible(TQelTreeNode* node, bool centre) {
    const int index = VisibleIndex(node);
    if (index < 0) return;
    const int h = node->height_;
    const int b = rowTops_[index] + h - vOffset_;
    int amount = 0;
    if (centre)
        amount = b - h / 2 - ClientHeight() / 2;
    else if (b - h < 0)
        amount = b - h;
    else if (b > ClientHeight())
        amount = b - ClientHeight();
    else
        return;
    ScrollTo(hOffset_, vOffset_ + amount);
}

// Cells are tested left to right: indent, expand button, check box, image, then columns. An
// OnNodePartHitTest handler takes over everything after the row is found. With a header, part ends
// up as the column index under x, or -1 past the last column.
TQelTreeNode* TQelTreeList::HitTest(int x, int y, int& part) const {
    part = npNone;
    if (!rect().contains(x, y)) return nullptr;
    const int index = RowAt(y + vOffset_);
    if (index < 0) return nullptr;
    TQelTreeNode* node = rows_[index];
    part = npRow;
    if (OnNodePartHitTest) {
        const QRect r(0, rowTops_[index] - vOffset_, ClientWidth(), node->height_);
        OnNodePartHitTest(const_cast<TQelTreeList*>(this), node, x, y, r, part);
        return node;
    }
    int b = -hOffset_;
    const int indent = kIndent * node->Level();
    // Without buttons the indent alone is plain row area, and no button part is reported.
    if (showButtons_) {
        if (x < b + indent) return node;
        if (x < b + indent + kIndent) {
            part = npButton;
            return node;
        }
        b += indent + kIndent;
    } else if (indent > 0) {
        if (x < b + indent) return node;
        b += indent;
    }
    if (showCheck_) {
        b += kIndent;
        if (x < b) {
            part = npCheck;
            return node;
        }
    }
    if (images_ && x < b + kIndent) {
        part = npImage;
        return node;
    }
    if (head_) {
        int start = -hOffset_;
        part = -1;
        for (int c = 0; c < head_->ColumnCount(); ++c) {
            const int w = head_->ColumnWidth(c);
            if (x >= start && x < start + w) {
                part = c;
                break;
            }
            start += w;
        }
    }
    return node;
}

// Empty when the node is hidden by collapse or scrolled wholly out of the view. With a valid
// column, the rectangle starts at the sum of the earlier column widths and takes that column's
// width.
QRect TQelTreeList::NodeRect(TQelTreeNode* node, int column) const {
    const int index = VisibleIndex(node);
    if (index < 0) return QRect();
    QRect r(0, rowTops_[index] - vOffset_, ClientWidth(), node->height_);
    if (!r.intersects(rect())) return QRect();
    if (head_ && column >= 0 && column < head_->ColumnCount()) {
        int x = 0;
        for (int c = 0; c < column; ++c)
            x += head_->ColumnWidth(c);
        r = QRect(x, r.y(), head_->ColumnWidth(column), r.height());
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Selection

void TQelTreeList::SetCurrent(TQelTreeNode* node, bool clearOthers) {
    // OnIndexChanging runs before the pointer changes, and OnIndexChanged after the repaint
    // request.
    if (node == currentNode_) return;
    if (OnIndexChanging) OnIndexChanging(this);
    currentNode_ = node;
    if (clearOthers) ClearSelection(node);
    if (node) {
        node->Selected = true;
        EnsureVisible(node, false);
    }
    UpdateView(false);
    if (OnIndexChanged) OnIndexChanged(this);
    // The handler may have moved the current node again, so the focus event is sent only if this
    // node is still current, visible and the widget has focus; the child index is its visible row.
    if (QAccessible::isActive() && node && node == currentNode_) {
        const int index = VisibleIndex(node);
        if (index >= 0 && hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(index);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

// Falls back to the whole widget when there is no current node or its row is off screen.
QRect TQelTreeList::FocusMarkRect() const {
    const QRect row = currentNode_ ? NodeRect(currentNode_, -1) : QRect();
    return row.isEmpty() ? rect() : row;
}

// Every node is cleared, collapsed ones too; keep only retains the state it already had and is not
// newly selected.
void TQelTreeList::ClearSelection(TQelTreeNode* keep) {
    const bool kept = keep && keep->Selected;
    ForEachNode(roots_, [](TQelTreeNode* n) { n->Selected = false; });
    if (keep) keep->Selected = kept;
    UpdateView(false);
}

// Both ends must be visible rows. With a Ctrl-drag snapshot present, the loop runs from lo up to,
// but not including, hi: rows found in the snapshot flip their state and others become selected.
void TQelTreeList::SelectRange(TQelTreeNode* a, TQelTreeNode* b) {
    int lo = VisibleIndex(a), hi = VisibleIndex(b);
    if (lo < 0 || hi < 0) return;
    if (lo > hi) std::swap(lo, hi);
    if (!savedSelection_) {
        for (int i = lo; i <= hi; ++i)
            rows_[i]->Selected = true;
    } else {
        for (int i = lo; i < hi; ++i) {
            TQelTreeNode* n = rows_[i];
            const bool saved =
                std::find(savedSelection_->begin(), savedSelection_->end(), n) != savedSelection_->end();
            n->Selected = saved ? !n->Selected : true;
        }
    }
    UpdateView(false);
}

void TQelTreeList::SelectAll() {
    for (TQelTreeNode* n : roots_)
        n->Selected = true;
    UpdateView(false);
}

namespace {

// Selected nodes move by distance places towards the front, never overtaking one another.
void MoveUp(std::vector<TQelTreeNode*>& list, int distance) {
    int placed = -1;
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        if (!list[i]->Selected) continue;
        const int to = std::max(i - distance, placed + 1);
        if (to != i) std::rotate(list.begin() + to, list.begin() + i, list.begin() + i + 1);
        placed = to;
    }
}

// The mirror of MoveUp, walking from the back; rotate(i, i + 1, to + 1) moves element i to
// position to, and placed keeps it in front of the node moved before it.
void MoveDown(std::vector<TQelTreeNode*>& list, int distance) {
    const int n = static_cast<int>(list.size());
    int placed = n;
    for (int i = n - 1; i >= 0; --i) {
        if (!list[i]->Selected) continue;
        const int to = std::min(i + distance, placed - 1);
        if (to != i) std::rotate(list.begin() + i, list.begin() + i + 1, list.begin() + to + 1);
        placed = to;
    }
}

void MoveIn(std::vector<TQelTreeNode*>& list, int delta) {
    if (delta < 0)
        MoveUp(list, -delta);
    else
        MoveDown(list, delta);
}

} // namespace

// Nodes move only within their own sibling list and never change parent. moved_ makes the next
// mouse or key release fire OnNodeMoved once.
void TQelTreeList::MoveSelected(int delta) {
    if (roots_.empty() || delta == 0) return;
    BeginUpdate();
    moved_ = true;
    MoveIn(roots_, delta);
    std::vector<TQelTreeNode*> parents(roots_.begin(), roots_.end());
    // ForEachNode calls the lambda before pushing the node's children, so each child list is
    // walked in the order it has after moving.
    ForEachNode(parents, [delta](TQelTreeNode* n) {
        if (n->children_) MoveIn(*n->children_, delta);
    });
    InvalidateRows();
    EndUpdate();
}

// ---------------------------------------------------------------------------------------------
// Properties

void TQelTreeList::SetBorderColor(QRgb value) {
    borderColor_ = value;
    UpdateView(false);
}

void TQelTreeList::SetShowButtons(bool value) {
    showButtons_ = value;
    UpdateView(false);
}

void TQelTreeList::SetShowLines(bool value) {
    showLines_ = value;
    UpdateView(false);
}

void TQelTreeList::SetShowCheck(bool value) {
    showCheck_ = value;
    UpdateView(false);
}

void TQelTreeList::SetOnlyShowSelectText(bool value) {
    onlyShowSelectText_ = value;
    UpdateView(false);
}

void TQelTreeList::SetHead(TQelHeadControl* value) {
    head_ = value;
    UpdateView(false);
}

void TQelTreeList::SetImages(TQelImageList* value) {
    images_ = value;
    contentWidth_ = -1;
    UpdateView(false);
}

// A dynamic property marks a bar as taken, so a bar already bound to any list, including the other
// axis of this one, is refused. The bar's own OnChange is saved and chained after the list's
// handler, and it is restored when the bar is unbound.
void TQelTreeList::BindBar(QPointer<TQelScrollBar>& slot, TNotifyEvent& saved, TQelScrollBar* value,
                           bool vertical) {
    if (value == slot) return;
    // One bar serves one axis of one list.
    static const char* const kBoundTo = "vtBoundList";
    if (value && value->property(kBoundTo).value<QObject*>()) return;
    QMetaObject::Connection& conn = vertical ? vConn_ : hConn_;
    if (slot) {
        slot->OnChange = saved;
        slot->setProperty(kBoundTo, QVariant());
        disconnect(conn);
    }
    saved = {};
    slot = value;
    if (value) {
        saved = value->OnChange;
        value->setProperty(kBoundTo, QVariant::fromValue<QObject*>(this));
        value->OnChange = [this, vertical](QObject* sender) {
            auto* bar = static_cast<TQelScrollBar*>(sender);
            if (vertical)
                ScrollTo(hOffset_, bar->Pos());
            else
                ScrollTo(bar->Pos(), vOffset_);
            const TNotifyEvent& next = vertical ? savedVChange_ : savedHChange_;
            if (next) next(sender);
        };
        // If the bar is destroyed while bound, the QPointer slot clears itself and this drops the
        // saved handler so it is never restored onto a dead bar.
        conn = connect(value, &QObject::destroyed, this,
                       [this, vertical] { (vertical ? savedVChange_ : savedHChange_) = {}; });
    }
    contentWidth_ = -1;
    UpdateView(true);
}

void TQelTreeList::SetVScrollBar(TQelScrollBar* value) {
    BindBar(vScrollBar_, savedVChange_, value, true);
}

void TQelTreeList::SetHScrollBar(TQelScrollBar* value) {
    BindBar(hScrollBar_, savedHChange_, value, false);
}

void TQelTreeList::SetEnableDropTarget(bool value) {
    if (value == enableDropTarget_) return;
    enableDropTarget_ = value;
    setAcceptDrops(value);
}

// Only nodes still at the old default follow the change; a node with its own height keeps it.
// Going from 18 to 22, an 18 becomes 22 and a 30 stays 30.
void TQelTreeList::SetItemHeight(int value) {
    if (value < 1 || value == itemHeight_) return;
    const int old = itemHeight_;
    itemHeight_ = value;
    ForEachNode(roots_, [old, value](TQelTreeNode* n) {
        if (n->height_ == old) n->height_ = value;
    });
    InvalidateRows();
    UpdateView(true);
}

void TQelTreeList::SetEmptyInfo(const QString& value) {
    emptyInfo_ = value;
    // The empty text is only painted when there are no roots, so otherwise nothing needs
    // repainting.
    if (roots_.empty()) UpdateView(false);
}

void TQelTreeList::SetColors(QRgb font, QRgb selectFont, QRgb select1, QRgb select2, QRgb back1, QRgb back2,
                             QRgb hot) {
    fontColor_ = font;
    selectFontColor_ = selectFont;
    selectColor1_ = select1;
    selectColor2_ = select2;
    backColor1_ = back1;
    backColor2_ = back2;
    hotColor_ = hot;
    UpdateView(false);
}

// ---------------------------------------------------------------------------------------------
// Skin

void TQelTreeList::SkinChanged(TSkinManager* manager, const TSkinItem* item, bool) {
    // A missing or unreadable image yields a null QImage, which turns that glyph column off in
    // painting and in ContentWidth.
    const auto image = [&](const char* name) {
        const QImage* img = nullptr;
        return item && item->ReadImage(QString::fromLatin1(name), img) && img ? *img : QImage();
    };
    backImage_ = image("BackImage");
    expandImage_ = image("ExpandCollapseImage");
    checkImage_ = image("CheckImage");
    if (item) {
        item->ReadColor(QStringLiteral("FontColor"), fontColor_);
        item->ReadColor(QStringLiteral("SelectFontColor"), selectFontColor_);
        item->ReadColor(QStringLiteral("SelectColor1"), selectColor1_);
        item->ReadColor(QStringLiteral("SelectColor2"), selectColor2_);
        item->ReadColor(QStringLiteral("BackColor1"), backColor1_);
        item->ReadColor(QStringLiteral("BackColor2"), backColor2_);
        item->ReadColor(QStringLiteral("HotColor"), hotColor_);
        skinFontChange_ = true;
        setFont(ReadSkinFont(*item, font()));
        skinFontChange_ = false;
    }
    // Without a readable border colour it becomes 0, whose zero alpha means Paint draws no border.
    if (!item || !item->ReadColor(QStringLiteral("BorderColor"), borderColor_)) borderColor_ = 0;
    // Glyph images and font may both have changed, so the cached content width is dropped.
    contentWidth_ = -1;
    if (OnSkinChange) OnSkinChange(manager, item, false);
    UpdateView(true);
}

// The attribute names here match the ones SkinChanged reads; OnSaveSkinSchema may append more.
void TQelTreeList::SkinSchema(TSkinSchemaInfo& info) {
    for (const char* a :
         {"BackImage", "ExpandCollapseImage", "CheckImage", "FontColor", "SelectFontColor", "SelectColor1",
          "SelectColor2", "BackColor1", "BackColor2", "HotColor", "BorderColor", "FontName", "FontSize"})
        info.Attributes << QString::fromLatin1(a);
    if (OnSaveSkinSchema) OnSaveSkinSchema(this, info.Attributes);
}

// ---------------------------------------------------------------------------------------------
// Painting

void TQelTreeList::paintEvent(QPaintEvent* e) {
    // The exposed region is kept only for the duration of the base paint, so Paint can skip rows
    // outside it; an empty region afterwards means paint everything.
    paintRegion_ = e->region();
    TQelWinControl::paintEvent(e);
    paintRegion_ = QRegion();
}

void TQelTreeList::DrawSelection(QPainter& g, const QRectF& rect) const {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgba(selectColor1_));
    gradient.setColorAt(1, QColor::fromRgba(selectColor2_));
    // The fill runs from colour 1 at the top to colour 2 at the bottom of the rectangle.
    gradient.setSpread(QGradient::ReflectSpread);
    g.fillRect(rect, gradient);
}

// Dots on even coordinates only, so lines of neighbouring rows join into one pattern.
void TQelTreeList::DrawDottedLine(QPainter& g, int x0, int y0, int x1, int y1) const {
    // The start is rounded up to an even coordinate: a segment from y0 = 5 draws pixels 6, 8, 10
    // and so on.
    const QColor grey = QColor::fromRgba(0xFF7F7F7F);
    if (x0 == x1) {
        for (int y = y0 + (y0 & 1); y <= y1; y += 2)
            g.fillRect(x0, y, 1, 1, grey);
    } else {
        for (int x = x0 + (x0 & 1); x <= x1; x += 2)
            g.fillRect(x, y0, 1, 1, grey);
    }
}

// The image is a horizontal strip of frameCount equal frames; the chosen frame is centred in a
// kIndent-wide cell at columnX and vertically in the row.
void TQelTreeList::DrawCell(QPainter& g, const QImage& image, int frameCount, int frame, int columnX,
                            const QRect& r) const {
    if (image.isNull()) return;
    const int fw = image.width() / frameCount, fh = image.height();
    const int sx = frame * fw;
    DrawImageSliced(g, image, sx, 0, fw, fh, sx + fw, fh, columnX + (kIndent - fw) / 2,
                    r.y() + (r.height() - fh) / 2, fw, fh);
}

void TQelTreeList::DefaultDrawNode(QPainter& g, TQelTreeNode* node, TDirectState state, int index,
                                   const QRect& r) {
    // t is the x of the node's indent cell and u the x of the cell after it, both shifted by the
    // horizontal scroll.
    const int level = node->Level();
    int t = kIndent * level - hOffset_;
    const int u = t + kIndent;
    if (!node->Selected) {
        // Unselected rows use the hot colour or alternate by row index; a fill with zero alpha is
        // skipped so a background image shows through.
        const QRgb fill = state == dsHot ? hotColor_ : (index % 2 == 0 ? backColor1_ : backColor2_);
        if (qAlpha(fill) != 0) g.fillRect(r, QColor::fromRgba(fill));
    } else if (!onlyShowSelectText_) {
        DrawSelection(g, r);
    }
    // A 2-pixel black bar at the top or bottom edge of the drop target marks where an external
    // drop will land.
    if (dropMark_ != odeNone && node == hotNode_)
        g.fillRect(QRect(r.x(), dropMark_ == odeTop ? r.y() : r.bottom() + 1 - 2, r.width(), 2), Qt::black);
    // The vertical connector runs through the middle of the node's cell. Its upper half is left
    // out for the first root and its lower half for the last sibling, and each ancestor with later
    // siblings gets a full-height line in its own column.
    if (showLines_) {
        const int cx = t + kIndent / 2, cy = r.y() + r.height() / 2;
        const std::vector<TQelTreeNode*>& siblings = node->parent_ ? *node->parent_->children_ : roots_;
        const bool first = !node->parent_ && roots_.front() == node;
        const bool last = siblings.back() == node;
        DrawDottedLine(g, cx, first ? cy : r.y(), cx, last ? cy : r.bottom());
        DrawDottedLine(g, cx, cy, u, cy);
        int x = cx;
        for (const TQelTreeNode* a = node->parent_; a; a = a->parent_) {
            x -= kIndent;
            const std::vector<TQelTreeNode*>& s = a->parent_ ? *a->parent_->children_ : roots_;
            if (s.back() != a) DrawDottedLine(g, x, r.y(), x, r.bottom());
        }
    }
    if (showButtons_ && node->ChildCount() > 0 && !expandImage_.isNull())
        DrawCell(g, expandImage_, 2, node->expanded_ ? 1 : 0, t, r);
    if (showLines_ || showButtons_) t = u;
    if (showCheck_) {
        // The check image is read as 8 frames; frame 4 is drawn when checked and frame 0 when not.
        DrawCell(g, checkImage_, 8, node->checked_ ? 4 : 0, t, r);
        t += kIndent;
    }
    if (images_) {
        if (const QImage* img = images_->Find(node->imageName_)) DrawCell(g, *img, 1, 0, t, r);
        t += kIndent;
    }
    const QSizeF size = MeasureText(font(), node->Text);
    const QRectF text(t, r.y() + (r.height() - size.height()) / 2, size.width() + 1, size.height() + 1);
    // In text-only selection mode the gradient sits behind the measured text instead of the whole
    // row.
    if (node->Selected && onlyShowSelectText_) DrawSelection(g, text);
    DrawTextGdi(g, text, font(), 0, node->Text, node->Selected ? selectFontColor_ : fontColor_);
}

// Fills with the first background colour and centres the empty text horizontally across the full
// client height.
void TQelTreeList::DefaultEmptyPaint(QPainter& g) {
    g.fillRect(rect(), QColor::fromRgba(backColor1_));
    if (emptyInfo_.isEmpty()) return;
    const QSizeF size = MeasureText(font(), emptyInfo_);
    const double x = (ClientWidth() - size.width()) / 2;
    DrawTextGdi(g, QRectF(x, 0, size.width() + 1, ClientHeight()), MakeGdipFont(font()), 0, emptyInfo_,
                fontColor_);
}

// Layers are painted in order: background image, visible rows, then striping of the space left
// below the rows, then the border. The border is drawn only when there is no background image.
void TQelTreeList::Paint(QPainter& g) {
    const int w = ClientWidth(), h = ClientHeight();
    const QRegion clip = paintRegion_.isEmpty() ? QRegion(rect()) : paintRegion_;
    if (!backImage_.isNull())
        DrawImageSliced(g, backImage_, 0, 0, backImage_.width(), backImage_.height(), backImage_.width() / 2,
                        backImage_.height() / 2, 0, 0, w, h);
    EnsureRows();
    const int count = static_cast<int>(rows_.size());
    // Rows that end above the view are skipped by a search, not a walk.
    int index = static_cast<int>(std::upper_bound(rowTops_.begin() + 1, rowTops_.end(), vOffset_) -
                                 (rowTops_.begin() + 1));
    int y = index < count ? rowTops_[index] - vOffset_ : rowTops_.back() - vOffset_;
    for (; index < count && y < h; ++index) {
        TQelTreeNode* node = rows_[index];
        const QRect row(0, y, w, node->height_);
        if (clip.intersects(row)) {
            // Pressed outranks hot, and the hot look is shown only while no row is pressed.
            const TDirectState state = node == pressedNode_                ? dsDown
                                       : !pressedNode_ && node == hotNode_ ? dsHot
                                                                           : dsNormal;
            // A custom drawer gets the whole row once with column -1, then once per header column
            // with that cell's own hot or pressed state.
            if (OnDrawNode) {
                OnDrawNode(this, g, row, node, index, -1, state);
                if (head_) {
                    int x = 0;
                    for (int c = 0; c < head_->ColumnCount(); ++c) {
                        const int cw = head_->ColumnWidth(c);
                        const TDirectState cell = node == hotNode_ && c == hotPart_           ? dsHot
                                                  : node == pressedNode_ && c == pressedPart_ ? dsDown
                                                                                              : dsNormal;
                        OnDrawNode(this, g, QRect(x, y, cw, node->height_), node, index, c, cell);
                        x += cw;
                    }
                }
            } else {
                DefaultDrawNode(g, node, state, index, row);
            }
        }
        y += node->height_;
    }
    if (roots_.empty()) {
        if (OnEmptyPaint)
            OnEmptyPaint(g);
        else
            DefaultEmptyPaint(g);
    } else {
        // The striping continues the row index parity below the last row in steps of the default
        // item height, so the stripes run on evenly.
        for (; y < h; y += itemHeight_, ++index) {
            const QRgb fill = index % 2 == 0 ? backColor1_ : backColor2_;
            if (qAlpha(fill) != 0) g.fillRect(QRect(0, y, w, itemHeight_), QColor::fromRgba(fill));
        }
    }
    if (qAlpha(borderColor_) != 0 && backImage_.isNull()) {
        g.setPen(QPen(QColor::fromRgba(borderColor_), 0));
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRect(0, 0, w - 1, h - 1));
    }
}

// ---------------------------------------------------------------------------------------------
// Events

bool TQelTreeList::event(QEvent* e) {
    // Posted by resizeEvent. The offsets are re-clamped inside a bracket, so ScrollTo does not
    // refresh, and then one UpdateView resets the scroll bars even when the offsets did not
    // change.
    if (static_cast<int>(e->type()) == QM_DEFERREDLAYOUT) {
        BeginUpdate();
        ScrollTo(hOffset_, vOffset_);
        EndUpdate();
        UpdateView(true);
        return true;
    }
    return TQelWinControl::event(e);
}

void TQelTreeList::resizeEvent(QResizeEvent* e) {
    TQelWinControl::resizeEvent(e);
    // The clamp and scroll-bar refresh run later, from the event loop, through the handler in
    // event().
    QCoreApplication::postEvent(this, new TQelMessageEvent(QM_DEFERREDLAYOUT, 0, 0));
}

void TQelTreeList::showEvent(QShowEvent* e) {
    TQelWinControl::showEvent(e);
    UpdateView(true);
}

// A null or hidden node gives an empty rectangle, and nothing is updated.
void TQelTreeList::InvalidateNode(TQelTreeNode* node) {
    const QRect r = NodeRect(node);
    if (!r.isEmpty() && updateCount_ == 0) update(r);
}

// Records press state for release and drag handling. pressWasSelected_ is 0 for empty space, 1 if
// the row was already selected and 2 if not; mouseMoveEvent uses it to choose between dragging and
// band selection.
void TQelTreeList::mousePressEvent(QMouseEvent* e) {
    e->accept();
    setFocus(Qt::MouseFocusReason);
    const QPoint p = e->position().toPoint();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool dbl = e->type() == QEvent::MouseButtonDblClick;
    pressPoint_ = p;
    int part = npNone;
    TQelTreeNode* node = HitTest(p.x(), p.y(), part);
    pressedNode_ = node;
    pressedPart_ = part;
    hotNode_ = node;
    hotPart_ = part;
    moved_ = false;
    if (!node) {
        pressWasSelected_ = 0;
        UpdateView(false);
        return;
    }
    pressWasSelected_ = node->Selected ? 1 : 2;
    if (part == npButton && node->ChildCount() > 0) {
        node->SetExpanded(!node->expanded_);
        return;
    }
    if (part == npCheck) {
        node->SetChecked(!node->checked_, true);
        return;
    }
    // With multi-select, a modified or double click changes only the selection, leaving the
    // current node alone: Shift selects from the current node to this one and Ctrl toggles this
    // one.
    if (multiSelect_ && ((mods & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier)) || dbl)) {
        if (e->button() == Qt::LeftButton && (mods & Qt::ShiftModifier))
            SelectRange(currentNode_, node);
        else if (e->button() == Qt::LeftButton && (mods & Qt::ControlModifier)) {
            node->Selected = !node->Selected;
            UpdateView(false);
        }
        return;
    }
    BeginUpdate();
    // Pressing an already selected row in multi-select keeps the others selected so the group can
    // be dragged; a release without a drag narrows it in ReleaseAt.
    if (!(multiSelect_ && node->Selected)) {
        ClearSelection(node);
        node->Selected = true;
    }
    SetCurrent(node, false);
    EndUpdate();
}

// The press logic runs first, so the double-clicked row is current when OnDblClick fires.
void TQelTreeList::mouseDoubleClickEvent(QMouseEvent* e) {
    mousePressEvent(e);
    if (OnDblClick) OnDblClick(this);
}

// Ends a press, whether from a real release or a synthetic one. A plain left release on the part
// that was pressed narrows the selection to that row, or clears it over empty space; button and
// check presses are left alone.
void TQelTreeList::ReleaseAt(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    int part = npNone;
    TQelTreeNode* node = HitTest(p.x(), p.y(), part);
    const bool same = node == pressedNode_ && part == pressedPart_;
    const bool plain = (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (button == Qt::LeftButton && plain && same && (!node || (part != npButton && part != npCheck)))
        ClearSelection(node);
    if (button == Qt::LeftButton && same && OnClick) OnClick(this);
    savedSelection_.reset();
    dragState_ = 0;
    lastPoint_ = p;
    hotNode_ = node;
    hotPart_ = part;
    // (-1, -1) marks that no press is in progress; mouseMoveEvent and mouseReleaseEvent test for
    // it.
    pressPoint_ = QPoint(-1, -1);
    pressedNode_ = nullptr;
    pressedPart_ = npNone;
    if (moved_) {
        moved_ = false;
        if (OnNodeMoved) OnNodeMoved(this);
    }
    UpdateView(false);
}

void TQelTreeList::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    // A press already finished by a synthetic release (a drag, a button) has nothing left to finish.
    if (pressPoint_ == QPoint(-1, -1) && !pressedNode_) return;
    ReleaseAt(e->position().toPoint(), e->button(), e->modifiers());
}

// Within 8 pixels of the top the view moves up 9, and within the bottom 9 pixels it moves down 9.
// The result is false once the offset stops changing at either end.
bool TQelTreeList::AutoScrollStep(int y) {
    const int before = vOffset_;
    if (y <= kAutoScrollEdge)
        ScrollTo(hOffset_, vOffset_ - kAutoScrollStep);
    else if (y > ClientHeight() - kAutoScrollStep)
        ScrollTo(hOffset_, vOffset_ + kAutoScrollStep);
    return vOffset_ != before;
}

// dragState_ is 0 while the press is still under the drag distance, 1 during band selection, 2
// during an own drag and 3 when the press does nothing more.
void TQelTreeList::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (!(e->buttons() & Qt::LeftButton) || pressPoint_ == QPoint(-1, -1)) {
        HoverAt(p);
        return;
    }
    switch (dragState_) {
    case 0:
        if ((p - pressPoint_).manhattanLength() < QApplication::startDragDistance()) break;
        dragState_ = 3;
        if (pressedNode_ && pressedPart_ != npButton && pressedPart_ != npCheck) {
            // An own drag starts only from a row that was selected before the press; OnCanDrag may
            // overrule either way.
            bool canDrag = pressWasSelected_ == 1 && enableDrogSource_;
            if (OnCanDrag) OnCanDrag(this, pressedNode_, p.x(), p.y(), canDrag);
            if (canDrag) {
                dragState_ = 2;
                lastPoint_ = p;
                // A QDrag runs its own loop and returns only when the drag ends, and StartOwnDrag
                // then finishes the press.
                StartOwnDrag();
                return;
            }
            if (multiSelect_ && pressWasSelected_ == 2) {
                dragState_ = 1;
                if (e->modifiers() & Qt::ControlModifier) {
                    EnsureRows();
                    // Ctrl band selection snapshots the visible rows so SelectRange can flip them
                    // instead of just adding.
                    savedSelection_ = std::make_unique<std::vector<TQelTreeNode*>>(rows_);
                }
            }
        } else {
            // Dragging from empty space, a button or a check box ends the press at once; the later
            // real release then finds no press and is ignored.
            ReleaseAt(p, Qt::LeftButton, e->modifiers());
        }
        break;
    case 1: {
        AutoScrollStep(p.y());
        int part = npNone;
        // y is clamped into the view so the mouse above or below it still picks the edge row while
        // auto-scroll runs; the range is rebuilt only when the row under the mouse changes.
        TQelTreeNode* row = HitTest(p.x(), std::max(0, std::min(p.y(), ClientHeight() - 1)), part);
        if (row && row != hotNode_) {
            ClearSelection(nullptr);
            SelectRange(currentNode_, row);
            hotNode_ = row;
        }
        break;
    }
    default:
        break;
    }
    lastPoint_ = p;
}

void TQelTreeList::HoverAt(const QPoint& p) {
    int part = npNone;
    TQelTreeNode* node = HitTest(p.x(), p.y(), part);
    // Only the previous and new hot rows are repainted, and only when the hot row or part changed.
    if (node != hotNode_ || part != hotPart_) {
        InvalidateNode(hotNode_);
        InvalidateNode(node);
    }
    const bool xMoved = p.x() != lastPoint_.x(), yMoved = p.y() != lastPoint_.y();
    // Any horizontal move restarts the hint wait; vertical moves do not while a popup is open.
    if (OnGetHint && (xMoved || (yMoved && !QApplication::activePopupWidget()))) {
        hintTimer_.start(kHintDelay);
        hintPoint_ = p;
        hintTick_ = Tick();
        hintShown_ = false;
    }
    if (OnSetCursor) {
        // The handler starts from the current shape and may replace it.
        Qt::CursorShape shape = cursor().shape();
        OnSetCursor(this, p.x(), p.y(), shape);
        setCursor(shape);
    }
    lastPoint_ = p;
    hotNode_ = node;
    hotPart_ = part;
}

// A hint is shown at most once per rest, only if the mouse is still on the same point and the full
// delay has passed; an empty hint hides any tip on screen.
void TQelTreeList::HintTimeout() {
    hintTimer_.stop();
    // The last point is cleared when the mouse leaves, so a point inside means the mouse is here.
    if (QApplication::activePopupWidget() || !rect().contains(lastPoint_) || lastPoint_ != hintPoint_ ||
        Tick() - hintTick_ < kHintDelay || hintShown_)
        return;
    hintShown_ = true;
    QString hint;
    int part = npNone;
    TQelTreeNode* node = HitTest(hintPoint_.x(), hintPoint_.y(), part);
    if (OnGetHint) OnGetHint(this, hintPoint_.x(), hintPoint_.y(), node, part, hint);
    setToolTip(hint);
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(mapToGlobal(hintPoint_), hint, this);
}

void TQelTreeList::leaveEvent(QEvent* e) {
    TQelWinControl::leaveEvent(e);
    // During a drag the hot state is kept, because the drag handlers still rely on it.
    // OnMouseLeave may also keep it by clearing the flag.
    if (dragState_ != 0) return;
    bool clearHot = true;
    if (OnMouseLeave) OnMouseLeave(this, clearHot);
    if (!clearHot) return;
    lastPoint_ = QPoint(-1, -1);
    hotNode_ = nullptr;
    hotPart_ = npNone;
    UpdateView(false);
}

// The leftover keeps units of 1/120 pixel. Three 40-unit events give 640, 680 and 720: they scroll
// 5, 5 and 6 pixels, leaving 40, 80 and then 0, which makes 16 in all like one full notch. A
// positive delta lowers the offset and scrolls up.
void TQelTreeList::wheelEvent(QWheelEvent* e) {
    e->accept();
    // Touchpads and fine-step wheels send parts of a notch: they add up, and each whole pixel of
    // the 16 a notch is worth scrolls as soon as it is reached.
    const int64_t delta = static_cast<int64_t>(e->angleDelta().y()) * kWheelStep;
    if ((delta > 0 && wheelRest_ < 0) || (delta < 0 && wheelRest_ > 0)) wheelRest_ = 0; // turned back
    wheelRest_ += delta;
    const int pixels = static_cast<int>(wheelRest_ / 120);
    wheelRest_ -= static_cast<int64_t>(pixels) * 120;
    if (pixels == 0) return;
    ScrollTo(hOffset_, vOffset_ - pixels);
    // The content moved under a still mouse, so the hot row is recomputed.
    HoverAt(e->position().toPoint());
}

// Alt+arrow reordering needs the list to be both drag source and drop target, with
// OnCheckDropSource accepting this list as a source for itself.
bool TQelTreeList::KeyboardReorderAllowed() {
    if (!enableDrogSource_ || !enableDropTarget_ || !OnCheckDropSource) return false;
    bool accept = false;
    OnCheckDropSource(this, this, accept);
    return accept;
}

// The target is clamped to the visible rows. Shift extends the selection, Alt moves the selected
// nodes by the row distance within their sibling lists, and a plain move clears the visible rows
// so SetCurrent leaves only the target selected.
void TQelTreeList::MoveTo(int target, Qt::KeyboardModifiers mods) {
    if (roots_.empty() || !currentNode_) return;
    const int current = VisibleIndex(currentNode_);
    if (current < 0) return;
    target = std::max(0, std::min(target, VisibleCount() - 1));
    if (target == current) return;
    BeginUpdate();
    if (multiSelect_ && (mods & Qt::ShiftModifier)) {
        for (int i = std::min(current, target); i <= std::max(current, target); ++i)
            rows_[i]->Selected = true;
    } else if ((mods & Qt::AltModifier) && KeyboardReorderAllowed()) {
        MoveSelected(target - current);
    } else {
        for (TQelTreeNode* n : rows_)
            n->Selected = false;
    }
    // After an Alt move the rows are rebuilt, so the target index may now hold one of the moved
    // nodes.
    SetCurrent(VisibleRow(target), false);
    EndUpdate();
}

void TQelTreeList::keyPressEvent(QKeyEvent* e) {
    int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    // The flag is set for the whole handler and restored on every return path.
    const QScopedValueRollback<bool> keyboard(keyboardMove_, true);
    if (OnKeyDown) OnKeyDown(this, key, mods);
    // Reached by the keyboard with no row chosen yet: the first move key chooses an end row.
    if (!currentNode_ && VisibleCount() > 0) {
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            SetCurrent(VisibleRow(0), true);
            e->accept();
            return;
        case Qt::Key_End:
            SetCurrent(VisibleRow(VisibleCount() - 1), true);
            e->accept();
            return;
        default:
            break;
        }
    }
    const int current = VisibleIndex(currentNode_);
    // Steps away from the current row adding row heights until one client height is covered. From
    // row 5, with rows 20 high and a client height of 60, it gives row 8; running off the end
    // gives the first or last row.
    const auto pageRows = [&](int direction) {
        int sum = 0, k = 0;
        for (int i = current + direction; i >= 0 && i < VisibleCount(); i += direction) {
            sum += rows_[i]->height_;
            ++k;
            if (sum >= ClientHeight()) return current + direction * k;
        }
        return direction < 0 ? 0 : VisibleCount() - 1;
    };
    switch (key) {
    case Qt::Key_Space:
        if (currentNode_) {
            currentNode_->Selected = !currentNode_->Selected;
            UpdateView(false);
        }
        break;
    case Qt::Key_Up:
        MoveTo(current - 1, mods);
        break;
    case Qt::Key_Down:
        MoveTo(current + 1, mods);
        break;
    case Qt::Key_Home:
        MoveTo(0, mods);
        break;
    case Qt::Key_End:
        MoveTo(VisibleCount() - 1, mods);
        break;
    case Qt::Key_PageUp:
        if (current >= 0) MoveTo(pageRows(-1), mods);
        break;
    case Qt::Key_PageDown:
        if (current >= 0) MoveTo(pageRows(1), mods);
        break;
    case Qt::Key_Left:
        if (currentNode_ && currentNode_->expanded_) currentNode_->SetExpanded(false);
        break;
    case Qt::Key_Right:
        if (currentNode_ && !currentNode_->expanded_) currentNode_->SetExpanded(true);
        break;
    case Qt::Key_A:
        // Only Ctrl by itself counts, since the modifiers are compared for equality.
        if (mods == Qt::ControlModifier) SelectAll();
        break;
    default:
        TQelWinControl::keyPressEvent(e);
        return;
    }
    e->accept();
}

void TQelTreeList::keyReleaseEvent(QKeyEvent* e) {
    int key = e->key();
    if (OnKeyUp) OnKeyUp(this, key, e->modifiers());
    // Keyboard reorders are reported once, on key release, like mouse reorders on mouse release.
    if (moved_) {
        moved_ = false;
        if (OnNodeMoved) OnNodeMoved(this);
    }
    e->accept();
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

void TQelTreeList::SetDragRunner(TDragRunner runner) {
    // Replaces the runner for every list in the process.
    DragRunner() = std::move(runner);
}

// The object block lets a drop target in this process find the source list. Paths from
// OnDragToBrowser are added as file URLs so other programs can take the drag as files.
QMimeData* TQelTreeList::MakeDragData() {
    auto* data = new QMimeData;
    ObjectBlock block{reinterpret_cast<quintptr>(static_cast<QObject*>(this)),
                      static_cast<quint32>(QCoreApplication::applicationPid())};
    data->setData(ObjectMimeType(), QByteArray(reinterpret_cast<const char*>(&block), sizeof block));
    if (OnDragToBrowser) {
        QStringList files;
        OnDragToBrowser(this, files);
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << QUrl::fromLocalFile(f);
        if (!urls.isEmpty()) data->setUrls(urls);
    }
    return data;
}

// ownDrag_ stays set while the drag runs, so dragMoveEvent reorders and dropEvent does nothing
// more on this list. The synthetic release then finishes the press that started the drag.
void TQelTreeList::StartOwnDrag() {
    ownDrag_ = true;
    QMimeData* data = MakeDragData();
    if (DragRunner()) {
        DragRunner()(this, data);
    } else {
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction);
    }
    ownDrag_ = false;
    dropMark_ = odeNone;
    ReleaseAt(lastPoint_, Qt::LeftButton, QApplication::keyboardModifiers());
}

// Returns 0 to refuse, 1 for an object from this process, 2 for local files and 3 for other URLs.
// Object data is judged only when OnCheckDropSource exists; otherwise its URLs are judged like any
// other drop. Files win over URLs when both are present, and file or URL drops are accepted unless
// the check handler refuses.
int TQelTreeList::Acceptable(const QMimeData* data, QObject** object) const {
    if (!data) return 0;
    auto* self = const_cast<TQelTreeList*>(this);
    if (data->hasFormat(ObjectMimeType()) && OnCheckDropSource) {
        const QByteArray bytes = data->data(ObjectMimeType());
        // A payload of the wrong size is refused before it is copied.
        if (bytes.size() != sizeof(ObjectBlock)) return 0;
        ObjectBlock block;
        std::memcpy(&block, bytes.constData(), sizeof block);
        // Another process's address means nothing here.
        if (block.ProcessId != static_cast<quint32>(QCoreApplication::applicationPid())) return 0;
        QObject* source = reinterpret_cast<QObject*>(static_cast<quintptr>(block.Address));
        bool accept = false;
        OnCheckDropSource(self, source, accept);
        if (object) *object = source;
        return accept ? 1 : 0;
    }
    bool files = false, urls = false;
    for (const QUrl& u : data->urls())
        (u.isLocalFile() ? files : urls) = true;
    if (files && OnDropFiles) {
        bool accept = true;
        if (OnCheckDropSource) OnCheckDropSource(self, DropSourceFiles(), accept);
        return accept ? 2 : 0;
    }
    if (urls && OnDropUrl) {
        bool accept = true;
        if (OnCheckDropSource) OnCheckDropSource(self, DropSourceUrl(), accept);
        return accept ? 3 : 0;
    }
    return 0;
}

// Only copy drops are offered, and only for data Acceptable takes.
void TQelTreeList::dragEnterEvent(QDragEnterEvent* e) {
    if (Acceptable(e->mimeData(), nullptr) == 0) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void TQelTreeList::dragMoveEvent(QDragMoveEvent* e) {
    const QPoint raw = e->position().toPoint();
    // The point is clamped into the view so hit testing and auto-scroll keep working at the edges;
    // below the last row the target is the last root.
    const int y = std::max(0, std::min(raw.y(), ClientHeight() - 1));
    const int x = std::max(0, std::min(raw.x(), ClientWidth() - 1));
    int part = npNone;
    TQelTreeNode* target = HitTest(x, y, part);
    if (!target && !roots_.empty()) target = roots_.back();
    AutoScrollStep(y);
    if (ownDrag_ && dragState_ == 2) {
        // During an own drag, moving onto another row shifts the selected nodes by the visible
        // distance between the hot row and that row. The hot row is then hit-tested again, because
        // the rows have moved.
        if (target != hotNode_ && hotNode_) {
            const int from = VisibleIndex(hotNode_), to = VisibleIndex(target);
            if (from >= 0 && to >= 0) MoveSelected(to - from);
            hotNode_ = HitTest(x, y, part);
        }
    } else {
        TOleDragEffect mark = odeNone;
        if (target) {
            const QRect r = NodeRect(target);
            // The upper half of a row marks a drop above it and the lower half a drop below: for a
            // row at y 40 that is 20 high, y < 50 is the top.
            mark = !r.isEmpty() && y < r.y() + r.height() / 2 ? odeTop : odeBottom;
        }
        // Repaints only when the target or the mark changes.
        if (target != hotNode_ || mark != dropMark_) {
            hotNode_ = target;
            dropMark_ = mark;
            UpdateView(false);
        }
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
}

void TQelTreeList::dragLeaveEvent(QDragLeaveEvent* e) {
    dropMark_ = odeNone;
    UpdateView(false);
    e->accept();
}

// Target and mark are read before the mark is cleared, since the callbacks need them and the
// repaint must not show the mark.
void TQelTreeList::dropEvent(QDropEvent* e) {
    QObject* source = nullptr;
    const int kind = Acceptable(e->mimeData(), &source);
    TQelTreeNode* target = hotNode_;
    const TOleDragEffect mark = dropMark_;
    dropMark_ = odeNone;
    if (kind == 0) {
        e->ignore();
        UpdateView(false);
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    // An own drag was applied row by row while it moved, so dropping on this list needs only a
    // repaint.
    if (ownDrag_) {
        UpdateView(false);
        return;
    }
    const QPoint p = e->position().toPoint();
    if (kind == 1) {
        if (OnDropObject) OnDropObject(this, source, p.x(), p.y(), target, mark);
    } else if (kind == 2) {
        QStringList files;
        for (const QUrl& u : e->mimeData()->urls())
            if (u.isLocalFile()) files << u.toLocalFile();
        if (!files.isEmpty()) OnDropFiles(this, files, p.x(), p.y(), target, mark);
    } else {
        // Only the first non-local URL is delivered; any others are dropped.
        for (const QUrl& u : e->mimeData()->urls())
            if (!u.isLocalFile()) {
                OnDropUrl(this, u.toString(), p.x(), p.y(), target, mark);
                break;
            }
    }
    UpdateView(false);
}
