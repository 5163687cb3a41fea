/*
 * Exercises the tree list's mouse, keyboard and wheel handling, its drawing and its node
 * bookkeeping. The fixture places a 200 by 100 list in a window under the list skin; each test
 * fills it and shows it when input or painting is needed. The helpers read state by visible index:
 * RowPoint subtracts VOffset so a point follows scrolling, Current and SelectedRows map nodes back
 * to indexes, and Order joins the root texts. Rows are 18 pixels high by default, and the pixel
 * and offset numbers below rely on that.
 */
#include <gtest/gtest.h>

#include <QWheelEvent>

#include "controls/uQelScrollBar.h"
#include "controls/uQelTreeList.h"
#include "tests/lists/ListFixture.h"

using namespace vt_test;

namespace {

class TreeListTest : public ::testing::Test {
protected:
    void SetUp() override {
        win = Window("frmList", QSize(260, 140));
        list = new TQelTreeList(win.get());
        list->setObjectName(QStringLiteral("tlRings"));
        list->setGeometry(0, 0, 200, 100);
        list->SetShowButtons(false);
        list->SetShowLines(false);
        list->SetShowCheck(false);
        Register(win.get());
        Select(ListSkin());
    }
    void Fill(int n) {
        list->BeginUpdate();
        for (int i = 0; i < n; ++i)
            list->AddNode(QStringLiteral("Row %1").arg(i));
        list->EndUpdate();
    }
    // Maps a row index to a window point, which works because the list sits at the window's
    // origin: row 2 at VOffset 0 is (60, 45).
    QPoint RowPoint(int index) const { return QPoint(60, index * 18 + 9 - list->VOffset()); }
    int Current() const { return list->VisibleIndex(list->CurrentNode()); }
    QList<int> SelectedRows() const {
        QList<int> out;
        for (int i = 0; i < list->VisibleCount(); ++i)
            if (list->VisibleRow(i)->Selected) out << i;
        return out;
    }
    QString Order() const {
        QString s;
        for (int i = 0; i < list->RootCount(); ++i)
            s += list->Root(i)->Text;
        return s;
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(list, static_cast<Qt::Key>(key), mods);
    }
    std::unique_ptr<QWidget> win;
    TQelTreeList* list = nullptr;
};

} // namespace

TEST_F(TreeListTest, PressOnAnotherRowRaisesIndexEventsOnceBeforeTheRelease) {
    Fill(5);
    Show(win.get());
    QStringList events;
    list->OnIndexChanging = [&](QObject*) { events << QStringLiteral("changing"); };
    list->OnIndexChanged = [&](QObject*) { events << QStringLiteral("changed"); };
    list->OnClick = [&](QObject*) { events << QStringLiteral("click"); };
    QTest::mousePress(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    // The press alone moves the current row and raises changing and then changed, each once.
    EXPECT_EQ(events, (QStringList{"changing", "changed"}));
    QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    EXPECT_EQ(Current(), 2);
    events.clear();
    // Clicking the row that is already current raises only click, with no index events.
    ClickAt(win.get(), RowPoint(2));
    EXPECT_EQ(events, (QStringList{"click"}));
    EXPECT_EQ(SelectedRows(), (QList<int>{2}));
}

TEST_F(TreeListTest, KeyboardTable) {
    Fill(10);
    Show(win.get());
    ClickAt(win.get(), RowPoint(0));
    struct Row {
        int key;
        int want;
    };
    // 100 pixels of client: six 18-pixel rows add up to at least that.
    const Row rows[] = {{Qt::Key_Up, 0},       {Qt::Key_Down, 1},     {Qt::Key_End, 9},
                        {Qt::Key_Down, 9},     {Qt::Key_PageUp, 3},   {Qt::Key_PageUp, 0},
                        {Qt::Key_PageDown, 6}, {Qt::Key_PageDown, 9}, {Qt::Key_Home, 0}};
    // From row 0: Up stays at 0, End goes to 9, Down stays at 9, PageUp goes 9 to 3 and then
    // clamps at 0, and PageDown goes 0 to 6 and then clamps at 9. A page is six rows, and each
    // move leaves only the current row selected.
    for (const Row& r : rows) {
        Key(r.key);
        EXPECT_EQ(Current(), r.want) << r.key;
        EXPECT_EQ(SelectedRows(), (QList<int>{r.want}));
    }
    // The current row is kept in view.
    EXPECT_EQ(list->VOffset(), 0);
    Key(Qt::Key_End);
    // End scrolls just far enough to show the last row: 10 rows of 18 are 180 pixels, less the
    // 100-pixel view, which gives 80.
    EXPECT_EQ(list->VOffset(), 180 - 100);
}

TEST_F(TreeListTest, MultiSelectWithShiftCtrlSpaceAndCtrlA) {
    list->SetMultiSelect(true);
    Fill(6);
    Show(win.get());
    ClickAt(win.get(), RowPoint(1));
    // Shift-click selects the range from row 1 to row 3 but leaves row 1 current.
    QTest::mouseClick(win->windowHandle(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(3));
    EXPECT_EQ(SelectedRows(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(Current(), 1);
    QTest::mouseClick(win->windowHandle(), Qt::LeftButton, Qt::ControlModifier, RowPoint(2));
    EXPECT_EQ(SelectedRows(), (QList<int>{1, 3}));
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (QList<int>{1, 2, 3}));
    // Space toggles the current row; row 2 drops out, so row 2 was current after Shift+Down.
    Key(Qt::Key_Space);
    EXPECT_EQ(SelectedRows(), (QList<int>{1, 3}));
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows(), (QList<int>{0, 1, 2, 3, 4, 5}));
    // A plain click on a selected row keeps it alone on the release.
    ClickAt(win.get(), RowPoint(4));
    EXPECT_EQ(SelectedRows(), (QList<int>{4}));
}

TEST_F(TreeListTest, OwnerDrawingRunsForVisibleRowsOnly) {
    Fill(1000);
    QList<int> drawn;
    list->OnDrawNode = [&](QObject*, QPainter& g, const QRect& r, TQelTreeNode*, int index, int col,
                           TDirectState) {
        // Column -1 is the row-wide call, so each drawn row is counted once.
        if (col == -1) drawn << index;
        g.fillRect(r, index % 2 ? Qt::red : Qt::blue);
    };
    Show(win.get());
    drawn.clear();
    (void)list->grab();
    // At offset 0, rows 0 to 5 are drawn; row 5 spans 90 to 107 and is only partly in view.
    EXPECT_EQ(drawn, (QList<int>{0, 1, 2, 3, 4, 5}));
    // Offset 9009 is 9 pixels into row 500, so the view from 9009 to 9108 meets rows 500 to 506.
    list->ScrollTo(0, 18 * 500 + 9);
    drawn.clear();
    const QImage shot = list->grab().toImage();
    EXPECT_EQ(drawn, (QList<int>{500, 501, 502, 503, 504, 505, 506}));
    // y = 1 is in row 500 (even, blue); y = 9 is 9018, the first pixel of row 501 (odd, red).
    EXPECT_EQ(shot.pixel(10, 1), QColor(Qt::blue).rgb());
    EXPECT_EQ(shot.pixel(10, 9), QColor(Qt::red).rgb());
}

TEST_F(TreeListTest, WheelAndBoundScrollBar) {
    auto* bar = new TQelScrollBar(win.get());
    bar->setObjectName(QStringLiteral("sbRings"));
    bar->setGeometry(200, 0, 12, 100);
    Select(ListSkin());
    list->SetVScrollBar(bar);
    Fill(3);
    Show(win.get());
    // Three rows take 54 pixels, less than the 100-pixel view, so the bar is disabled and hidden.
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_FALSE(bar->isVisible());
    Fill(20); // 23 rows, 414 pixels
    EXPECT_TRUE(bar->isVisible());
    // The bar's range is the whole content height, and its page is the view height.
    EXPECT_EQ(bar->Max(), 414);
    EXPECT_EQ(bar->Page(), 100);
    const auto wheel = [&](int notches) {
        QWheelEvent e(QPointF(50, 50), list->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &e);
    };
    wheel(-2);
    // A notch scrolls 16 pixels, so two notches down give 32, and the bar follows.
    EXPECT_EQ(list->VOffset(), 32);
    EXPECT_EQ(bar->Pos(), 32);
    wheel(-100);
    // Scrolling stops at 414 - 100 = 314.
    EXPECT_EQ(list->VOffset(), 314);
    wheel(100);
    EXPECT_EQ(list->VOffset(), 0);
    // The bar drives the list; a second list may not take the same bar.
    bar->SetPos(200);
    EXPECT_EQ(list->VOffset(), 200);
    TQelTreeList other(win.get());
    other.SetVScrollBar(bar);
    // The bar stays with the first list, and the second is left with none.
    EXPECT_EQ(other.VScrollBar(), nullptr);
}

TEST_F(TreeListTest, PartsOfANotchAddUpAsTouchpadsSendThem) {
    auto* bar = new TQelScrollBar(win.get());
    bar->setObjectName(QStringLiteral("sbRings"));
    bar->setGeometry(200, 0, 12, 100);
    Select(ListSkin());
    list->SetVScrollBar(bar);
    Fill(23); // 414 pixels in a view of 100
    Show(win.get());
    const auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(50, 50), list->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &e);
    };
    // A quarter notch is 4 of the 16 pixels a notch scrolls.
    for (int i = 0; i < 4; ++i)
        wheel(-30);
    EXPECT_EQ(list->VOffset(), 16);
    // Eighths of a notch: 2 pixels each.
    for (int i = 0; i < 3; ++i)
        wheel(-15);
    EXPECT_EQ(list->VOffset(), 22);
    // Smaller steps than a pixel are kept until they make one: 7 x 1/120 of a notch = 112 / 120 px.
    for (int i = 0; i < 7; ++i)
        wheel(-1);
    EXPECT_EQ(list->VOffset(), 22);
    wheel(-1); // 128 / 120: one pixel
    EXPECT_EQ(list->VOffset(), 23);
    // Back up with whole notches as before.
    wheel(120);
    // A whole notch up subtracts 16 pixels: 23 - 16 = 7.
    EXPECT_EQ(list->VOffset(), 7);
    EXPECT_EQ(bar->Pos(), 7);
}

TEST_F(TreeListTest, EmptyViewShowsTheInfoCentredOnBackColor1) {
    list->SetEmptyInfo(QStringLiteral(u"暂无推荐铃声"));
    Show(win.get());
    const QImage shot = list->grab().toImage();
    // The background corner is white; the scan below skips the 1-pixel border and takes the
    // bounding box of all dark pixels.
    EXPECT_EQ(shot.pixel(5, 5), 0xFFFFFFFFu);
    int left = 200, right = -1, top = 100, bottom = -1;
    for (int y = 1; y < 99; ++y)
        for (int x = 1; x < 199; ++x)
            if (qGray(shot.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no text drawn";
    // The centre of the text box must be within 3 pixels of the list's centre, (100, 50).
    EXPECT_NEAR((left + right) / 2.0, 100, 3);
    EXPECT_NEAR((top + bottom) / 2.0, 50, 3);
    int painted = 0;
    list->OnEmptyPaint = [&](QPainter& g) {
        ++painted;
        g.fillRect(list->rect(), Qt::green);
    };
    // An OnEmptyPaint handler replaces the default empty drawing, and one grab calls it once.
    EXPECT_EQ(list->grab().toImage().pixel(100, 50), QColor(Qt::green).rgb());
    EXPECT_EQ(painted, 1);
}

TEST_F(TreeListTest, ClearReleasesEveryNodeAndLeavesNoCurrent) {
    Fill(3);
    TQelTreeNode* parent = list->Root(1);
    list->AddNode(QStringLiteral("child a"), parent);
    list->AddNode(QStringLiteral("child b"), parent);
    parent->SetExpanded(true);
    EXPECT_EQ(list->VisibleCount(), 5);
    Show(win.get());
    // Visible row 2 is child a, the first child of the expanded Row 1.
    ClickAt(win.get(), RowPoint(2));
    EXPECT_EQ(list->CurrentNode(), parent->Child(0));
    int indexEvents = 0;
    list->OnIndexChanged = [&](QObject*) { ++indexEvents; };
    QStringList freed;
    list->OnNodeFree = [&](QObject*, TQelTreeNode* n) { freed << n->Text; };
    // Deleting a node directly takes it out of the list and clears the current row.
    delete parent->Child(0);
    EXPECT_EQ(list->CurrentNode(), nullptr);
    EXPECT_EQ(list->VisibleCount(), 4);
    list->ScrollTo(0, 50);
    list->Clear();
    // The delete frees child a; Clear then frees the roots from last to first, each one before its
    // children.
    EXPECT_EQ(freed, (QStringList{"child a", "Row 2", "Row 1", "child b", "Row 0"}));
    // Neither the delete nor Clear raised an index change.
    EXPECT_EQ(indexEvents, 0);
    EXPECT_EQ(list->RootCount(), 0);
    EXPECT_EQ(list->VisibleCount(), 0);
    EXPECT_EQ(list->VOffset(), 0);
}

TEST_F(TreeListTest, MoveSelectedKeepsOrderAndNeverOvertakes) {
    for (const char* t : {"A", "B", "C", "D", "E"})
        list->AddNode(QString::fromLatin1(t));
    list->Root(1)->Selected = true;
    list->Root(3)->Selected = true;
    struct Row {
        int delta;
        const char* want;
    };
    const Row rows[] = {{-1, "BADCE"}, {-1, "BDACE"}, {-5, "BDACE"},
                        {2, "ACBDE"},  {9, "ACEBD"},  {0, "ACEBD"}};
    // With B and D selected: -1 gives BADCE; another -1 moves only D, since B is at the top
    // (BDACE); -5 changes nothing; +2 moves both two places down (ACBDE); +9 takes them to the end
    // in order (ACEBD); 0 does nothing.
    for (const Row& r : rows) {
        list->MoveSelected(r.delta);
        EXPECT_EQ(Order(), QString::fromLatin1(r.want)) << r.delta;
    }
    EXPECT_TRUE(list->Moved());
    EXPECT_EQ(list->VisibleRow(3)->Text, QStringLiteral("B"));
}

TEST_F(TreeListTest, AltArrowsReorderWhenTheListAcceptsItself) {
    for (const char* t : {"A", "B", "C"})
        list->AddNode(QString::fromLatin1(t));
    list->SetEnableDrogSource(true);
    list->SetEnableDropTarget(true);
    list->OnCheckDropSource = [&](QObject*, QObject* source, bool& accept) { accept = source == list; };
    int moved = 0;
    list->OnNodeMoved = [&](QObject*) { ++moved; };
    Show(win.get());
    ClickAt(win.get(), RowPoint(0));
    // Alt+Down moves the current row A down one place, and the current row moves with it.
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Order(), QStringLiteral("BAC"));
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(moved, 1);
    list->OnCheckDropSource = nullptr;
    // Without a check that accepts the list itself, Alt+Down only moves the current row.
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Order(), QStringLiteral("BAC"));
    EXPECT_EQ(Current(), 2);
}

TEST_F(TreeListTest, ItemHeightZeroChangesNothingAndRowsFollowTheDefault) {
    Fill(2);
    list->Root(1)->SetHeight(30);
    // Zero is ignored, so the default of 18 stays.
    list->SetItemHeight(0);
    EXPECT_EQ(list->ItemHeight(), 18);
    list->SetItemHeight(20);
    EXPECT_EQ(list->Root(0)->Height(), 20);
    EXPECT_EQ(list->Root(1)->Height(), 30);
    // 20 for row 0 plus the 30 that row 1 set for itself.
    EXPECT_EQ(list->ContentHeight(), 50);
}

TEST_F(TreeListTest, DefaultDrawingFillsRowsSelectionAndBands) {
    Fill(2);
    Show(win.get());
    ClickAt(win.get(), RowPoint(1));
    // Moving the mouse off the list leaves no hot row to tint the shot.
    QTest::mouseMove(win->windowHandle(), QPoint(150, 300));
    const QImage shot = list->grab().toImage();
    EXPECT_EQ(shot.pixel(150, 9), 0xFFFFFFFFu);  // BackColor1, even row
    EXPECT_EQ(shot.pixel(150, 27), 0xFF2040C0u); // selection
    // y = 45 is below both rows, yet the banding carries on as if row 2 were there.
    EXPECT_EQ(shot.pixel(150, 45), 0xFFFFFFFFu); // bands go on: row 2 would be even
    // y = 63 would be row 3, an odd row, so it gets the second band colour.
    EXPECT_EQ(shot.pixel(150, 63), 0xFFF0F0F0u);
    EXPECT_EQ(shot.pixel(0, 50), 0xFF808080u); // border
}

TEST_F(TreeListTest, HintAsksForTheRowUnderTheRestingMouse) {
    Fill(4);
    Show(win.get());
    QList<int> asked;
    list->OnGetHint = [&](QObject*, int, int y, TQelTreeNode* node, int part, QString& hint) {
        asked << list->VisibleIndex(node);
        hint = node ? node->Text : QString();
        EXPECT_EQ(part, npRow);
    };
    QTest::mouseMove(win->windowHandle(), RowPoint(1));
    QTest::mouseMove(win->windowHandle(), RowPoint(2));
    // Two moves followed by less than 300 ms of rest give no hint yet.
    QTest::qWait(100);
    EXPECT_TRUE(asked.isEmpty()) << "not before 300 ms";
    QTest::qWait(400);
    // Only the row where the mouse rests is asked about, and its hint becomes the tool tip.
    EXPECT_EQ(asked, (QList<int>{2}));
    EXPECT_EQ(list->toolTip(), QStringLiteral("Row 2"));
    EXPECT_EQ(list->HotNode(), list->Root(2));
    QTest::qWait(400);
    EXPECT_EQ(asked.size(), 1) << "one hint per rest";
}
