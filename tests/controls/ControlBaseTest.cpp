/*
 * Tests the behaviour shared by every skinned control, using small helper widgets that count
 * presses and invalidations or write tags to a shared log. Pixel hit testing sends clicks on
 * unpainted pixels to the widget below. The skin step looks up controls by object name and applies
 * their Position, Anchors, Hide and colours. A tint-only reselect repaints without moving
 * anything. A skin message is passed to a form's components and children in a fixed order. A
 * message redirector attached to a plain widget paints it with a skin background and can leave it
 * transparent.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>

#include "controls/uQelPanel.h"
#include "skin/uQelControls.h"
#include "tests/controls/SkinFixture.h"

using namespace vt_test;

namespace {

// Paints only its left half; counts presses and invalidations.
class HalfControl : public TQelControl {
public:
    using TQelControl::TQelControl;
    // Only the left half is painted, so with pixel hit testing on, a click on the right half
    // counts as a miss for this control.
    void Paint(QPainter& g) override { g.fillRect(0, 0, width() / 2, height(), QColor(10, 20, 30)); }
    // The count is taken first, and the base call still runs so the control really repaints.
    void Invalidate() override {
        ++invalidations;
        TQelControl::Invalidate();
    }
    int presses = 0;
    int invalidations = 0;

protected:
    // Only presses that actually reach this control are counted, which is how the tests tell it
    // apart from the widget below.
    void mousePressEvent(QMouseEvent* e) override {
        ++presses;
        TQelControl::mousePressEvent(e);
    }
};

class PressCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Records the order in which skin messages arrive.
class Recorder : public QObject {
public:
    Recorder(QObject* parent, QStringList* log, const QString& tag) : QObject(parent), log_(log), tag_(tag) {}

protected:
    // This is a plain QObject child, so it stands for a component. It logs when the skin message
    // reaches it and then hands the event on to QObject.
    bool event(QEvent* e) override {
        if (static_cast<int>(e->type()) == QM_SKINCHANGED) *log_ << tag_;
        return QObject::event(e);
    }

private:
    QStringList* log_;
    QString tag_;
};

class RecordingControl : public HalfControl {
public:
    RecordingControl(QWidget* parent, QStringList* log, const QString& tag)
        : HalfControl(parent), log_(log), tag_(tag) {}

protected:
    // A control receives the message through SkinChanged rather than event, so that is where it
    // logs.
    void SkinChanged(TSkinManager*, const TSkinItem*, bool) override { *log_ << tag_; }

private:
    QStringList* log_;
    QString tag_;
};

} // namespace

// A click at x 75 lands on the unpainted half and goes to the counter below. A click at x 25 lands
// on the painted half and goes to the control. HitAt gives the same answers for the same two
// points.
TEST(PixelHitTest, ClickOnTransparentPixelReachesTheWidgetBelow) {
    auto win = Window("frmHit");
    auto* below = new PressCounter(win.get());
    below->setGeometry(0, 0, 100, 100);
    auto* ctl = new HalfControl(win.get());
    ctl->setGeometry(0, 0, 100, 100);
    Show(win.get());

    ClickAt(win.get(), QPoint(75, 50)); // transparent half
    EXPECT_EQ(below->presses, 1);
    EXPECT_EQ(ctl->presses, 0);
    ClickAt(win.get(), QPoint(25, 50)); // painted half
    EXPECT_EQ(ctl->presses, 1);
    EXPECT_EQ(below->presses, 1);
    EXPECT_TRUE(ctl->HitAt(QPoint(25, 50)));
    EXPECT_FALSE(ctl->HitAt(QPoint(75, 50)));

    // With pixel hit testing off, the click at x 75 that went below before is now taken by the
    // control.
    ctl->SetPixelHitTest(false); // then the whole rectangle takes the click
    ClickAt(win.get(), QPoint(75, 50));
    EXPECT_EQ(ctl->presses, 2);
    EXPECT_EQ(below->presses, 1);
}

class CommonStepTest : public ::testing::Test {
protected:
    // ctlA sits on the form. pnlHidden has the child pnlInner. ctlOff overlaps ctlA and has
    // skinning turned off. The window is shown before it is registered with the skin manager.
    void SetUp() override {
        win = Window("frmSkinStep", QSize(300, 200));
        a = new HalfControl(win.get());
        a->setObjectName(QStringLiteral("ctlA"));
        a->setGeometry(0, 0, 10, 10);
        hidden = new TQelPanel(win.get());
        hidden->setObjectName(QStringLiteral("pnlHidden"));
        hidden->setGeometry(50, 50, 100, 100);
        inner = new TQelPanel(hidden);
        inner->setObjectName(QStringLiteral("pnlInner"));
        off = new HalfControl(win.get());
        off->setObjectName(QStringLiteral("ctlOff"));
        off->setGeometry(5, 5, 20, 20);
        off->SetSkinEnabled(false);
        Show(win.get());
        Register(win.get());
    }
    void TearDown() override { SkinManager()->Unregister(win.get()); }

    std::unique_ptr<QWidget> win;
    HalfControl* a = nullptr;
    TQelPanel* hidden = nullptr;
    TQelPanel* inner = nullptr;
    HalfControl* off = nullptr;
};

// The anchors string 'Right, BOTTOM' mixes letter case and has a space, and still parses to right
// and bottom. With those anchors, ctlA keeps 300 - 40 = 260 pixels to the right edge and 200 - 60
// = 140 to the bottom edge. After resizing to 350 by 230, x = 350 - 260 - 30 = 60 and y = 230 -
// 140 - 40 = 50. SendSkinSchema returns 0 for the control with skinning off.
TEST_F(CommonStepTest, HidePositionAndAnchorsComeFromTheSkin) {
    const int skin =
        AddSkin(QStringLiteral("<Common/><Normal><frmSkinStep>"
                               "<ctlA Position='10,20,30,40' Anchors='Right, BOTTOM'/>"
                               "<pnlHidden Hide='1'><pnlInner BackColor='$FF112233'/></pnlHidden>"
                               "<ctlOff Position='100,100,50,50'/>"
                               "</frmSkinStep></Normal>"));
    ASSERT_GE(skin, 0);
    Select(skin);

    EXPECT_EQ(a->geometry(), QRect(10, 20, 30, 40));
    EXPECT_EQ(a->Anchors(), TAnchors(akRight | akBottom));
    EXPECT_EQ(hidden->geometry(), QRect(-1, -1, 0, 0));
    EXPECT_EQ(hidden->Anchors(), TAnchors(akLeft | akTop));
    EXPECT_EQ(inner->BackColor(), 0xFFFFFFFFu) << "children of a hidden control are not told";
    EXPECT_EQ(off->geometry(), QRect(5, 5, 20, 20)) << "SkinEnabled false ignores the skin";
    TSkinSchemaInfo info;
    EXPECT_EQ(SendSkinSchema(off, info), 0);
    EXPECT_EQ(SendSkinSchema(a, info), 1);
    EXPECT_EQ(info.Name, QStringLiteral("ctlA"));
    EXPECT_EQ(info.CommonName, QStringLiteral("TQelControl")) << "the class name Qt knows";
    EXPECT_TRUE(info.HasPosition);

    // Right and bottom anchors keep the distances to the parent's edges.
    win->resize(350, 230);
    EXPECT_EQ(a->geometry(), QRect(60, 50, 30, 40));
}

// Selecting with only a tint does not move ctlA back to its skin Position, and it invalidates ctlA
// exactly once. ctlOff is not repainted at all. The last call selects the skin again without the
// tint.
TEST_F(CommonStepTest, TintOnlyChangeInvalidatesOnceAndMovesNothing) {
    const int skin = AddSkin(QStringLiteral("<Common/><Normal><frmSkinStep>"
                                            "<ctlA Position='10,20,30,40'/>"
                                            "</frmSkinStep></Normal>"));
    Select(skin);
    a->setGeometry(70, 80, 30, 40); // moved by someone after the skin placed it
    a->invalidations = 0;
    SkinManager()->SelectSkin(skin, 0, false, true, 0x00336699);
    EXPECT_EQ(a->geometry(), QRect(70, 80, 30, 40));
    EXPECT_EQ(a->invalidations, 1);
    EXPECT_EQ(off->invalidations, 0);
    SkinManager()->SelectSkin(skin, 0, false, false, 0);
}

// The expected log puts the form's own component first. Each child follows in creation order, and
// each child is followed by its components. For the panel, its component comes before its child.
TEST(PassingDown, ComponentsFirstThenChildrenInChildOrder) {
    auto win = Window("frmOrder");
    QStringList log;
    auto* first = new RecordingControl(win.get(), &log, QStringLiteral("child1"));
    new Recorder(first, &log, QStringLiteral("component-of-child1"));
    new RecordingControl(win.get(), &log, QStringLiteral("child2"));
    auto* panel = new TQelPanel(win.get());
    new Recorder(panel, &log, QStringLiteral("component-of-panel"));
    new RecordingControl(panel, &log, QStringLiteral("panel-child"));
    new Recorder(win.get(), &log, QStringLiteral("component-of-form"));
    auto* r = new TMessageRedirector(win.get());
    r->SetAttached(win.get());

    SendQelMessage(win.get(), QM_SKINCHANGED, 0, 1);
    const QStringList expected{QStringLiteral("component-of-form"),   QStringLiteral("child1"),
                               QStringLiteral("component-of-child1"), QStringLiteral("child2"),
                               QStringLiteral("component-of-panel"),  QStringLiteral("panel-child")};
    EXPECT_EQ(log, expected);
}

// Attaching the third redirector detaches the second. When the third is destroyed, the frame is
// left with no redirector at all rather than going back to the second. Deleting the frame clears
// the second redirector's Attached.
TEST(Redirector, AttachingASecondDetachesTheFirstAndDestructionDetaches) {
    auto win = Window("frmRedirect");
    auto* frame = new QWidget(win.get());
    TMessageRedirector first, second;
    first.SetAttached(frame);
    EXPECT_EQ(RedirectorOf(frame), &first);
    second.SetAttached(frame);
    EXPECT_EQ(first.Attached(), nullptr);
    EXPECT_EQ(RedirectorOf(frame), &second);
    {
        TMessageRedirector third;
        third.SetAttached(frame);
        EXPECT_EQ(second.Attached(), nullptr);
    }
    EXPECT_EQ(RedirectorOf(frame), nullptr);
    second.SetAttached(frame);
    delete frame;
    EXPECT_EQ(second.Attached(), nullptr);
}

// The point (150,120) lies inside fmSide, which covers 20..220 by 20..170, and outside its graphic
// child. With the skin background that point shows 0xFF204060 and the click goes to the frame.
// Once the redirector is transparent, the window fill shows through and the click goes to the
// parent. The point (35,40) becomes (5,10) inside the child, which is in its painted left half, so
// the child takes that click.
TEST(Redirector, PaintsTheSkinBackgroundAndTransparentPassesEmptyAreas) {
    const int skin = AddSkin(QStringLiteral("<Common><Frame BackColor='$FF204060'/></Common><Normal/>"));
    auto win = Window("frmPaint");
    win->setAutoFillBackground(true);
    QPalette pal = win->palette();
    pal.setColor(QPalette::Window, QColor(250, 250, 250));
    win->setPalette(pal);
    auto* parentPresses = new PressCounter(win.get());
    parentPresses->setGeometry(0, 0, 300, 200);
    auto* frame = new PressCounter(parentPresses);
    frame->setObjectName(QStringLiteral("fmSide"));
    frame->setGeometry(20, 20, 200, 150);
    auto* child = new HalfControl(frame);
    child->setGeometry(10, 10, 40, 40);
    TMessageRedirector r;
    r.SetAttached(frame);
    SkinManager()->Register(frame, false);
    Show(win.get());
    Select(skin);

    EXPECT_EQ(r.BackColor(), 0xFF204060u);
    EXPECT_EQ(PixelOf(win.get(), QPoint(150, 120)), 0xFF204060u);
    ClickAt(win.get(), QPoint(150, 120));
    EXPECT_EQ(frame->presses, 1);

    r.SetTransparent(true);
    EXPECT_EQ(PixelOf(win.get(), QPoint(150, 120)), 0xFFFAFAFAu) << "no background filled";
    ClickAt(win.get(), QPoint(150, 120));
    EXPECT_EQ(frame->presses, 1) << "an empty area lets the click through";
    EXPECT_EQ(parentPresses->presses, 1);
    ClickAt(win.get(), QPoint(35, 40)); // the painted half of the graphic child
    EXPECT_EQ(child->presses, 1);
    EXPECT_EQ(parentPresses->presses, 1);
    SkinManager()->Unregister(frame);
}
