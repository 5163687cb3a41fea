/*
 * Tests the window frame in two layers: pure QelFrame rules for hit testing, edge proximity, drag
 * snapping, sizing and bounds clamping are checked against tables of cases, then a TQelForm
 * attached to a real window is driven through skins. The FrameTest fixture makes a 200 x 150 form
 * at (100, 100) with one child widget and an attached frame, registers the form with the skin
 * manager and unregisters it in TearDown, so every Select reskins that form. The skin tests set
 * the frame image, margins, caption parts and position and read back the mask, geometry, cursor
 * and visibility.
 */
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <gtest/gtest.h>
#include <limits>

#include "skin/uQelForm.h"
#include "tests/controls/SkinFixture.h"

using namespace vt_test;

// Corner zones reach at least 5 pixels in, since (4, 4) is still top-left and (5, 5) client; edge
// bands are at least 3 pixels deep, as (50, 2) and (97, 40) show; x 100 and x -1 fall outside the
// 100 x 80 size and give htNowhere.
TEST(FrameRules, HitTestOrderAndCanSize) {
    const QSize s(100, 80);
    struct Case {
        QPoint p;
        int hit;
    } cases[] = {{{0, 0}, htTopLeft},       {{4, 4}, htTopLeft},     {{99, 0}, htTopRight},
                 {{99, 79}, htBottomRight}, {{0, 79}, htBottomLeft}, {{50, 2}, htTop},
                 {{50, 77}, htBottom},      {{2, 40}, htLeft},       {{97, 40}, htRight},
                 {{5, 5}, htClient},        {{50, 40}, htClient},    {{100, 40}, htNowhere},
                 {{-1, 10}, htNowhere}};
    for (const Case& c : cases) {
        EXPECT_EQ(QelFrame::HitTest(c.p, s, true), c.hit) << c.p.x() << "," << c.p.y();
        // With sizing off only inside against outside remains: every inside point is client.
        EXPECT_EQ(QelFrame::HitTest(c.p, s, false), c.hit == htNowhere ? htNowhere : htClient);
    }
}

TEST(FrameRules, EdgeProximity) {
    const QRect a(100, 100, 50, 50); // right edge 150, bottom 150
    struct Case {
        QRect b;
        // The expected values are 1 when b meets a's left edge, 2 its right, 3 above and 4 below,
        // and 0 when the gap exceeds tol or the rectangles do not overlap along the other axis; b
        // at x 40 width 55 ends at 95, 5 short of 100, so tol 10 gives 1 and tol 4 gives 0.
        int tol, expected;
    } cases[] = {
        {{40, 120, 60, 10}, 0, 1},                              // b ends at a's left edge
        {{40, 120, 55, 10}, 10, 1},                             // 5 pixels apart
        {{40, 120, 55, 10}, 4, 0},   {{150, 90, 30, 30}, 0, 2}, // b starts at a's right edge
        {{110, 60, 10, 40}, 0, 3},                              // b above
        {{110, 158, 10, 40}, 10, 4},                            // b below, 8 apart
        {{40, 10, 60, 10}, 10, 0},                              // no overlap along the other axis
    };
    for (const Case& c : cases)
        EXPECT_EQ(QelFrame::EdgeProximity(a, c.b, c.tol), c.expected) << c.b.x() << "," << c.b.y();
}

TEST(FrameRules, DragSnapsEdgesAndAlignsTops) {
    // SnapDrag takes the moving window's rectangle and the other windows' rectangles and returns
    // where the moving one should go.
    const QRect other(0, 0, 100, 100);
    // 6 pixels right of the other window and 7 pixels lower: snaps side by side with tops aligned.
    EXPECT_EQ(QelFrame::SnapDrag(QRect(106, 7, 50, 50), {other}), QRect(100, 0, 50, 50));
    // Below it, 30 pixels in: the top snaps, the lefts are too far apart to align.
    EXPECT_EQ(QelFrame::SnapDrag(QRect(30, 108, 50, 50), {other}), QRect(30, 100, 50, 50));
    // Far away: unchanged.
    EXPECT_EQ(QelFrame::SnapDrag(QRect(300, 300, 50, 50), {other}), QRect(300, 300, 50, 50));
}

TEST(FrameRules, SizingKeepsTheImageSizeAndSnaps) {
    // Dragging the left edge of a 10-wide rectangle ending at x 100 grows it to the image width
    // 40, so the left moves to 60 while the right and the height stay; dragging bottom-right grows
    // from the fixed top-left to 40 x 30.
    EXPECT_EQ(QelFrame::Sizing(wmszLeft, QRect(90, 0, 10, 50), {}, QSize(40, 30)), QRect(60, 0, 40, 50));
    EXPECT_EQ(QelFrame::Sizing(wmszBottomRight, QRect(0, 0, 10, 10), {}, QSize(40, 30)), QRect(0, 0, 40, 30));
    // A dragged right edge 4 pixels short of another window's left edge meets it.
    EXPECT_EQ(QelFrame::Sizing(wmszRight, QRect(0, 0, 96, 50), {QRect(100, 0, 50, 50)}, QSize()),
              QRect(0, 0, 100, 50));
}

namespace {

// A 20 x 20 frame image whose outer corner pixels are transparent (a rounded window).
QImage RoundFrame(bool transparentCorners) {
    QImage img = Solid(20, 20, 0xFF808080);
    // Three pixels at each corner, the corner and its two neighbours, are cleared; with false the
    // image stays fully opaque.
    if (transparentCorners)
        for (QPoint p :
             {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(19, 0), QPoint(18, 0), QPoint(19, 1),
              QPoint(0, 19), QPoint(0, 18), QPoint(1, 19), QPoint(19, 19), QPoint(18, 19), QPoint(19, 18)})
            img.setPixel(p, 0);
    return img;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = Window("frmFrame", QSize(200, 150));
        form->move(100, 100);
        child = new QWidget(form.get());
        child->setGeometry(20, 20, 50, 30);
        frame = new TQelForm(form.get());
        frame->SetAttached(form.get());
        // The form is registered so each Select in these tests applies its skin to it.
        SkinManager()->Register(form.get(), false);
    }
    // Unregistering keeps the next test's form from sharing the skin manager with this one.
    void TearDown() override { SkinManager()->Unregister(form.get()); }

    std::unique_ptr<QWidget> form;
    QWidget* child = nullptr;
    TQelForm* frame = nullptr;
};

} // namespace

TEST_F(FrameTest, RoundedCornersAtEverySizeAndNoRegionWithoutTransparency) {
    // SeperateX and SeperateY split the 20 x 20 image at its middle.
    const int round =
        AddSkin(QStringLiteral("<Common><TQelForm Image='f.png' SeperateX='10' SeperateY='10'/></Common>"
                               "<Normal/>"),
                {{QStringLiteral("f.png"), RoundFrame(true)}});
    Show(form.get());
    Select(round);
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    // Two sizes, one of them odd, expect the transparent corner pixels to stay at the window
    // corners rather than stretch with the window.
    for (QSize size : {QSize(200, 150), QSize(333, 251)}) {
        form->resize(size);
        const QRegion m = form->mask();
        const int r = size.width() - 1, b = size.height() - 1;
        // These are the cleared image pixels at each corner; the next loop checks opaque
        // neighbours such as (1, 1) and (2, 0).
        for (QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(r, 0), QPoint(r, 1), QPoint(0, b), QPoint(r, b)})
            EXPECT_FALSE(m.contains(p)) << size.width() << ": " << p.x() << "," << p.y();
        for (QPoint p : {QPoint(1, 1), QPoint(2, 0), QPoint(r - 1, b - 1), QPoint(size.width() / 2, 0)})
            EXPECT_TRUE(m.contains(p)) << size.width() << ": " << p.x() << "," << p.y();
    }
    const int square =
        AddSkin(QStringLiteral("<Common><TQelForm Image='f.png' SeperateX='10' SeperateY='10'/></Common>"
                               "<Normal/>"),
                {{QStringLiteral("f.png"), RoundFrame(false)}});
    Select(square);
    // A fully opaque frame sets no mask at all, not a full rectangle.
    EXPECT_TRUE(form->mask().isEmpty());
}

// Going from margins 10,30,10,10 to 5,25,5,5 shrinks each side by 5: the window moves 5 right and
// down and loses 10 in width and height, and children move 5 up and left, so the client area and
// the child keep their place on screen.
TEST_F(FrameTest, ExcludePaddingGrowthMovesTheWindowAndItsChildren) {
    const char* doc = "<Common><TQelForm Margins='%1'/></Common><Normal/>";
    const int wide = AddSkin(QString::fromLatin1(doc).arg(QStringLiteral("10,30,10,10")));
    const int narrow = AddSkin(QString::fromLatin1(doc).arg(QStringLiteral("5,25,5,5")));
    Select(wide);
    const QRect before = form->geometry();
    const QPoint childBefore = child->pos();
    Select(narrow);
    EXPECT_EQ(form->geometry(),
              QRect(before.x() + 5, before.y() + 5, before.width() - 10, before.height() - 10));
    EXPECT_EQ(child->pos(), childBefore - QPoint(5, 5));
    EXPECT_EQ(form->contentsMargins(), QMargins(5, 25, 5, 5));

    // A skin position wins and OnChangSkinPos may change it; children stay while the margins do.
    frame->OnChangSkinPos = [](QObject*, QRect& r) { r.setWidth(r.width() + 1); };
    // OnChangSkinPos adds one to the width, so the skin's 300 becomes 301, while the margins are
    // unchanged and the child stays put.
    const int placed =
        AddSkin(QStringLiteral("<Common><TQelForm Margins='5,25,5,5' Position='40,50,300,200'/></Common>"
                               "<Normal/>"));
    Select(placed);
    EXPECT_EQ(form->geometry(), QRect(40, 50, 301, 200));
    EXPECT_EQ(child->pos(), childBefore - QPoint(5, 5));
    // New margins with a skin position: the client layout still keeps its place inside them.
    const int placedWide =
        AddSkin(QStringLiteral("<Common><TQelForm Margins='10,30,10,10' Position='40,50,300,200'/></Common>"
                               "<Normal/>"));
    Select(placedWide);
    EXPECT_EQ(form->geometry(), QRect(40, 50, 301, 200));
    // Back at margins 10,30,10,10, the child returns to where it stood under the wide skin, 5
    // further in each direction.
    EXPECT_EQ(child->pos(), childBefore);
}

TEST_F(FrameTest, CaptionPartsFromTheSkinAndEscapeCloses) {
    const int skin = AddSkin(
        QStringLiteral("<Common><TQelForm Margins='4,30,4,4' CloseImage='close.png' Caption='$FF000000'"
                       " CaptionOffSet='2'/></Common><Normal/>"),
        {{QStringLiteral("close.png"), Solid(64, 20, 0xFFC04040)}});
    Show(form.get());
    Select(skin);
    const QRect g = form->geometry();
    // The close button is 16 wide, a quarter of the 64-pixel image, and sits the right margin of 4
    // in from the right edge at y 5.
    EXPECT_EQ(frame->CloseButton()->geometry(), QRect(g.width() - 4 - 16, 5, 16, 20));
    // At y 7 the 16-pixel icon is centred in the 30-pixel caption band: (30 - 16) / 2 = 7.
    EXPECT_EQ(frame->Icon()->geometry(), QRect(4, 7, 16, 16));
    // The caption starts after the icon plus CaptionOffSet 2, at x 22, ends before the close
    // button, and spans the full 30-pixel band.
    EXPECT_EQ(frame->Caption()->geometry(), QRect(4 + 2 + 16, 0, g.width() - 4 - 16 - 22, 30));
    EXPECT_TRUE(frame->CloseButton()->isVisible());

    QTest::keyClick(form.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(FrameTest, AbnormalHidesCaptionPartsAndTurnsSizingOff) {
    const int skin =
        AddSkin(QStringLiteral("<Common><TQelForm Abnormal='1' CloseImage='c.png'/></Common><Normal/>"),
                {{QStringLiteral("c.png"), Solid(64, 20, 0xFFC04040)}});
    Show(form.get());
    Select(skin);
    // Abnormal turns sizing off and hides the close button, caption and icon, even though a close
    // image is given.
    EXPECT_FALSE(frame->CanSize());
    EXPECT_FALSE(frame->CloseButton()->isVisible());
    EXPECT_FALSE(frame->Caption()->isVisible());
    EXPECT_FALSE(frame->Icon()->isVisible());
}

TEST_F(FrameTest, DraggingByTheClientAreaAndSizingBorders) {
    const int skin = AddSkin(QStringLiteral("<Common><TQelForm BackColor='$FFEEEEEE'/></Common><Normal/>"));
    Show(form.get());
    Select(skin);
    const QPoint start = form->pos();
    QWindow* w = form->windowHandle();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    QTest::mouseMove(w, QPoint(180, 120));
    // The window moved under the mouse: the same screen point is its press point again.
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    // A press at (150, 100) and a move 30 right and 20 down carry the window by the same amount.
    EXPECT_EQ(form->pos(), start + QPoint(30, 20));

    // x 198 is one pixel inside the right edge of the 200-wide form, in the sizing band.
    QTest::mouseMove(w, QPoint(198, 75)); // right border
    EXPECT_EQ(form->cursor().shape(), Qt::SizeHorCursor);
    frame->SetCanSize(false);
    // Moving away and back makes the cursor be worked out again after SetCanSize(false).
    QTest::mouseMove(w, QPoint(100, 75));
    QTest::mouseMove(w, QPoint(198, 75));
    EXPECT_NE(form->cursor().shape(), Qt::SizeHorCursor);

    // A vetoed drag step leaves the window where it is.
    frame->OnDraging = [](QObject*, bool& canDrag, int, int) { canDrag = false; };
    const QPoint before = form->pos();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    QTest::mouseMove(w, QPoint(170, 110));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(170, 110));
    EXPECT_EQ(form->pos(), before);
}

TEST(FrameRules, SaneBoundsKeepTheWindowUsableAndOnTheScreen) {
    const QRect screen(0, 0, 800, 600);
    const QSize least(100, 80);
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    struct Case {
        TSkinRect position;
        // The four values of each position map to the rectangle's x, y, width and height, as the
        // first case shows.
        QRect available, expected;
    } cases[] = {
        {{10, 20, 300, 200}, screen, {10, 20, 300, 200}},
        {{kMax, kMax, 30000, 30000}, screen, {0, 0, 800, 600}},
        {{kMin, kMin, kMin, kMin}, screen, {0, 0, 100, 80}},
        {{-5000, 10, 300, 200}, screen, {0, 10, 300, 200}},
        {{700, 500, 300, 200}, screen, {500, 400, 300, 200}},
        {{10, 10, -5, 3}, screen, {10, 10, 100, 80}},
        {{0, 0, 300, 200}, {100, 50, 800, 600}, {100, 50, 300, 200}},
        {{0, 0, 300, 200}, {0, 0, 50, 40}, {0, 0, 100, 80}}, // the minimum wins on a tiny screen
    };
    // Oversize is cut to the screen, a window hanging past 800 x 600 is pulled back to 500, 400,
    // negative sizes fall back to the 100 x 80 least size, and an available area offset to (100,
    // 50) moves the origin with it.
    for (const Case& c : cases)
        EXPECT_EQ(QelFrame::SaneBounds(c.position, least, c.available), c.expected)
            << c.position.Left << "," << c.position.Top << "," << c.position.Right << ","
            << c.position.Bottom;
    // A negative margin becomes 0 and the huge one is capped at 150, a quarter of the shorter side
    // of the 800 x 600 screen.
    EXPECT_EQ(QelFrame::SaneMargins({-4, 30, 100000, 5}, screen), QMargins(0, 30, 150, 5));
}

TEST_F(FrameTest, SkinPositionsThatDoNotParseOrDoNotFitAreTamed) {
    const QRect area = form->screen()->availableGeometry();
    const QRect designed = form->geometry();
    // Positions that fail to parse, with too few, too many, empty or non-numeric fields, leave the
    // designed geometry.
    for (const char* text : {"1,2,3,", "abc", "", " , , , ", "10,20,30,40,50", "1,,3,4"}) {
        SCOPED_TRACE(text);
        Select(AddSkin(QStringLiteral("<Common><TQelForm Position='%1'/></Common><Normal/>").arg(text)));
        EXPECT_EQ(form->geometry(), designed) << "ignored";
    }
    // Positions that parse but do not fit are clamped into the available area and kept at least
    // margins plus kMinClient in each dimension.
    for (const char* text : {"0,0,30000,30000", "2147483647,2147483647,2147483647,2147483647",
                             "-99999,5,-1,-1", "100,100,3,4"}) {
        SCOPED_TRACE(text);
        Select(
            AddSkin(QStringLiteral("<Common><TQelForm Position='%1' Margins='4,30,4,4'/></Common><Normal/>")
                        .arg(text)));
        const QRect g = form->geometry();
        EXPECT_TRUE(area.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
        EXPECT_GE(g.width(), 4 + 4 + TQelForm::kMinClient);
        EXPECT_GE(g.height(), 30 + 4 + TQelForm::kMinClient);
    }
    // The negative left margin becomes 0 and the huge top is capped at a quarter of the shorter
    // side of the available area.
    Select(AddSkin(QStringLiteral("<Common><TQelForm Margins='-10,99999,4,4'/></Common><Normal/>")));
    EXPECT_EQ(form->contentsMargins().left(), 0);
    EXPECT_LE(form->contentsMargins().top(), std::min(area.width(), area.height()) / 4);
}

TEST_F(FrameTest, WithoutASkinIconTheProgramsOwnIconShows) {
    const QString folder = QStringLiteral(VT_PROGRAM_DIR);
    const QImage small(QDir(folder).filePath(kProgramIconSmallName));
    ASSERT_EQ(small.size(), QSize(16, 16)) << "drawn by the skin builder into the program folder";
    EXPECT_EQ(QImage(QDir(folder).filePath(kProgramIconName)).size(), QSize(48, 48));
    const QIcon before = QApplication::windowIcon();
    // The skin gives no icon, so the frame is expected to show the application icon set here from
    // the program folder.
    QApplication::setWindowIcon(LoadProgramIcon(folder));
    Select(AddSkin(QStringLiteral("<Common><TQelForm Margins='4,30,4,4'/></Common><Normal/>")));
    Show(form.get());
    const QImage shown = frame->Icon()->grab().toImage();
    // The old icon is restored before the ASSERT below can end the test early.
    QApplication::setWindowIcon(before);
    ASSERT_EQ(shown.size(), QSize(16, 16));
    EXPECT_EQ(shown.pixel(8, 2), small.pixel(8, 2)) << "the tile";
    EXPECT_EQ(shown.pixel(4, 11), small.pixel(4, 11)) << "the note on it";
}
