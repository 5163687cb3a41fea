// The section track bar from the keyboard and as assistive technology reads it: one Tab stop per
// thumb, arrow steps, the ends, the owner's own steps, the focus mark and the accessible slider.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "controls/uQelSectionTrackBar.h"
#include "tests/controls/AccessTestSupport.h"
#include "tests/cutting/CuttingTestSupport.h"

using namespace cuttest;
using TB = TQelSectionTrackBar;

namespace {

// Builds the thumb image with Cells. The lambda's last argument is y: a pixel gets colour c where
// y is 28 or more and 0 elsewhere. The two thumbs differ only in that colour.
QImage Thumb(QRgb c) {
    return Cells(4, 1, 10, 44, [c](int, int, int, int y) { return y >= 28 ? c : 0u; });
}
// Every cell is the same opaque grey. The same image is passed as both background images in
// SetImages.
QImage Back() {
    return Cells(2, 1, 12, 6, [](int, int, int, int) { return 0xFF808080u; });
}

// Sends the click to whichever widget holds focus at that moment, so a run of Key calls follows
// focus as Tab moves it.
void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), mods);
}

class TrackKeys : public ::testing::Test {
protected:
    // Widgets are created in the order before, bar, after, which is Qt's default Tab chain, so Tab
    // from before reaches the bar and leaves it for after. The range is 0..1000 with start 150,
    // end 850 and play 300; every test traces its numbers from these values.
    void SetUp() override {
        vt_test::GuiApp();
        InstallQelAccessibility();
        win = std::make_unique<QWidget>();
        win->resize(600, 120);
        before = new QLineEdit(win.get());
        before->setGeometry(0, 0, 50, 20);
        bar = new TB(win.get());
        bar->setGeometry(0, 40, 475, 44);
        bar->SetImages(Back(), Back(), Thumb(0xFF3060C0), Thumb(0xFF30A030));
        bar->SetMax(1000);
        bar->SetStartPos(150);
        bar->SetEndPos(850);
        bar->SetPos(300);
        after = new QLineEdit(win.get());
        after->setGeometry(500, 0, 50, 20);
        // Each change callback appends "name value" to log, read after the move, so tests compare
        // the exact sequence of moves.
        bar->OnStartChanged = [this](QObject*) { log.push_back("start " + std::to_string(bar->StartPos())); };
        bar->OnEndChanged = [this](QObject*) { log.push_back("end " + std::to_string(bar->EndPos())); };
        bar->OnPosChanged = [this](QObject*) { log.push_back("pos " + std::to_string(bar->Pos())); };
        win->show();
        win->activateWindow();
        // Keys only reach the focus widget of an active window, so the test stops here if
        // activation fails.
        ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
        // Focus starts on before, so the first Tab lands on the bar's start thumb.
        before->setFocus();
    }
    // Where Tab has gone: the widget and, on the bar, its thumb.
    std::pair<QWidget*, int> Where() const {
        // The thumb is read only when the bar holds focus; any other widget pairs with 0, so
        // results compare directly with {after, 0} or {before, 0}.
        QWidget* w = QApplication::focusWidget();
        return {w, w == bar ? bar->FocusedThumb() : 0};
    }

    std::unique_ptr<QWidget> win;
    QLineEdit* before = nullptr;
    QLineEdit* after = nullptr;
    TB* bar = nullptr;
    std::vector<std::string> log;
};

} // namespace

// Four Tabs walk start, end, play, then leave to after. Four Backtabs walk the same stops in
// reverse and leave to before.
TEST_F(TrackKeys, TabStopsAtEachThumbInTurnAndShiftTabGoesBack) {
    using W = std::pair<QWidget*, int>;
    std::vector<W> walk;
    for (int i = 0; i < 4; ++i) {
        Key(Qt::Key_Tab);
        walk.push_back(Where());
    }
    EXPECT_EQ(walk, (std::vector<W>{
                        {bar, TB::kStartThumb}, {bar, TB::kEndThumb}, {bar, TB::kPlayThumb}, {after, 0}}));
    walk.clear();
    for (int i = 0; i < 4; ++i) {
        Key(Qt::Key_Backtab);
        walk.push_back(Where());
    }
    EXPECT_EQ(walk, (std::vector<W>{
                        {bar, TB::kPlayThumb}, {bar, TB::kEndThumb}, {bar, TB::kStartThumb}, {before, 0}}));

    // A hidden start thumb is no stop.
    bar->SetStartPosVisibled(false);
    // Focus is on before after the Backtab loop, so this Tab would reach the start thumb if that
    // thumb were shown.
    Key(Qt::Key_Tab);
    EXPECT_EQ(Where(), W(bar, TB::kEndThumb));
}

// Traced from start 150: Right gives 151, Shift+Right adds a tenth of 1000 to give 251, and Left
// gives 250. End stops at the end thumb's 850, and Home goes to 0. On the end thumb, Home stops at
// the start thumb's 0, and PageUp gives 100. End on the play thumb goes to the maximum, 1000.
TEST_F(TrackKeys, ArrowsStepTheFocusedThumbAndHomeEndStopAtTheOtherThumb) {
    Key(Qt::Key_Tab); // the start thumb
    Key(Qt::Key_Right);
    Key(Qt::Key_Right, Qt::ShiftModifier); // a tenth of the range
    Key(Qt::Key_Left);
    Key(Qt::Key_End); // no further than the end thumb
    Key(Qt::Key_Home);
    Key(Qt::Key_Tab);  // the end thumb
    Key(Qt::Key_Home); // no further than the start thumb
    Key(Qt::Key_PageUp);
    Key(Qt::Key_Tab); // the play thumb
    Key(Qt::Key_End);
    EXPECT_EQ(log, (std::vector<std::string>{"start 151", "start 251", "start 250", "start 850", "start 0",
                                             "end 0", "end 100", "pos 1000"}));

    // Space and letters are the window's.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // The event goes straight to the bar. Because it stays unaccepted, Qt passes it on to the
    // parent.
    QApplication::sendEvent(bar, &space);
    EXPECT_FALSE(space.isAccepted());
}

TEST_F(TrackKeys, AnOwnerCarriesOutTheStepsItself) {
    std::vector<std::pair<int, TThumbStep>> asked;
    // While OnThumbKey is set, the bar reports the focused thumb and the kind of step instead of
    // moving anything.
    bar->OnThumbKey = [&](QObject* sender, int part, TThumbStep step) {
        EXPECT_EQ(sender, bar);
        asked.emplace_back(part, step);
    };
    // Left, Right and Shift with each map to the small and large less/more steps on the start
    // thumb. After Tab, Home and End map to tsFirst and tsLast on the end thumb.
    Key(Qt::Key_Tab);
    Key(Qt::Key_Left);
    Key(Qt::Key_Right);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Tab);
    Key(Qt::Key_Home);
    Key(Qt::Key_End);
    using A = std::pair<int, TThumbStep>;
    EXPECT_EQ(asked, (std::vector<A>{{TB::kStartThumb, tsSmallLess},
                                     {TB::kStartThumb, tsSmallMore},
                                     {TB::kStartThumb, tsLargeLess},
                                     {TB::kStartThumb, tsLargeMore},
                                     {TB::kEndThumb, tsFirst},
                                     {TB::kEndThumb, tsLast}}));
    // An empty log shows that no change callback fired, so no position moved.
    EXPECT_TRUE(log.empty()) << "the bar moved nothing itself";
}

TEST_F(TrackKeys, TheMarkFramesTheFocusedThumb) {
    const QImage unfocused = bar->grab().toImage();
    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab); // the end thumb
    const QImage focused = bar->grab().toImage();
    // The mark is the end thumb rectangle grown 2 pixels on each side. The thumb spans the bar's
    // full 44-pixel height, so the grown rectangle is clipped to the bar.
    const QRect mark = bar->EndThumbRect().adjusted(-2, -2, 2, 2).intersected(bar->rect());
    EXPECT_EQ(bar->FocusMarkRect(), mark);
    // The mark's outermost column is the focus colour and the column just inside it is the halo.
    EXPECT_EQ(focused.pixel(mark.left(), mark.center().y()), kDefaultFocusColor);
    EXPECT_EQ(focused.pixel(mark.left() + 1, mark.center().y()), kDefaultFocusHalo);
    // Nothing changed away from the mark.
    const QPoint far(bar->StartThumbRect().center().x(), 40);
    EXPECT_EQ(focused.pixel(far), unfocused.pixel(far));
    QString side;
    // side receives a description of the failing side when the mark does not stand out.
    EXPECT_TRUE(vt_test::MarkStandsOut(unfocused, focused, mark, &side)) << side.toStdString();
}

TEST_F(TrackKeys, ReadAsASliderWithItsThumbsAsValues) {
    bar->setAccessibleName(QStringLiteral(u"铃声片段"));
    // Part numbers here come out as 1 and 2 for start and end, as the expected Value text shows.
    // The bar's Value joins only the start and end texts.
    bar->OnThumbText = [](QObject*, int part, int value) {
        return QStringLiteral("%1:%2").arg(part).arg(value);
    };
    QAccessibleInterface* s = vt_test::Access(bar);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->role(), QAccessible::Slider);
    EXPECT_EQ(s->text(QAccessible::Name), QStringLiteral(u"铃声片段"));
    EXPECT_TRUE(s->state().focusable);
    EXPECT_EQ(s->text(QAccessible::Value), QStringLiteral(u"起点 1:150，终点 2:850"));
    ASSERT_EQ(s->childCount(), 3);
    const QString names[] = {QStringLiteral(u"起点"), QStringLiteral(u"终点"), QStringLiteral(u"播放位置")};
    const int values[] = {150, 850, 300};
    // Each thumb is its own slider child holding its current position: 150, 850 and 300.
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* t = s->child(i);
        EXPECT_EQ(t->role(), QAccessible::Slider);
        EXPECT_EQ(t->text(QAccessible::Name), names[i]);
        EXPECT_EQ(t->valueInterface()->currentValue().toInt(), values[i]);
        EXPECT_EQ(t->parent(), s);
        EXPECT_EQ(s->indexOfChild(t), i);
        EXPECT_EQ(s->child(i), t) << "one interface per thumb";
    }
    EXPECT_EQ(s->child(1)->text(QAccessible::Value), QStringLiteral("2:850"));

    Key(Qt::Key_Tab);
    Key(Qt::Key_Tab);
    // Lets the pending focus changes reach the accessibility layer before focusChild is queried.
    QCoreApplication::processEvents();
    EXPECT_EQ(s->focusChild(), s->child(1));
    EXPECT_TRUE(s->child(1)->state().focused);
    EXPECT_FALSE(s->child(0)->state().focused);

    // A screen reader sets a value, or steps it, as a drag or a key would.
    s->child(1)->valueInterface()->setCurrentValue(700);
    EXPECT_EQ(bar->EndPos(), 700);
    vt_test::DoAction(s->child(0), QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(bar->StartPos(), 151);
    EXPECT_EQ(log, (std::vector<std::string>{"end 700", "start 151"}));
}
