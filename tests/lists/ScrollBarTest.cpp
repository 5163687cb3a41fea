/*
 * Tests TQelScrollBar under the list skin, whose track, arrow and thumb frames each have their own
 * colour. The fixture places a 12x112 vertical bar, registers the window and selects the skin. The
 * tests cover thickness, part spans, the clamping in SetParams, arrow and track repeat driven by
 * calling RepeatTick directly, thumb dragging, and which frame is painted.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "controls/uQelScrollBar.h"
#include "tests/lists/ListFixture.h"

using namespace vt_test;

namespace {

class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        win = Window("frmBars", QSize(200, 200));
        bar = new TQelScrollBar(win.get());
        bar->setObjectName(QStringLiteral("sbList"));
        bar->setGeometry(10, 10, 12, 112);
        Register(win.get());
        Select(ListSkin());
        Show(win.get());
    }
    std::unique_ptr<QWidget> win;
    TQelScrollBar* bar = nullptr;
};

} // namespace

TEST_F(ScrollBarTest, ThicknessComesFromTheTrackImageAndStaysWhateverIsAsked) {
    // The 12 matches the 12-pixel frame width of the track and thumb images. A requested width of
    // 40 is forced back to 12.
    EXPECT_EQ(bar->ScrollBarSize(), 12);
    bar->setGeometry(10, 10, 40, 112);
    EXPECT_EQ(bar->width(), 12);
    EXPECT_EQ(bar->height(), 112);
}

// Worked by hand: arrows 12 (half the arrow image's height), track 112 - 24 = 88.
TEST_F(ScrollBarTest, GeometryOfArrowsThumbAndTrack) {
    using S = TQelScrollBar::TPartSpan;
    struct Row {
        int page, pos;
        S thumb, before, after;
    };
    const Row rows[] = {
        {10, 0, {12, 9}, {12, 0}, {21, 79}},   // T = round(8.8) = 9
        {10, 45, {52, 9}, {12, 40}, {61, 39}}, // O = round(45 * 79 / 90) = round(39.5) = 40
        {10, 90, {91, 9}, {12, 79}, {100, 0}},
        {1, 0, {12, 8}, {12, 0}, {20, 80}}, // 0.88 -> the 8-pixel minimum
        {50, 25, {34, 44}, {12, 22}, {78, 22}},
    };
    // Thumb length is round(88 × page / 100), with a minimum of 8. Its offset in the track is
    // round(pos × travel / (100 − page)), where travel is 88 minus the thumb length. For page 50
    // and pos 25: length 44, travel 44, offset round(25 × 44 / 50) = 22, so the thumb starts at 12
    // + 22 = 34.
    for (const Row& r : rows) {
        bar->SetParams(0, 100, r.page, r.pos, false);
        EXPECT_EQ(bar->PartSpan(TQelScrollBar::spFirstArrow), (S{0, 12}));
        EXPECT_EQ(bar->PartSpan(TQelScrollBar::spSecondArrow), (S{100, 12}));
        EXPECT_EQ(bar->PartSpan(TQelScrollBar::spThumb), r.thumb) << r.page << " " << r.pos;
        EXPECT_EQ(bar->PartSpan(TQelScrollBar::spTrackBefore), r.before) << r.page << " " << r.pos;
        EXPECT_EQ(bar->PartSpan(TQelScrollBar::spTrackAfter), r.after) << r.page << " " << r.pos;
    }
    // Shorter than twice the thickness: two half-length arrows, no thumb.
    bar->setGeometry(10, 10, 12, 20);
    // Each arrow gets half of the 20 pixels.
    EXPECT_EQ(bar->PartSpan(TQelScrollBar::spFirstArrow), (S{0, 10}));
    EXPECT_EQ(bar->PartSpan(TQelScrollBar::spSecondArrow), (S{10, 10}));
    EXPECT_EQ(bar->PartSpan(TQelScrollBar::spThumb).Length, 0);
}

TEST_F(ScrollBarTest, SetParamsRules) {
    struct Row {
        int min, max, page, pos;
        int wantMin, wantMax, wantPage, wantPos;
        bool enabled;
    };
    const Row rows[] = {
        {0, 100, 150, 0, 0, 100, 100, 0, false}, {5, 5, 1, 0, 5, 6, 1, 5, false},
        {0, 100, 10, 200, 0, 100, 10, 90, true}, {0, 100, 10, -5, 0, 100, 10, 0, true},
        {10, 0, 0, 3, 10, 11, 0, 10, true},
    };
    // Row by row: a page of 150 is clamped to the range 100, which disables the bar. min equal to
    // max, or greater, sets max to min + 1. pos is clamped to 0..(max − page), so 200 becomes 90.
    // Each row fires OnChange once, and a repeated call with the same values fires nothing.
    for (const Row& r : rows) {
        int changes = 0;
        bar->OnChange = [&](QObject*) { ++changes; };
        bar->SetParams(r.min, r.max, r.page, r.pos, true);
        EXPECT_EQ(bar->Min(), r.wantMin);
        EXPECT_EQ(bar->Max(), r.wantMax);
        EXPECT_EQ(bar->Page(), r.wantPage);
        EXPECT_EQ(bar->Pos(), r.wantPos);
        EXPECT_EQ(bar->isEnabled(), r.enabled);
        EXPECT_EQ(bar->isVisible(), r.enabled) << "AutoVisible follows Enabled";
        EXPECT_EQ(changes, 1);
        bar->SetParams(r.min, r.max, r.page, r.pos, true);
        EXPECT_EQ(changes, 1) << "the same values change nothing";
    }
    bar->SetAutoVisible(false);
    // With AutoVisible off, a disabled bar still shows.
    bar->SetParams(0, 100, 150, 0, false);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->isEnabled());
}

TEST_F(ScrollBarTest, ArrowRepeatsAfter400ThenEvery60Milliseconds) {
    bar->SetParams(0, 100, 10, 0, false);
    QList<int> seen;
    bar->OnChange = [&](QObject*) { seen << bar->Pos(); };
    // y 106 is on the second arrow (100..112). The press steps at once to 1 and starts the timer
    // at kFirstDelay. The first tick switches it to kRepeatInterval, and release drops the timer.
    const QPoint down = bar->mapTo(win.get(), QPoint(6, 106));
    QTest::mousePress(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, down);
    EXPECT_EQ(seen, (QList<int>{1}));
    ASSERT_TRUE(bar->RepeatTimer());
    EXPECT_EQ(bar->RepeatTimer()->interval(), TQelScrollBar::kFirstDelay);
    EXPECT_TRUE(bar->RepeatTimer()->isActive());
    bar->RepeatTick();
    EXPECT_EQ(bar->RepeatTimer()->interval(), TQelScrollBar::kRepeatInterval);
    bar->RepeatTick();
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, down);
    EXPECT_EQ(bar->RepeatTimer(), nullptr);

    // A track press pages (from 3) until the thumb reaches the cursor, then the ticks stop stepping.
    seen.clear();
    const QPoint track = bar->mapTo(win.get(), QPoint(6, 40));
    // From pos 3 the thumb spans 15..24, so y 40 is after it. The press pages to 13 and one tick
    // pages to 23, which puts the thumb at 32..41 around the cursor. The remaining ticks do not
    // step.
    QTest::mousePress(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, track);
    for (int i = 0; i < 5; ++i)
        bar->RepeatTick();
    QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, track);
    EXPECT_EQ(seen, (QList<int>{13, 23}));
}

TEST_F(ScrollBarTest, DraggingTheThumbFollowsTheMouseAndComesBack) {
    bar->SetParams(0, 100, 10, 0, false);
    QList<int> seen;
    bar->OnChange = [&](QObject*) { seen << bar->Pos(); };
    const QPoint thumb = bar->mapTo(win.get(), QPoint(6, 16));
    QTest::mousePress(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, thumb);
    // 79 pixels of travel for 90 positions: 20 pixels -> round(22.78) = 23.
    QTest::mouseMove(win->windowHandle(), thumb + QPoint(0, 20));
    EXPECT_TRUE(bar->ThumbDragged());
    EXPECT_EQ(bar->Pos(), 23);
    bar->SetParams(0, 100, 10, 70, false); // ignored while dragging
    EXPECT_EQ(bar->Pos(), 23);
    QTest::mouseMove(win->windowHandle(), thumb);
    QTest::mouseRelease(win->windowHandle(), Qt::LeftButton, Qt::NoModifier, thumb);
    EXPECT_EQ(seen, (QList<int>{23, 0}));
    EXPECT_EQ(bar->Pos(), 0);
}

TEST_F(ScrollBarTest, PaintsStateFramesAndHorizontalBarsTurned) {
    bar->SetParams(0, 100, 10, 45, false);
    const QImage shot = bar->grab().toImage();
    // With pos 45 the thumb spans 52..61. y 30 and y 90 fall on the track before and after it, and
    // y 4 on the first arrow; all four use the normal frame.
    EXPECT_EQ(shot.pixel(6, 56), kThumb[0]);
    EXPECT_EQ(shot.pixel(6, 30), kTrack[0]);
    EXPECT_EQ(shot.pixel(6, 90), kTrack[0]);
    EXPECT_EQ(shot.pixel(6, 4), kArrow[0]);

    auto* h = new TQelScrollBar(win.get());
    h->setObjectName(QStringLiteral("sbHorz"));
    h->SetKind(sbHorizontal);
    h->setGeometry(30, 150, 112, 40);
    Select(ListSkin());
    // A horizontal bar has its height forced to 12 and lays out the same spans along x.
    EXPECT_EQ(h->height(), 12);
    h->SetParams(0, 100, 10, 45, false);
    EXPECT_EQ(h->PartSpan(TQelScrollBar::spThumb), (TQelScrollBar::TPartSpan{52, 9}));
    const QImage hs = h->grab().toImage();
    EXPECT_EQ(hs.pixel(56, 6), kThumb[0]);
    EXPECT_EQ(hs.pixel(30, 6), kTrack[0]);
    EXPECT_EQ(hs.pixel(4, 6), kArrow[0]);

    bar->SetAutoVisible(false);
    bar->SetParams(0, 100, 150, 0, false);
    // A page larger than the range disables the bar, so the track is painted with the disabled
    // frame, even where the thumb would have been.
    EXPECT_EQ(bar->grab().toImage().pixel(6, 56), kTrack[3]);
}
