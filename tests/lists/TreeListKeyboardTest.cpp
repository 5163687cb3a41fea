// The tree list reached by the keyboard and read by assistive technology: a first row chosen by a
// move key, moves told apart from clicks, the focus mark on the current row, and the rows as list
// items.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QShortcut>

#include "controls/uQelTreeList.h"
#include "tests/controls/AccessTestSupport.h"
#include "tests/lists/ListFixture.h"

using namespace vt_test;

namespace {

// A line edit sits ahead of the list, so Tab moves focus into the list from outside while no row
// is current yet.
class ListKeys : public ::testing::Test {
protected:
    void SetUp() override {
        win = Window("frmListKeys", QSize(300, 200));
        edit = new QLineEdit(win.get());
        edit->setGeometry(0, 0, 60, 20);
        list = new TQelTreeList(win.get());
        list->setGeometry(0, 30, 200, 150);
        list->SetShowButtons(false);
        list->SetShowLines(false);
        list->SetShowCheck(false);
        for (const char* text : {"Alpha - One", "Beta - Two", "Gamma - Three"})
            list->AddNode(QString::fromLatin1(text));
        // Records each change of the current row, with whether a key made it, read at the moment
        // the event fires.
        list->OnIndexChanged = [this](QObject*) {
            changes.push_back({list->VisibleIndex(list->CurrentNode()), list->KeyboardMove()});
        };
        Show(win.get());
        win->activateWindow();
        // Key events reach only the focus widget of an active window, so the test stops here if
        // the window never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
        edit->setFocus();
    }
    // Sends the key to whichever widget has focus, so keys follow any focus change made by Tab or
    // setFocus.
    void Key(int key) { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key)); }

    std::unique_ptr<QWidget> win;
    QLineEdit* edit = nullptr;
    TQelTreeList* list = nullptr;
    // (row, chosen by a key) for each change of the current row.
    std::vector<std::pair<int, bool>> changes;
};

} // namespace

TEST_F(ListKeys, AMoveKeyChoosesAFirstRowAndKeyMovesAreToldFromClicks) {
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->CurrentNode(), nullptr);
    EXPECT_EQ(list->FocusMarkRect(), list->rect()) << "no row yet: the mark frames the list";
    // With no current row, the first Down chooses row 0 rather than moving past it; End then goes
    // to row 2 and Home back to row 0.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_End);
    Key(Qt::Key_Home);
    using C = std::pair<int, bool>;
    EXPECT_EQ(changes, (std::vector<C>{{0, true}, {1, true}, {2, true}, {0, true}}));
    EXPECT_EQ(list->FocusMarkRect(), list->NodeRect(list->Root(0)));
    // A click still chooses as a click.
    const QRect row = list->NodeRect(list->Root(2));
    // NodeRect is in list coordinates while ClickAt takes window coordinates, hence mapTo.
    ClickAt(win.get(), list->mapTo(win.get(), row.center()));
    EXPECT_EQ(changes.back(), C(2, false));
    EXPECT_FALSE(list->KeyboardMove());
}

TEST_F(ListKeys, TheMarkFramesTheCurrentRow) {
    list->setFocus(Qt::TabFocusReason);
    // Two Downs land on row 1, because the first only chooses row 0.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    const QRect row = list->NodeRect(list->Root(1));
    const QImage focused = list->grab().toImage();
    edit->setFocus();
    const QImage unfocused = list->grab().toImage();
    QString side;
    EXPECT_TRUE(MarkStandsOut(unfocused, focused, row, &side)) << side.toStdString();
}

TEST_F(ListKeys, RowsReadAsListItemsAndAPressChoosesLikeAClick) {
    SetAccessibleRowDescription(list, QStringLiteral("opens the ring's page"));
    list->setAccessibleName(QStringLiteral(u"精品推荐"));
    int played = 0;
    // A window shortcut on Space that would count a play if the key escaped the list.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), win.get());
    QObject::connect(space, &QShortcut::activated, [&] { ++played; });

    QAccessibleInterface* l = Access(list);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->role(), QAccessible::List);
    EXPECT_EQ(l->text(QAccessible::Name), QStringLiteral(u"精品推荐"));
    ASSERT_EQ(l->childCount(), 3);
    EXPECT_EQ(l->child(1)->role(), QAccessible::ListItem);
    EXPECT_EQ(l->child(1)->text(QAccessible::Name), QStringLiteral("Beta - Two"));
    EXPECT_EQ(l->child(1)->text(QAccessible::Description), QStringLiteral("opens the ring's page"));
    EXPECT_FALSE(l->child(1)->state().selected);

    // The accessible press on row 1 chooses it as a click would, so exactly one change is
    // recorded.
    DoAction(l->child(1), QAccessibleActionInterface::pressAction());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back(), std::make_pair(1, false)) << "a press is a choice, as a click is";
    EXPECT_TRUE(l->child(1)->state().selected);

    list->setFocus(Qt::TabFocusReason);
    // Down from row 1 makes row 2 current, and the accessible focus follows it.
    Key(Qt::Key_Down);
    EXPECT_EQ(l->focusChild(), l->child(2));
    EXPECT_TRUE(l->child(2)->state().focused);

    // Space marks the row here; the window's Space waits.
    const bool selected = list->Root(2)->Selected;
    Key(Qt::Key_Space);
    EXPECT_NE(list->Root(2)->Selected, selected);
    EXPECT_EQ(played, 0);

    // After Clear the list has no rows, and the empty info becomes the list's accessible
    // description.
    list->Clear();
    list->SetEmptyInfo(QStringLiteral(u"加载失败！"));
    EXPECT_EQ(l->childCount(), 0);
    EXPECT_EQ(l->text(QAccessible::Description), QStringLiteral(u"加载失败！"));
}
