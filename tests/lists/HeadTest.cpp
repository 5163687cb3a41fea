/*
 * Tests TQelHeadControl. Columns come from "title=width" strings, with fallback widths for text
 * that is not a number and for -1. The tests also cover hit testing by x and y, and click sorting
 * that flips on a repeat click and that OnColumnSortCheck can refuse.
 */
#include <gtest/gtest.h>

#include "controls/uQelHead.h"
#include "tests/lists/ListFixture.h"

using namespace vt_test;

TEST(HeadTest, WidthsRestAndNumbersAndHits) {
    auto win = Window("frmHead", QSize(300, 60));
    auto* head = new TQelHeadControl(win.get());
    head->setGeometry(0, 0, 300, 20);
    // 120 is kept, and abc falls back to 100. -1 takes what is left of 300: 300 - 120 - 100 = 80.
    // A column past the end reads as width 0.
    head->SetColumns({QStringLiteral(u"名称=120"), QStringLiteral(u"歌手=abc"), QStringLiteral(u"大小=-1")});
    EXPECT_EQ(head->ColumnWidth(0), 120);
    EXPECT_EQ(head->ColumnWidth(1), 100);
    EXPECT_EQ(head->ColumnWidth(2), 80);
    EXPECT_EQ(head->ColumnWidth(3), 0);
    // Column 0 covers x 0..119 and column 1 starts at 120. x 300 is past the last column, and y 25
    // is below the 20-pixel height, so both give -1.
    EXPECT_EQ(head->HitTest(0, 5), 0);
    EXPECT_EQ(head->HitTest(119, 5), 0);
    EXPECT_EQ(head->HitTest(120, 5), 1);
    EXPECT_EQ(head->HitTest(299, 5), 2);
    EXPECT_EQ(head->HitTest(300, 5), -1);
    EXPECT_EQ(head->HitTest(10, 25), -1);
}

TEST(HeadTest, ClicksSortAndFlipAndMayBeRefused) {
    auto win = Window("frmHead2", QSize(300, 60));
    auto* head = new TQelHeadControl(win.get());
    head->setGeometry(0, 0, 300, 20);
    head->SetColumns({QStringLiteral("A=100"), QStringLiteral("B=100"), QStringLiteral("C=-1")});
    QList<int> sorted;
    head->OnColumnSort = [&](QObject*, int c) { sorted << c; };
    // Column 2 is refused. Clicking it at x 250 keeps column 1 and fires no OnColumnSort, which is
    // why sorted holds only 1, 1, 0.
    head->OnColumnSortCheck = [](QObject*, int c, bool& can) { can = c != 2; };
    Show(win.get());
    ClickAt(win.get(), QPoint(150, 10));
    EXPECT_EQ(head->SortColumn(), 1);
    EXPECT_FALSE(head->Descending());
    ClickAt(win.get(), QPoint(150, 10));
    EXPECT_TRUE(head->Descending());
    ClickAt(win.get(), QPoint(250, 10));
    EXPECT_EQ(head->SortColumn(), 1);
    // Moving to a new column restarts in ascending order.
    ClickAt(win.get(), QPoint(50, 10));
    EXPECT_EQ(head->SortColumn(), 0);
    EXPECT_FALSE(head->Descending());
    EXPECT_EQ(sorted, (QList<int>{1, 1, 0}));
    EXPECT_EQ(head->PressedColumn(), -1);
    // Without a column image each column is a black frame.
    const QImage shot = head->grab().toImage();
    EXPECT_EQ(shot.pixel(0, 10), 0xFF000000);
    EXPECT_EQ(shot.pixel(99, 10), 0xFF000000);
}
