/*
 * Tests the skinned push button, check button and label by sending real mouse and key events to a
 * shown window, then reading checked state, draw state, click counts, focus and geometry. Each
 * button test builds its buttons on a new 400 by 200 window. Clicks are given in window
 * coordinates, so the rectangle passed to Button decides which control a click lands on. Skin
 * tests register the window, select a skin and unregister the window again before checking what
 * the skin did. Radio grouping, default and cancel keys, accelerators, autosize and image height
 * are each covered by their own test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSet>

#include "controls/uQelButton.h"
#include "controls/uQelLabel.h"
#include "tests/controls/SkinFixture.h"

using namespace vt_test;

namespace {

class ButtonTest : public ::testing::Test {
protected:
    // Every test starts from a new window named frmButtons. The unique_ptr deletes it after the
    // test, and the buttons go with it because they are its children.
    void SetUp() override { win = Window("frmButtons", QSize(400, 200)); }

    // Autosize is turned off so the geometry stays exactly r whatever the caption is. A group
    // index of 0 leaves the button ungrouped.
    template <typename T> T* Button(QRect r, int group = 0) {
        auto* b = new T(win.get());
        b->SetAutoSize(false);
        b->setGeometry(r);
        b->SetCaption(QStringLiteral("x"));
        b->SetGroupIndex(group);
        return b;
    }

    std::unique_ptr<QWidget> win;
};

} // namespace

// The point (10,10) falls in a's rectangle (0..80) and (110,10) in b's (100..180). The third click
// lands on the already checked b: it still fires OnClick, so the count is 3, but b stays checked.
// SetChecked(false) is refused as well while b is the checked member of its group.
TEST_F(ButtonTest, PushButtonsInAGroupAreRadioButtons) {
    auto* a = Button<TQelButton>(QRect(0, 0, 80, 20), 1);
    auto* b = Button<TQelButton>(QRect(100, 0, 80, 20), 1);
    int clicks = 0;
    a->OnClick = b->OnClick = [&](QObject*) { ++clicks; };
    Show(win.get());
    ClickAt(win.get(), QPoint(10, 10));
    EXPECT_TRUE(a->Checked());
    ClickAt(win.get(), QPoint(110, 10));
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    ClickAt(win.get(), QPoint(110, 10));
    EXPECT_TRUE(b->Checked()) << "a checked radio member stays checked";
    EXPECT_EQ(clicks, 3);
    b->SetChecked(false);
    EXPECT_TRUE(b->Checked());
}

// Buttons in group 2 toggle each on its own. The lone button has group 0: its click fires OnClick
// once, but it does not check itself.
TEST_F(ButtonTest, CheckButtonsToggleIndependentlyAndUngroupedOnesWaitForTheirOwner) {
    auto* a = Button<TQelCheckButton>(QRect(0, 0, 80, 20), 2);
    auto* b = Button<TQelCheckButton>(QRect(100, 0, 80, 20), 2);
    auto* lone = Button<TQelCheckButton>(QRect(200, 0, 80, 20), 0);
    int loneClicks = 0;
    lone->OnClick = [&](QObject*) { ++loneClicks; };
    Show(win.get());
    ClickAt(win.get(), QPoint(10, 10));
    ClickAt(win.get(), QPoint(110, 10));
    EXPECT_TRUE(a->Checked());
    EXPECT_TRUE(b->Checked());
    ClickAt(win.get(), QPoint(10, 10));
    EXPECT_FALSE(a->Checked());
    ClickAt(win.get(), QPoint(210, 10));
    EXPECT_FALSE(lone->Checked());
    EXPECT_EQ(loneClicks, 1);
}

// Moving over the button makes it hot, pressing makes it down, and releasing returns it to hot and
// fires one click. Once the button is disabled, a click at the same point is not counted.
TEST_F(ButtonTest, MouseStatesAndDisabledButtonsIgnoreClicks) {
    auto* a = Button<TQelButton>(QRect(0, 0, 80, 20));
    int clicks = 0;
    a->OnClick = [&](QObject*) { ++clicks; };
    Show(win.get());
    QWindow* w = win->windowHandle();
    QTest::mouseMove(w, QPoint(10, 10));
    EXPECT_EQ(a->State(), dsHot);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(a->State(), dsDown);
    EXPECT_TRUE(a->Pressed());
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(a->State(), dsHot);
    EXPECT_EQ(clicks, 1);
    a->setEnabled(false);
    ClickAt(win.get(), QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
}

// The cancel button first gets Cancel and then Default, which clears its Cancel; SetCancel then
// sets Cancel again. The expected log is checked in key order: Return clicks ok, Escape clicks
// cancel, Alt+O clicks the &Open button, and Shift+Return clicks nothing.
TEST_F(ButtonTest, DefaultCancelAndAcceleratorKeys) {
    auto* ok = Button<TQelButton>(QRect(0, 0, 80, 20));
    auto* cancel = Button<TQelButton>(QRect(100, 0, 80, 20));
    auto* other = Button<TQelButton>(QRect(200, 0, 80, 20));
    other->SetCaption(QStringLiteral("&Open"));
    ok->SetDefault(true);
    cancel->SetCancel(true);
    cancel->SetDefault(true);
    EXPECT_FALSE(cancel->Cancel()) << "Default and Cancel exclude each other";
    cancel->SetCancel(true);
    QStringList log;
    ok->OnClick = [&](QObject*) { log << QStringLiteral("ok"); };
    cancel->OnClick = [&](QObject*) { log << QStringLiteral("cancel"); };
    other->OnClick = [&](QObject*) { log << QStringLiteral("open"); };
    Show(win.get());
    QTest::keyClick(win.get(), Qt::Key_Return);
    QTest::keyClick(win.get(), Qt::Key_Escape);
    QTest::keyClick(win.get(), Qt::Key_O, Qt::AltModifier);
    QTest::keyClick(win.get(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(log, (QStringList{QStringLiteral("ok"), QStringLiteral("cancel"), QStringLiteral("open")}));
}

// The skin gives a font size but no font colour, so FontColor reads 0. The grabbed picture must
// then hold exactly two colours, white and black, which shows that no caption pixels were drawn.
TEST_F(ButtonTest, SkinWithoutFontColorDrawsNoCaption) {
    const int skin = AddSkin(QStringLiteral("<Common><TQelButton FontSize='9'/></Common><Normal/>"));
    auto* b = Button<TQelButton>(QRect(0, 0, 80, 24));
    b->SetCaption(QStringLiteral("Caption text"));
    Register(win.get());
    Show(win.get());
    Select(skin);
    SkinManager()->Unregister(win.get());
    EXPECT_EQ(b->FontColor(), 0u);
    QSet<QRgb> colours;
    const QImage img = b->grab().toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            colours.insert(img.pixel(x, y));
    EXPECT_EQ(colours, (QSet<QRgb>{0xFF000000u, 0xFFFFFFFFu})) << "only the white fill and its black frame";
}

// The skin image is 40 by 30, so the button becomes 30 pixels high and keeps its width of 80. The
// vertical centre stays at 110, which puts the top at 110 - 15 = 95.
TEST_F(ButtonTest, ImageSetsTheHeightKeepingTheVerticalCentre) {
    const int skin =
        AddSkin(QStringLiteral("<Common><TQelButton Image='b.png' FontColor='$FF000000'/></Common>"
                               "<Normal/>"),
                {{QStringLiteral("b.png"), Solid(40, 30, 0xFF3070C0)}});
    auto* b = new TQelButton(win.get());
    b->setGeometry(10, 100, 80, 20); // centre at 110
    Register(win.get());
    Select(skin);
    SkinManager()->Unregister(win.get());
    EXPECT_EQ(b->geometry(), QRect(10, 95, 80, 30));
}

// The label grows to the right for a longer caption while its left edge stays at 20 and its centre
// stays at 55, within one pixel. An empty caption brings it back to 10 by 10.
TEST(Label, AutoSizeKeepsLeftEdgeAndVerticalCentre) {
    auto win = Window("frmLabel");
    auto* l = new TQelLabel(win.get());
    l->setGeometry(20, 50, 10, 10); // centre 55
    l->SetCaption(QStringLiteral("short"));
    const QRect first = l->geometry();
    l->SetCaption(QStringLiteral("a much longer caption than before"));
    const QRect second = l->geometry();
    EXPECT_EQ(second.left(), 20);
    EXPECT_GT(second.width(), first.width());
    EXPECT_NEAR(second.top() + second.height() / 2.0, 55, 1.0);
    l->SetCaption(QString());
    EXPECT_EQ(l->size(), QSize(10, 10));
}

// The window is made active before focus is set. Without that, hasFocus stays false and the Alt+N
// check would prove nothing.
TEST(Label, AcceleratorFocusesItsControl) {
    auto win = Window("frmLabelFocus");
    auto* l = new TQelLabel(win.get());
    l->SetCaption(QStringLiteral("&Name"));
    auto* target = new QWidget(win.get());
    target->setFocusPolicy(Qt::StrongFocus);
    target->setGeometry(100, 0, 50, 20);
    auto* other = new QWidget(win.get());
    other->setFocusPolicy(Qt::StrongFocus);
    other->setGeometry(100, 40, 50, 20);
    l->SetFocusControl(target);
    Show(win.get());
    QApplication::setActiveWindow(win.get());
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());
    QTest::keyClick(win.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(target->hasFocus());
}
