// Keyboard focus, the focus mark and what assistive technology reads of the everyday controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QShortcut>

#include "controls/uQelButton.h"
#include "controls/uQelLabel.h"
#include "controls/uQelLedTimer.h"
#include "controls/uQelProgress.h"
#include "controls/uQelScrollBar.h"
#include "controls/uQelSpinEdit.h"
#include "controls/uQelTab.h"
#include "skin/uQelForm.h"
#include "tests/controls/AccessTestSupport.h"
#include "tests/controls/SkinFixture.h"

using namespace vt_test;

namespace {

// Sends a key where the keyboard would: the focused widget.
void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Falls back to the active window when no widget has focus, so a key still reaches
    // window-level shortcuts; the ASSERT fails the test when neither exists.
    QWidget* target =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
}

// Key events and keyboard focus need an active window, so this waits for activation rather than
// only showing.
void ShowActive(QWidget* w) {
    Show(w);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Auto-size is turned off before the geometry is set, so the tests can rely on r as the control's
// rectangle.
template <typename T> T* Make(QWidget* parent, QRect r, const QString& caption = QStringLiteral("x")) {
    auto* b = new T(parent);
    b->SetAutoSize(false);
    b->setGeometry(r);
    b->SetCaption(caption);
    return b;
}

class FocusTest : public ::testing::Test {
protected:
    // Every test starts from a 420 x 200 window with a plain QLineEdit at the top left: a standard
    // focus stop the tab chain can start from and wrap back to.
    void SetUp() override {
        win = Window("frmFocus", QSize(420, 200));
        edit = new QLineEdit(win.get());
        edit->setGeometry(0, 0, 60, 20);
    }
    std::unique_ptr<QWidget> win;
    QLineEdit* edit = nullptr;
};

} // namespace

TEST_F(FocusTest, TabVisitsCommandsInOrderSkippingDisabledAndHiddenOnesAndAClickLeavesTheFocus) {
    auto* first = Make<TQelButton>(win.get(), QRect(70, 0, 60, 20));
    auto* disabled = Make<TQelButton>(win.get(), QRect(140, 0, 60, 20));
    auto* hidden = Make<TQelButton>(win.get(), QRect(210, 0, 60, 20));
    auto* check = Make<TQelCheckButton>(win.get(), QRect(280, 0, 60, 20));
    auto* text = Make<TQelLabel>(win.get(), QRect(0, 40, 60, 20));
    // A label with a click handler and tab focus becomes a stop; the plain label beside it keeps
    // no focus and stays out of the chain.
    auto* link = Make<TQelLabel>(win.get(), QRect(70, 40, 60, 20));
    link->OnClick = [](QObject*) {};
    link->setFocusPolicy(Qt::TabFocus);
    disabled->setEnabled(false);
    hidden->hide();
    ShowActive(win.get());
    edit->setFocus();

    std::vector<QWidget*> visited;
    // Four Tabs from the edit: the first button, the check button past the disabled and hidden
    // ones, the link, then round again to the edit.
    for (int i = 0; i < 4; ++i) {
        Key(Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, (std::vector<QWidget*>{first, check, link, edit}));
    EXPECT_EQ(text->focusPolicy(), Qt::NoFocus) << "a plain label is no stop";
    // Backtab from the edit wraps backwards to the last stop, the link.
    Key(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), link);

    // The mouse presses a button without taking the focus from where the user typed.
    edit->setFocus(Qt::MouseFocusReason);
    // The focus sits on the edit with a mouse reason, as after typing there; (80, 10) lies inside
    // the first button, so the click must fire OnClick once and still leave the focus on the edit.
    int clicks = 0;
    first->OnClick = [&](QObject*) { ++clicks; };
    ClickAt(win.get(), QPoint(80, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST_F(FocusTest, SpaceAndEnterPressTheFocusedCommandAheadOfTheWindowsShortcuts) {
    auto* push = Make<TQelButton>(win.get(), QRect(70, 0, 60, 20));
    auto* grouped = Make<TQelCheckButton>(win.get(), QRect(140, 0, 60, 20));
    grouped->SetGroupIndex(2);
    auto* lone = Make<TQelCheckButton>(win.get(), QRect(210, 0, 60, 20));
    auto* link = Make<TQelLabel>(win.get(), QRect(0, 40, 60, 20));
    link->setFocusPolicy(Qt::TabFocus);
    int pushes = 0, groupedClicks = 0, loneClicks = 0, links = 0, played = 0;
    push->OnClick = [&](QObject*) { ++pushes; };
    grouped->OnClick = [&](QObject*) { ++groupedClicks; };
    lone->OnClick = [&](QObject*) { ++loneClicks; };
    link->OnClick = [&](QObject*) { ++links; };
    // A window-level Space shortcut competes with the focused button for the same key.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), win.get());
    QObject::connect(space, &QShortcut::activated, [&] { ++played; });
    ShowActive(win.get());

    push->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Space);
    Key(Qt::Key_Return);
    // Keypad Enter arrives with KeypadModifier and must press the button just as Return does.
    Key(Qt::Key_Enter, Qt::KeypadModifier);
    // Ctrl+Space and an auto-repeated Space are sent straight to the button; neither may count as
    // a press.
    QKeyEvent withCtrl(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    QApplication::sendEvent(push, &withCtrl);
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(push, &repeated);
    EXPECT_EQ(pushes, 3) << "Space, Return and Enter once each; no modifiers, no repeats";
    EXPECT_EQ(played, 0) << "the focused button keeps Space from the window's shortcut";

    grouped->setFocus(Qt::TabFocusReason);
    // In group 2 the check button toggles itself: Space checks, Space again unchecks, and OnClick
    // runs both times.
    Key(Qt::Key_Space);
    EXPECT_TRUE(grouped->Checked());
    Key(Qt::Key_Space);
    EXPECT_FALSE(grouped->Checked());
    EXPECT_EQ(groupedClicks, 2);
    lone->setFocus(Qt::TabFocusReason);
    // The lone check button only reports the click; its Checked stays false because no owner sets
    // it here.
    Key(Qt::Key_Space);
    EXPECT_FALSE(lone->Checked()) << "without a group the owner sets Checked, as for a click";
    EXPECT_EQ(loneClicks, 1);
    link->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Return);
    EXPECT_EQ(links, 1);

    // Nothing that takes Space has the focus: the window's shortcut gets it.
    win->setFocus();
    // With the window itself focused, no control consumes Space and the shortcut fires once.
    Key(Qt::Key_Space);
    EXPECT_EQ(played, 1);
    push->setEnabled(false);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // The event goes to the disabled button directly, bypassing focus, so only the button's own
    // disabled handling keeps pushes at 3.
    QApplication::sendEvent(push, &press);
    EXPECT_EQ(pushes, 3) << "a disabled button does nothing";
}

TEST_F(FocusTest, TheMarkShowsForKeyboardFocusOnlyInItsColours) {
    auto* b = Make<TQelButton>(win.get(), QRect(100, 50, 60, 20), QString());
    // A white face with green as the first focus colour and blue as the second lets each ring of
    // the mark be told apart.
    b->SetImage(Solid(80, 20, 0xFFFFFFFF));
    b->SetFocusColors(0xFF00FF00, 0xFF0000FF);
    ShowActive(win.get());
    // The unfocused grab is the reference: any state that shows no mark must reproduce it pixel
    // for pixel.
    const QImage before = b->grab().toImage();

    b->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(b->ShowsFocusMark());
    EXPECT_EQ(b->grab().toImage(), before) << "focus from the mouse shows no mark";
    // Focus goes to the edit first so the Tab-reason focus below is a real focus change.
    edit->setFocus();
    b->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(b->ShowsFocusMark());
    const QImage marked = b->grab().toImage();
    // The first colour is on the outermost row (y 0) and column (x 0); the second lies one pixel
    // inside, at y 1 and at x 58 of the 60-wide button.
    EXPECT_EQ(marked.pixel(30, 0), 0xFF00FF00u);
    EXPECT_EQ(marked.pixel(0, 10), 0xFF00FF00u);
    EXPECT_EQ(marked.pixel(30, 1), 0xFF0000FFu);
    EXPECT_EQ(marked.pixel(58, 10), 0xFF0000FFu);
    EXPECT_EQ(marked.pixel(30, 10), 0xFFFFFFFFu) << "the face stays as it was inside the mark";
    edit->setFocus();
    EXPECT_EQ(b->grab().toImage(), before) << "the mark goes with the focus";
}

TEST(FocusColors, AHaloOfTheSkinOrTheOneThatStandsOutFromTheColour) {
    GuiApp();
    struct Case {
        const char* body;
        QRgb color, halo;
    } cases[] = {
        {"<Common/><Normal/>", kDefaultFocusColor, kDefaultFocusHalo},
        {"<Common><Focus Color='$FFFFFF00'/></Common><Normal/>", 0xFFFFFF00, 0xFF000000},
        {"<Common><Focus Color='$FF000080'/></Common><Normal/>", 0xFF000080, 0xFFFFFFFF},
        {"<Common><Focus Color='$FF202020' HaloColor='$FFEEEEEE'/></Common><Normal/>", 0xFF202020,
         0xFFEEEEEE},
    };
    // Without a Focus element the defaults apply; with only Color the halo is expected to
    // contrast, black for the light colour and white for the dark one; an explicit HaloColor is
    // used as given.
    for (const Case& c : cases) {
        Select(AddSkin(QString::fromUtf8(c.body)));
        // Both start at 0 so a value ReadFocusColors leaves unset shows up as a mismatch.
        QRgb color = 0, halo = 0;
        ReadFocusColors(*SkinManager(), color, halo);
        EXPECT_EQ(color, c.color) << c.body;
        EXPECT_EQ(halo, c.halo) << c.body;
    }
}

TEST_F(FocusTest, TheDefaultMarkStandsOutThreeToOneOnAnyGround) {
    auto* b = Make<TQelButton>(win.get(), QRect(100, 50, 60, 20), QString());
    ShowActive(win.get());
    // The grounds run from white, black and mid grey to a saturated colour and near-dark and
    // near-light tones.
    for (QRgb ground : {0xFFFFFFFFu, 0xFF000000u, 0xFF777777u, 0xFF2F7CF6u, 0xFF272B33u, 0xFFF3F5F8u}) {
        b->SetImage(Solid(80, 20, ground));
        edit->setFocus();
        const QImage before = b->grab().toImage();
        b->setFocus(Qt::TabFocusReason);
        QString side;
        // MarkStandsOut compares the grab before and after Tab focus inside the button rectangle
        // and writes into side where the mark falls short, printed with the ground in hex.
        EXPECT_TRUE(MarkStandsOut(before, b->grab().toImage(), b->rect(), &side))
            << std::hex << ground << " " << side.toStdString();
    }
}

TEST(FocusClose, TheCloseButtonIsAStopWithItsPictureAndSpaceCloses) {
    auto form = Window("frmCloseFocus", QSize(200, 150));
    auto* frame = new TQelForm(form.get());
    frame->SetAttached(form.get());
    TQelSysClose* close = frame->CloseButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->focusPolicy(), Qt::NoFocus) << "no picture, no size, no stop";
    // Giving the close button a picture and a size and showing it turns it into a Tab stop.
    close->SetImage(Solid(64, 20, 0xFFC04040));
    close->setGeometry(180, 5, 16, 20);
    close->show();
    ASSERT_EQ(close->focusPolicy(), Qt::TabFocus);
    ShowActive(form.get());
    form->setFocus();
    // From the focused form a single Tab reaches the close button.
    Key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), close);

    QAccessibleInterface* a = Access(close);
    EXPECT_EQ(a->role(), QAccessible::PushButton);
    // The name is a fixed caption; because the button shows only a picture, a non-empty
    // description is expected as well.
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral(u"关闭"));
    EXPECT_FALSE(a->text(QAccessible::Description).isEmpty()) << "a picture without words is described";
    EXPECT_TRUE(a->state().focused);

    Key(Qt::Key_Space);
    // processEvents lets the close triggered by Space take effect before visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FocusTest, ButtonsAndLabelsReadAsTheirRolesNamesAndStates) {
    // The spaces and the ampersand in the caption check that the accessible name drops the
    // mnemonic mark and trims the text.
    auto* push = Make<TQelButton>(win.get(), QRect(70, 0, 60, 20), QStringLiteral(" &Open "));
    push->setToolTip(QStringLiteral("Open a song (Ctrl+O)"));
    auto* check = Make<TQelCheckButton>(win.get(), QRect(140, 0, 60, 20), QStringLiteral(u" 曲首淡入"));
    check->SetGroupIndex(2);
    auto* toggle = Make<TQelCheckButton>(win.get(), QRect(210, 0, 60, 20), QStringLiteral(u"播放歌曲"));
    // The role override makes the check button read as a push button while it stays checkable.
    SetAccessibleRole(toggle, QAccessible::PushButton);
    auto* text = Make<TQelLabel>(win.get(), QRect(0, 40, 60, 20), QStringLiteral(u"时长"));
    auto* link = Make<TQelLabel>(win.get(), QRect(70, 40, 60, 20), QStringLiteral(u"试听"));
    int pushes = 0, links = 0;
    push->OnClick = [&](QObject*) { ++pushes; };
    link->OnClick = [&](QObject*) { ++links; };
    ShowActive(win.get());

    QAccessibleInterface* p = Access(push);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->role(), QAccessible::PushButton);
    EXPECT_EQ(p->text(QAccessible::Name), QStringLiteral("Open"));
    EXPECT_EQ(p->text(QAccessible::Description), QStringLiteral("Open a song (Ctrl+O)"));
    EXPECT_TRUE(p->state().focusable);
    // ASSERT because the press action is invoked next.
    ASSERT_TRUE(p->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    DoAction(p, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pushes, 1);
    // The name is read again through the same interface after SetCaption, so it must be computed
    // live, not cached.
    push->SetCaption(QStringLiteral("Save"));
    EXPECT_EQ(p->text(QAccessible::Name), QStringLiteral("Save")) << "the name follows the caption";
    push->setEnabled(false);
    EXPECT_TRUE(p->state().disabled);
    // Disabled, the button no longer offers the press action.
    EXPECT_FALSE(p->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    QAccessibleInterface* c = Access(check);
    EXPECT_EQ(c->role(), QAccessible::CheckBox);
    EXPECT_EQ(c->text(QAccessible::Name), QStringLiteral(u"曲首淡入"));
    EXPECT_TRUE(c->state().checkable);
    EXPECT_FALSE(c->state().checked);
    // Toggling through accessibility changes the control's Checked, and the accessible state
    // follows it.
    DoAction(c, QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(check->Checked());
    EXPECT_TRUE(c->state().checked);

    QAccessibleInterface* t = Access(toggle);
    EXPECT_EQ(t->role(), QAccessible::PushButton) << "a play button reads as a toggle button";
    EXPECT_TRUE(t->state().checkable);

    QAccessibleInterface* l = Access(text);
    EXPECT_EQ(l->role(), QAccessible::StaticText);
    EXPECT_EQ(l->text(QAccessible::Name), QStringLiteral(u"时长"));
    // The static text's name follows caption changes too.
    text->SetCaption(QStringLiteral(u"时长 00:30，大小"));
    EXPECT_EQ(l->text(QAccessible::Name), QStringLiteral(u"时长 00:30，大小"));
    QAccessibleInterface* k = Access(link);
    // A label with an OnClick handler reads as a Link and can be pressed through accessibility.
    EXPECT_EQ(k->role(), QAccessible::Link);
    DoAction(k, QAccessibleActionInterface::pressAction());
    EXPECT_EQ(links, 1);
}

TEST_F(FocusTest, ValuesTabsAndSpinEditsReadAndStepAsAssistiveTechnologyExpects) {
    auto* progress = new TQelProgress(win.get());
    progress->setGeometry(0, 40, 100, 16);
    progress->SetPosition(40);
    auto* bar = new TQelScrollBar(win.get());
    bar->SetAutoVisible(false);
    bar->setGeometry(380, 0, 16, 150);
    // The expectations below read 30 as the current value and 150, 200 less 50, as the maximum.
    bar->SetParams(0, 200, 50, 30, false);
    auto* led = new TQelLedTimer(win.get());
    led->setGeometry(0, 60, 60, 20);
    led->setAccessibleName(QStringLiteral(u"播放时间"));
    // 3725 seconds = 62 * 60 + 5, read out as 62:05 after the accessible name.
    led->SetTime(3725);
    auto* spin = new TQelSpinEdit(win.get());
    spin->setGeometry(0, 90, 60, 21);
    // With an increment of 100, one increase action is expected to land on 100.
    spin->SetIncrement(100);
    spin->setAccessibleName(QStringLiteral(u"起点秒"));
    auto* tabs = new TQelTabControl(win.get());
    tabs->setGeometry(100, 100, 200, 30);
    tabs->AddTab(QStringLiteral(u"精品推荐"), nullptr);
    tabs->AddTab(QStringLiteral(u"铃声淘不尽"), nullptr);
    int changed = 0;
    tabs->OnTabChanged = [&](QObject*) { ++changed; };
    ShowActive(win.get());

    QAccessibleInterface* p = Access(progress);
    EXPECT_EQ(p->role(), QAccessible::ProgressBar);
    EXPECT_EQ(p->valueInterface()->currentValue().toInt(), 40);
    EXPECT_EQ(p->valueInterface()->maximumValue().toInt(), 100);
    // The value text is position 40 of maximum 100 as a percentage.
    EXPECT_EQ(p->text(QAccessible::Value), QStringLiteral("40%"));

    QAccessibleInterface* s = Access(bar);
    EXPECT_EQ(s->role(), QAccessible::ScrollBar);
    EXPECT_EQ(s->valueInterface()->currentValue().toInt(), 30);
    EXPECT_EQ(s->valueInterface()->maximumValue().toInt(), 150);

    QAccessibleInterface* l = Access(led);
    EXPECT_EQ(l->role(), QAccessible::StaticText);
    EXPECT_EQ(l->text(QAccessible::Name), QStringLiteral(u"播放时间 62:05"));

    QAccessibleInterface* e = Access(spin);
    EXPECT_EQ(e->role(), QAccessible::SpinBox);
    EXPECT_EQ(e->text(QAccessible::Name), QStringLiteral(u"起点秒"));
    EXPECT_EQ(e->childCount(), 0) << "the arrows are part of the spin box";
    DoAction(e, QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(spin->Value(), 100);
    EXPECT_EQ(e->valueInterface()->currentValue().toInt(), 100);

    QAccessibleInterface* t = Access(tabs);
    EXPECT_EQ(t->role(), QAccessible::PageTabList);
    ASSERT_EQ(t->childCount(), 2);
    EXPECT_EQ(t->child(1)->role(), QAccessible::PageTab);
    EXPECT_EQ(t->child(1)->text(QAccessible::Name), QStringLiteral(u"铃声淘不尽"));
    EXPECT_EQ(t->indexOfChild(t->child(1)), 1);
    EXPECT_FALSE(t->child(1)->state().selected);
    // Pressing the second tab selects it and fires OnTabChanged once.
    DoAction(t->child(1), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs->TabIndex(), 1);
    EXPECT_TRUE(t->child(1)->state().selected);
    EXPECT_EQ(changed, 1);
    tabs->setFocus(Qt::TabFocusReason);
    // Left from tab 1 moves to tab 0; the focus mark and the accessible focus child follow the
    // current tab.
    Key(Qt::Key_Left);
    EXPECT_EQ(tabs->TabIndex(), 0);
    EXPECT_EQ(tabs->FocusMarkRect(), tabs->TabRect(0));
    EXPECT_EQ(t->focusChild(), t->child(0));
    // End jumps to the last tab; changed reaches 3, once each for the press, Left and End.
    Key(Qt::Key_End);
    EXPECT_EQ(tabs->TabIndex(), 1);
    EXPECT_EQ(changed, 3);
}
