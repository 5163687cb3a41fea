/*
 * Tests the tab control's selection veto, its hover selection, its width and hit rules and its
 * scrolling, and then how the panel paints under a skin. The TabTest fixture builds a 400x100
 * window holding a 300x30 tab control with three tabs. Centre derives a tab's middle x from
 * TabWidth and TabSpace, so clicks land on the tab whatever width its caption measures. Skin tests
 * Register the window so a selection reaches its controls, then Unregister it once the skin is
 * applied.
 */
#include <gtest/gtest.h>

#include "controls/uQelPanel.h"
#include "controls/uQelTab.h"
#include "tests/controls/SkinFixture.h"

using namespace vt_test;

namespace {

class TabTest : public ::testing::Test {
protected:
    void SetUp() override {
        win = Window("frmTabs", QSize(400, 100));
        tab = new TQelTabControl(win.get());
        tab->setGeometry(0, 0, 300, 30);
        for (const char* c : {"One", "Two", "Three"})
            tab->AddTab(QString::fromLatin1(c), nullptr);
    }
    // Adds the width of each earlier tab plus one TabSpace gap after it, then half the tab's own
    // width. With widths 40 and 50 and a space of 2, Centre(1) is 40 + 2 + 25 = 67.
    int Centre(int index) const {
        int x = 0;
        for (int i = 0; i < index; ++i)
            x += tab->TabWidth(i) + tab->TabSpace();
        return x + tab->TabWidth(index) / 2;
    }
    std::unique_ptr<QWidget> win;
    TQelTabControl* tab = nullptr;
};

} // namespace

TEST_F(TabTest, ChangingCanBeVetoedAndIndexBeyondTheLastSelectsNone) {
    QList<int> asked;
    bool allow = false;
    int changed = 0;
    // Logs each requested index and answers with the current allow flag; while allow is false,
    // every change is vetoed.
    tab->OnTabChanging = [&](QObject*, int v, bool& a) {
        asked << v;
        a = allow;
    };
    tab->OnTabChanged = [&](QObject*) { ++changed; };
    Show(win.get());
    ClickAt(win.get(), QPoint(Centre(1), 15));
    // The first click is vetoed, so nothing is selected and OnTabChanged does not fire.
    EXPECT_EQ(tab->TabIndex(), -1);
    EXPECT_EQ(changed, 0);
    allow = true;
    ClickAt(win.get(), QPoint(Centre(1), 15));
    EXPECT_EQ(tab->TabIndex(), 1);
    // Index 7 lies beyond the last tab. The handler is still asked, with -1, and then no tab is
    // selected.
    tab->SetTabIndex(7);
    EXPECT_EQ(tab->TabIndex(), -1);
    EXPECT_EQ(asked, (QList<int>{1, 1, -1}));
    // Two changes took place: to tab 1, then to none.
    EXPECT_EQ(changed, 2);
}

TEST_F(TabTest, AutoChangeSelectsOnHover) {
    tab->SetAutoChange(true);
    Show(win.get());
    // With AutoChange on, moving the mouse over a tab selects it without a click.
    QTest::mouseMove(win->windowHandle(), QPoint(Centre(2), 15));
    EXPECT_EQ(tab->TabIndex(), 2);
}

TEST_F(TabTest, WidthsHaveAMinimumAndTheHitTestFindsTabsAndGaps) {
    // A tab with an empty caption still gets at least 20 pixels, while an index with no tab
    // reports width 0.
    tab->AddTab(QString(), nullptr);
    EXPECT_GE(tab->TabWidth(3), 20);
    EXPECT_EQ(tab->TabWidth(9), 0);
    int index = -1;
    EXPECT_EQ(tab->HitTest(Centre(1), 15, index), TQelTabControl::tpTab);
    EXPECT_EQ(index, 1);
    // x 299 lies past the three tabs, so the hit is nothing and index is reset to -1.
    EXPECT_EQ(tab->HitTest(299, 15, index), TQelTabControl::tpNothing);
    EXPECT_EQ(index, -1);
}

TEST_F(TabTest, ScrollingWhenTabsDoNotFit) {
    // A 64x16 scroll button image, a TabMargin of 10 and no space between tabs; six long tabs are
    // then added so the row overflows 300 pixels.
    const int skin = AddSkin(QStringLiteral("<Common><TQelTabControl ScrollBtnImage='s.png' TabMargin='10'"
                                            " TabSpace='0'/></Common><Normal/>"),
                             {{QStringLiteral("s.png"), Solid(64, 16, 0xFF406080)}});
    for (int i = 0; i < 6; ++i)
        tab->AddTab(QStringLiteral("Another long tab"), nullptr);
    Register(win.get());
    Show(win.get());
    Select(skin);
    SkinManager()->Unregister(win.get());
    ASSERT_TRUE(tab->ScrollNeeded());
    // Once scrolling is needed, the test expects 32 pixels plus a further 4 to be taken from the
    // 300-pixel width.
    EXPECT_EQ(tab->VisibleWidth(), 300 - 32 - 4);
    int index = 0;
    // Both scroll buttons sit at the right end: x 290 hits scroll-right and x 270 hits
    // scroll-left.
    EXPECT_EQ(tab->HitTest(290, 15, index), TQelTabControl::tpScrollRight);
    EXPECT_EQ(tab->HitTest(270, 15, index), TQelTabControl::tpScrollLeft);

    ClickAt(win.get(), QPoint(290, 15)); // scroll right by the next tab's width
    EXPECT_GT(tab->ScrollOffset(), 0);
    tab->SetTabIndex(tab->TabCount() - 1);
    EXPECT_EQ(tab->ScrollOffset(), tab->TotalWidth() - tab->VisibleWidth())
        << "the selected tab scrolls into view";
    // An offset past the end is clamped to TotalWidth - VisibleWidth.
    tab->SetScrollOffset(100000);
    EXPECT_EQ(tab->ScrollOffset(), tab->TotalWidth() - tab->VisibleWidth());
    tab->SetTabIndex(0);
    // Selecting the first tab scrolls back to offset 0.
    EXPECT_EQ(tab->ScrollOffset(), 0);
}

TEST(Panel, PaintsItsSkinAndNothingWithoutBackColorOrImage) {
    const int coloured =
        AddSkin(QStringLiteral("<Common><TQelPanel BackColor='$FF336699' Margins='3,4,5,6'/></Common>"
                               "<Normal/>"));
    // This skin has the element but neither BackColor nor an image.
    const int bare = AddSkin(QStringLiteral("<Common><TQelPanel/></Common><Normal/>"));
    auto win = Window("frmPanel");
    auto* p = new TQelPanel(win.get());
    p->setGeometry(0, 0, 50, 50);
    Register(win.get());
    Show(win.get());
    Select(coloured);
    // Margins='3,4,5,6' become the left, top, right and bottom contents margins.
    EXPECT_EQ(p->contentsMargins(), QMargins(3, 4, 5, 6));
    QImage img(50, 50, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Rendering into a transparent image shows whether the panel paints at all; under the bare
    // skin the centre pixel keeps alpha 0.
    p->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(img.pixel(25, 25), 0xFF336699u);
    Select(bare);
    SkinManager()->Unregister(win.get());
    img.fill(Qt::transparent);
    p->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(img.pixel(25, 25)), 0);
}
