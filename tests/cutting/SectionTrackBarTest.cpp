// The section track bar: mapping, layout, setters and their refusals, hit testing on thumb
// pixels, painting cells, and the mouse: drags, the swap rule and clicks on the track.
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "controls/uQelSectionTrackBar.h"
#include "tests/cutting/CuttingTestSupport.h"

using namespace cuttest;

namespace {

// The back and selected images each hold two halves: the left half is used while the bar is
// enabled and the right half while it is disabled (PaintsEnabledOrDisabledHalvesAndThumbCells
// checks both).
constexpr QRgb kBackOn = 0xFF101010, kBackOff = 0xFF202020;
constexpr QRgb kSelOn = 0xFF303030, kSelOff = 0xFF404040;
// Each cell's colour is its base plus its index, so a painted pixel tells which of the four cells
// was used: 0 normal, 1 hot, 2 pressed, 3 disabled, as the painting test shows.
QRgb BottomCell(int cell) {
    return 0xFFA00000 + static_cast<QRgb>(cell);
}
QRgb TopCell(int cell) {
    return 0xFF00A000 + static_cast<QRgb>(cell);
}

// Thumb cells 10 x 44 (images 40 wide, so ThumbInset is 5): the play thumb is painted in rows
// 0..15 only, the section thumbs in rows 28..43 only, like a pointer above and below the track.
QImage BottomThumb() {
    // The bottom image supplies the start and end thumbs; pixels above row 28 are 0, fully
    // transparent, so they neither paint nor hit.
    return Cells(4, 1, 10, 44, [](int c, int, int, int y) { return y >= 28 ? BottomCell(c) : 0u; });
}
QImage TopThumb() {
    // The top image supplies the play thumb, opaque only in rows 0..15.
    return Cells(4, 1, 10, 44, [](int c, int, int, int y) { return y <= 15 ? TopCell(c) : 0u; });
}
QImage Halves(QRgb on, QRgb off) {
    // A 24 x 6 image: the left 12 columns are `on` and the right 12 are `off`.
    return Cells(2, 1, 12, 6, [=](int c, int, int, int) { return c == 0 ? on : off; });
}

class TrackBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        vt_test::GuiApp();
        parent = std::make_unique<QWidget>();
        parent->resize(600, 100);
        bar = new TQelSectionTrackBar(parent.get());
        bar->setGeometry(0, 0, 475, 44);
        bar->SetImages(Halves(kBackOn, kBackOff), Halves(kSelOn, kSelOff), BottomThumb(), TopThumb());
        // Max is raised before the start and end are set, because setters refuse values outside
        // the range and the default range cannot be assumed to hold 850.
        bar->SetMax(1000);
        bar->SetStartPos(150);
        bar->SetEndPos(850);
        bar->SetPos(300);
        parent->show();
        // The log is wired only after setup, so the setup's own events do not appear in it.
        Record();
    }

    // Every event of the bar, with the values it saw.
    void Record() {
        const auto note = [this](const char* name) {
            return [this, name](QObject* sender) {
                EXPECT_EQ(sender, bar);
                // Each entry captures start, end and play position at the moment the event fires,
                // so tests can see the order in which values were assigned.
                log.push_back(std::string(name) + " " + std::to_string(bar->StartPos()) + "-" +
                              std::to_string(bar->EndPos()) + " @" + std::to_string(bar->Pos()));
            };
        };
        bar->OnPosChanged = note("PosChanged");
        bar->OnStartChanged = note("StartChanged");
        bar->OnEndChanged = note("EndChanged");
        bar->OnPosChanging = note("PosChanging");
        bar->OnStartChanging = note("StartChanging");
        bar->OnEndChanging = note("EndChanging");
    }
    void RecordSwaps() {
        bar->OnSwapEvent = [this](QObject* sender, TSwapType t) {
            EXPECT_EQ(sender, bar);
            log.push_back(std::string(t == stStartToEnd ? "Swap StartToEnd " : "Swap EndToStart ") +
                          std::to_string(bar->StartPos()) + "-" + std::to_string(bar->EndPos()));
        };
    }
    // A point on a section thumb's painted pixels, and on the play thumb's.
    QPoint OnSection(int value) const { return QPoint(bar->ValueToPixel(value), 35); }
    QPoint OnPlay(int value) const { return QPoint(bar->ValueToPixel(value), 5); }
    QRgb PixelAt(const QPoint& p) { return Painted(*bar).pixel(p); }
    // The value a drag to the value's pixel gives (pixels are coarser than values).
    int Dropped(int value) const { return bar->PixelToValue(bar->ValueToPixel(value)); }
    static std::string S(int v) { return std::to_string(v); }
    // x of a thumb's centre.
    static int Centre(const QRect& thumb) { return thumb.left() + 5; }

    std::unique_ptr<QWidget> parent;
    TQelSectionTrackBar* bar = nullptr;
    std::vector<std::string> log;
};

TEST_F(TrackBarTest, ThumbInsetIsAnEighthOfTheWiderThumbImage) {
    // Both thumb images are 40 wide, and 40 / 8 = 5. With a 64-wide top image the inset becomes 64
    // / 8 = 8: the wider image decides.
    EXPECT_EQ(bar->ThumbInset(), 5);
    bar->SetImages(bar->BackImage(), bar->SelectedImage(), BottomThumb(),
                   Cells(4, 1, 16, 44, [](int, int, int, int) { return 0xFF000000u; }));
    EXPECT_EQ(bar->ThumbInset(), 8);
}

// Width 475, margins 8 and 8, inset 5: the track runs from x 13 over 449 pixels.
TEST_F(TrackBarTest, ValueAndPixelMapOverTheTrackWithHalvesToEven) {
    struct Case {
        int value, pixel;
    };
    // Pixel = 13 + round(value x 449 / 1000), rounding halves to even: 500 gives 224.5, which
    // rounds to 224, so pixel 237. 999 gives 448.55, which rounds to 449, so pixel 462. Values
    // outside 0..1000 are clamped to the track's ends.
    for (const Case c : {Case{500, 237}, Case{0, 13}, Case{1000, 462}, Case{-20, 13}, Case{5000, 462},
                         Case{150, 80}, Case{1, 13}, Case{999, 462}})
        EXPECT_EQ(bar->ValueToPixel(c.value), c.pixel) << c.value;
    // Value = round((pixel - 13) x 1000 / 449), with pixels outside 13..462 clamped: pixel 237
    // gives 498.9, which rounds to 499, and pixel 14 gives 2.2, which rounds to 2.
    for (const Case c : {Case{0, 13}, Case{1000, 462}, Case{0, 0}, Case{1000, 474}, Case{0, 12},
                         Case{1000, 463}, Case{499, 237}, Case{2, 14}})
        EXPECT_EQ(bar->PixelToValue(c.pixel), c.value) << c.pixel;

    // A 400-pixel track with Max 800: value 1 lies at 0.5 px (rounds to 0), value 3 at 1.5 (to 2);
    // with Max 1000, x 14 is value 2.5 (to 2) and x 16 is 7.5 (to 8).
    bar->resize(426, 44);
    bar->SetMax(800);
    EXPECT_EQ(bar->ValueToPixel(1), 13);
    EXPECT_EQ(bar->ValueToPixel(3), 15);
    bar->SetMax(1000);
    EXPECT_EQ(bar->PixelToValue(14), 2);
    EXPECT_EQ(bar->PixelToValue(16), 8);
}

TEST_F(TrackBarTest, LayoutPlacesTrackSectionAndThumbs) {
    // The track is the 6-pixel-high back image centred in the 44-pixel height: (44 - 6) / 2 = 19.
    EXPECT_EQ(bar->TrackRect(), QRect(13, 19, 449, 6));
    const int s = bar->ValueToPixel(150), e = bar->ValueToPixel(850);
    // The section includes both end pixels, hence the + 1.
    EXPECT_EQ(bar->SelectedRect(), QRect(s, 19, e - s + 1, 6));
    // Each thumb is one 10 x 44 cell of its image, centred on its value's pixel.
    EXPECT_EQ(bar->StartThumbRect(), QRect(s - 5, 0, 10, 44));
    EXPECT_EQ(bar->EndThumbRect(), QRect(e - 5, 0, 10, 44));
    EXPECT_EQ(bar->PlayThumbRect(), QRect(bar->ValueToPixel(300) - 5, 0, 10, 44));

    // Margins lay everything out again.
    bar->SetLeftMargin(20);
    // A left margin of 20 plus the inset of 5 starts the track at 25; 475 - 20 - 8 - 10 = 437
    // pixels remain.
    EXPECT_EQ(bar->TrackRect(), QRect(25, 19, 437, 6));
    EXPECT_EQ(bar->StartThumbRect().left(), bar->ValueToPixel(150) - 5);

    // Without the back image there is no track and no section; thumbs need only their own image.
    bar->SetImages(QImage(), bar->SelectedImage(), bar->ThumbnailBottomImage(), QImage());
    EXPECT_TRUE(bar->TrackRect().isEmpty());
    EXPECT_TRUE(bar->SelectedRect().isEmpty());
    EXPECT_TRUE(bar->PlayThumbRect().isEmpty());
    EXPECT_FALSE(bar->StartThumbRect().isEmpty());
}

TEST_F(TrackBarTest, SettersRefuseEqualAndOutOfRangeValues) {
    bar->SetPos(300);
    bar->SetPos(-1);
    bar->SetPos(1001);
    bar->SetStartPos(150);
    bar->SetStartPos(-1);
    bar->SetStartPos(1001);
    bar->SetEndPos(850);
    bar->SetMin(1000); // above Max - 1
    bar->SetMax(0);    // below Min + 1
    // Setting a value it already holds, or one outside the range, changes nothing and fires no
    // event.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(bar->Pos(), 300);
    EXPECT_EQ(bar->StartPos(), 150);
    EXPECT_EQ(bar->Min(), 0);
    EXPECT_EQ(bar->Max(), 1000);

    bar->SetMin(999);
    bar->SetMax(1);
    // 999 is exactly Max - 1 and is accepted; after that, Max 1 is below Min + 1 = 1000 and is
    // refused.
    EXPECT_EQ(bar->Min(), 999);
    EXPECT_EQ(bar->Max(), 1000);
}

TEST_F(TrackBarTest, SettersOutsideADragFireChangedEvents) {
    bar->SetPos(10);
    bar->SetStartPos(20);
    bar->SetEndPos(30);
    // Each setter fires its own Changed event after storing its value, which is why every entry
    // already shows the new value.
    EXPECT_EQ(log, (std::vector<std::string>{"PosChanged 150-850 @10", "StartChanged 20-850 @10",
                                             "EndChanged 20-30 @10"}));
}

TEST_F(TrackBarTest, NoEventSettersMoveThumbsSilently) {
    bar->SetPosNoEvent(400);
    bar->SetStartPosNoEvent(100);
    bar->SetEndPosNoEvent(900);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(bar->Pos(), 400);
    EXPECT_EQ(bar->StartPos(), 100);
    EXPECT_EQ(bar->EndPos(), 900);
    // The NoEvent setters also update the thumb and section rectangles, not just the stored
    // values.
    EXPECT_EQ(bar->PlayThumbRect().left(), bar->ValueToPixel(400) - 5);
    EXPECT_EQ(bar->SelectedRect().left(), bar->ValueToPixel(100));
    EXPECT_EQ(bar->SelectedRect().right(), bar->ValueToPixel(900));

    // Out of range is refused, also for the end (unlike its property).
    bar->SetEndPosNoEvent(1200);
    bar->SetStartPosNoEvent(-3);
    bar->SetPosNoEvent(1001);
    EXPECT_EQ(bar->EndPos(), 900);
    EXPECT_EQ(bar->StartPos(), 100);
    EXPECT_EQ(bar->Pos(), 400);
}

TEST_F(TrackBarTest, PlayerCannotMoveThePlayThumbUnderTheUsersMouse) {
    Press(bar, OnPlay(300));
    ASSERT_EQ(bar->DragPart(), TQelSectionTrackBar::kPlayThumb);
    // While the mouse holds the play thumb (DragPart is kPlayThumb), a silent position update is
    // ignored; after release the same call applies.
    bar->SetPosNoEvent(700);
    EXPECT_EQ(bar->Pos(), 300);
    Release(bar, OnPlay(300));
    bar->SetPosNoEvent(700);
    EXPECT_EQ(bar->Pos(), 700);
}

TEST_F(TrackBarTest, MaxBelowEndMovesTheEndThereWithItsEvent) {
    bar->SetMax(600);
    // The end of 850 no longer fits under Max 600, so it is pulled down to 600 and fires
    // EndChanged.
    EXPECT_EQ(bar->EndPos(), 600);
    EXPECT_EQ(log, (std::vector<std::string>{"EndChanged 150-600 @300"}));

    // Below the start too: both follow, start first; the play position is not clamped.
    log.clear();
    bar->SetMax(100);
    EXPECT_EQ(log, (std::vector<std::string>{"StartChanged 100-600 @300", "EndChanged 100-100 @300"}));
    EXPECT_EQ(bar->Pos(), 300);

    log.clear();
    // Min 50 lies below the start of 100 and the play position of 300, so nothing moves and
    // nothing fires.
    bar->SetMin(50);
    EXPECT_TRUE(log.empty());
}

TEST_F(TrackBarTest, EndAboveMaxIsKeptAndDrawnAtTheRightEnd) {
    bar->SetEndPos(1500);
    EXPECT_EQ(bar->EndPos(), 1500);
    EXPECT_EQ(log, (std::vector<std::string>{"EndChanged 150-1500 @300"}));
    // SetEndPos keeps 1500, above Max, and the thumb is drawn at the track's right end: 475 - 8 -
    // 5 = 462.
    EXPECT_EQ(bar->EndThumbRect().left() + 5, 475 - 8 - 5);
    EXPECT_EQ(PixelAt(QPoint(462, 35)), BottomCell(0));
}

TEST_F(TrackBarTest, HitTestUsesThumbPixelsThenTheTrack) {
    bar->SetPos(150); // the play thumb over the start thumb
    const int x = bar->ValueToPixel(150);
    // With the play thumb over the start thumb, the play thumb's opaque rows win at y 5; at y 35
    // only the start thumb is opaque.
    EXPECT_EQ(bar->HitTest(x, 5), TQelSectionTrackBar::kPlayThumb);
    EXPECT_EQ(bar->HitTest(x, 35), TQelSectionTrackBar::kStartThumb);
    // y 20 is inside the track's rows 19..24 and transparent in both thumb images; y 26 is below
    // the track and transparent, so nothing is hit.
    EXPECT_EQ(bar->HitTest(x, 20), TQelSectionTrackBar::kTrack); // transparent in both thumbs
    EXPECT_EQ(bar->HitTest(x, 26), TQelSectionTrackBar::kNone);
    EXPECT_EQ(bar->HitTest(bar->ValueToPixel(850), 35), TQelSectionTrackBar::kEndThumb);
    EXPECT_EQ(bar->HitTest(5, 20), TQelSectionTrackBar::kNone); // in the margin

    bar->SetStartPosVisibled(false);
    // A hidden start thumb neither hits nor paints; the pixel stays transparent.
    EXPECT_EQ(bar->HitTest(x, 35), TQelSectionTrackBar::kNone);
    EXPECT_EQ(PixelAt(QPoint(x, 35)), 0u);
    bar->SetEndPosVisibled(false);
    EXPECT_EQ(bar->HitTest(bar->ValueToPixel(850), 35), TQelSectionTrackBar::kNone);
}

// Magenta is transparent in pictures without an alpha channel, for hitting as for drawing.
TEST_F(TrackBarTest, HitTestKeysMagentaInOpaquePictures) {
    QImage rgb = Cells(4, 1, 10, 44, [](int, int, int, int y) {
                     // The result is converted to RGB32, which has no alpha, so rows 0..27 are
                     // opaque magenta and rows 28..43 opaque blue; the hit at y 26 misses because
                     // magenta counts as transparent and y 26 is below the track.
                     return y >= 28 ? 0xFF0000FFu : 0xFFFF00FFu;
                 }).convertToFormat(QImage::Format_RGB32);
    bar->SetImages(bar->BackImage(), bar->SelectedImage(), rgb, bar->ThumbnailTopImage());
    const int x = bar->ValueToPixel(150);
    EXPECT_EQ(bar->HitTest(x, 35), TQelSectionTrackBar::kStartThumb);
    EXPECT_EQ(bar->HitTest(x, 26), TQelSectionTrackBar::kNone);
}

TEST_F(TrackBarTest, PaintsEnabledOrDisabledHalvesAndThumbCells) {
    // x 15 is on the track before the section, which starts at pixel 80; the pixel for 500 is
    // inside the section.
    const int s = bar->ValueToPixel(150), mid = bar->ValueToPixel(500), left = 15;
    QImage img = Painted(*bar);
    EXPECT_EQ(img.pixel(left, 21), kBackOn);
    EXPECT_EQ(img.pixel(mid, 21), kSelOn);
    EXPECT_EQ(img.pixel(s, 35), BottomCell(0));
    EXPECT_EQ(img.pixel(bar->ValueToPixel(300), 5), TopCell(0));

    Hover(bar, OnSection(150));
    EXPECT_EQ(bar->HotPart(), TQelSectionTrackBar::kStartThumb);
    EXPECT_EQ(PixelAt(QPoint(s, 35)), BottomCell(1));
    Press(bar, OnSection(150));
    EXPECT_EQ(PixelAt(QPoint(s, 35)), BottomCell(2));
    Release(bar, OnSection(150));
    // (15, 40) hits no part, so the start thumb goes back to cell 0.
    Hover(bar, QPoint(left, 40));
    EXPECT_EQ(PixelAt(QPoint(s, 35)), BottomCell(0));

    bar->setEnabled(false);
    img = Painted(*bar);
    EXPECT_EQ(img.pixel(left, 21), kBackOff);
    EXPECT_EQ(img.pixel(mid, 21), kSelOff);
    EXPECT_EQ(img.pixel(s, 35), BottomCell(3));
    EXPECT_EQ(img.pixel(bar->ValueToPixel(300), 5), TopCell(3));
}

TEST_F(TrackBarTest, PlayThumbIsDrawnOverTheSectionThumbs) {
    bar->SetImages(bar->BackImage(), bar->SelectedImage(), BottomThumb(),
                   Cells(4, 1, 10, 44, [](int c, int, int, int) { return TopCell(c); }));
    bar->SetPos(150);
    // With a fully opaque top image, the play thumb covers the start thumb at y 35, so it is
    // painted after the section thumbs.
    EXPECT_EQ(PixelAt(QPoint(bar->ValueToPixel(150), 35)), TopCell(0));
}

TEST_F(TrackBarTest, DraggedThumbFollowsTheMouseExactly) {
    Press(bar, OnSection(150));
    // For every track pixel, 13 to 462, the value chosen during the drag maps back to exactly that
    // pixel, so the thumb never lags or jumps by a pixel.
    for (int x = 13; x <= 462; ++x) {
        Drag(bar, QPoint(x, 35));
        ASSERT_EQ(Centre(bar->StartThumbRect()), x) << x;
    }
    // Beyond the ends the thumb stays at the end.
    Drag(bar, QPoint(-40, 35));
    EXPECT_EQ(bar->StartPos(), 0);
    Drag(bar, QPoint(900, 35));
    EXPECT_EQ(bar->StartPos(), 1000);
    Release(bar, QPoint(900, 35));
}

TEST_F(TrackBarTest, DragFiresChangingThenOneChangedOnRelease) {
    Press(bar, OnSection(850));
    Drag(bar, QPoint(bar->ValueToPixel(700), 35));
    Drag(bar, QPoint(bar->ValueToPixel(600), 35));
    Release(bar, QPoint(bar->ValueToPixel(600), 35));
    const int v7 = bar->PixelToValue(bar->ValueToPixel(700)), v6 = bar->EndPos();
    // Every move fires a Changing event, and the release fires a single Changed with the final
    // value.
    EXPECT_EQ(log, (std::vector<std::string>{"EndChanging 150-" + std::to_string(v7) + " @300",
                                             "EndChanging 150-" + std::to_string(v6) + " @300",
                                             "EndChanged 150-" + std::to_string(v6) + " @300"}));
    EXPECT_EQ(bar->DragPart(), TQelSectionTrackBar::kNone);
}

TEST_F(TrackBarTest, DragBackToTheStartingValueFiresNoChanged) {
    // The start is moved to a value that survives the pixel round trip (149, not 150), so dragging
    // back to its pixel restores the exact value it had at the press; only then is the Changed
    // event skipped.
    const int start = Dropped(150);
    bar->SetStartPosNoEvent(start);
    Press(bar, OnSection(start));
    Drag(bar, QPoint(bar->ValueToPixel(400), 35));
    Drag(bar, OnSection(start));
    Release(bar, OnSection(start));
    EXPECT_EQ(log, (std::vector<std::string>{"StartChanging " + S(Dropped(400)) + "-850 @300",
                                             "StartChanging " + S(start) + "-850 @300"}));

    log.clear();
    Press(bar, OnPlay(300));
    Drag(bar, OnPlay(500));
    Release(bar, OnPlay(500));
    const std::string now = S(start) + "-850 @" + S(Dropped(500));
    // The play thumb did end somewhere new, so its Changing is followed by a Changed.
    EXPECT_EQ(log, (std::vector<std::string>{"PosChanging " + now, "PosChanged " + now}));
}

TEST_F(TrackBarTest, StartDraggedPastEndWithSwapHandlerSwapsQuietly) {
    RecordSwaps();
    Press(bar, OnSection(150));
    Drag(bar, QPoint(bar->ValueToPixel(900), 35));
    Release(bar, QPoint(bar->ValueToPixel(900), 35));
    const int dropped = bar->PixelToValue(bar->ValueToPixel(900));
    // With a swap handler, the drag past the end gives a Changing event, then a swap event, and no
    // Changed events.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "StartChanging " + std::to_string(dropped) + "-850 @300");
    EXPECT_EQ(log[1], "Swap StartToEnd 850-" + std::to_string(dropped));
    // The thumbs exchange places: the start takes the old end of 850 and the end takes the dropped
    // value, so the section begins at 850.
    EXPECT_EQ(Centre(bar->StartThumbRect()), bar->ValueToPixel(850));
    EXPECT_EQ(Centre(bar->EndThumbRect()), bar->ValueToPixel(dropped));
    EXPECT_EQ(bar->SelectedRect().left(), bar->ValueToPixel(850));
}

TEST_F(TrackBarTest, EndDraggedPastStartWithSwapHandlerReportsEndToStart) {
    RecordSwaps();
    Press(bar, OnSection(850));
    Drag(bar, QPoint(bar->ValueToPixel(100), 35));
    Release(bar, QPoint(bar->ValueToPixel(100), 35));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "Swap EndToStart " + S(Dropped(100)) + "-150");
}

TEST_F(TrackBarTest, StartDraggedPastEndWithoutSwapHandlerReassignsInOrder) {
    Press(bar, OnSection(150));
    Drag(bar, QPoint(bar->ValueToPixel(900), 35));
    Release(bar, QPoint(bar->ValueToPixel(900), 35));
    const std::string dropped = std::to_string(bar->EndPos());
    // Without a handler, the end is assigned first, taking the dropped value while the start still
    // holds it, so the log shows d-d; then the start takes the old end of 850. Start never exceeds
    // end at any Changed event.
    EXPECT_EQ(log, (std::vector<std::string>{"StartChanging " + dropped + "-850 @300",
                                             "EndChanged " + dropped + "-" + dropped + " @300",
                                             "StartChanged 850-" + dropped + " @300"}));
    EXPECT_LT(bar->StartPos(), bar->EndPos());
}

TEST_F(TrackBarTest, ClickOnTrackMovesThePlayThumbAtOnce) {
    const QPoint p(bar->ValueToPixel(700), 20);
    ASSERT_EQ(bar->HitTest(p.x(), p.y()), TQelSectionTrackBar::kTrack);
    Press(bar, p);
    // A click on the track fires PosChanged at once on the press, and the play thumb is then held
    // as if it were being dragged.
    EXPECT_EQ(log, (std::vector<std::string>{"PosChanged 150-850 @" + S(Dropped(700))}));
    EXPECT_EQ(bar->DragPart(), TQelSectionTrackBar::kPlayThumb);
    Release(bar, p);
    EXPECT_EQ(log.size(), 1u);

    // Held and moved, the click becomes a drag of the play thumb.
    log.clear();
    Press(bar, QPoint(bar->ValueToPixel(200), 20));
    Drag(bar, QPoint(bar->ValueToPixel(250), 20));
    Release(bar, QPoint(bar->ValueToPixel(250), 20));
    // The press fires Changed, the move fires Changing, and the release fires Changed again
    // because the value moved after the press.
    EXPECT_EQ(log, (std::vector<std::string>{"PosChanged 150-850 @" + S(Dropped(200)),
                                             "PosChanging 150-850 @" + S(Dropped(250)),
                                             "PosChanged 150-850 @" + S(Dropped(250))}));
}

TEST_F(TrackBarTest, PressOutsideAnyPartDragsNothing) {
    // y 40 is below the track and x lies on no thumb, so the press takes no part and later moves
    // change nothing.
    Press(bar, QPoint(bar->ValueToPixel(500), 40));
    Drag(bar, QPoint(bar->ValueToPixel(600), 40));
    Release(bar, QPoint(bar->ValueToPixel(600), 40));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(bar->Pos(), 300);
}

TEST_F(TrackBarTest, HoverSetsHotPartAndHandCursor) {
    Hover(bar, OnPlay(300));
    EXPECT_EQ(bar->HotPart(), TQelSectionTrackBar::kPlayThumb);
    // Every part, the track included, shows the pointing hand; outside all parts the cursor is an
    // arrow.
    EXPECT_EQ(bar->cursor().shape(), Qt::PointingHandCursor);
    Hover(bar, QPoint(bar->ValueToPixel(500), 20));
    EXPECT_EQ(bar->HotPart(), TQelSectionTrackBar::kTrack);
    EXPECT_EQ(bar->cursor().shape(), Qt::PointingHandCursor);
    Hover(bar, QPoint(3, 3));
    EXPECT_EQ(bar->HotPart(), TQelSectionTrackBar::kNone);
    EXPECT_EQ(bar->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(TrackBarTest, TooNarrowBarMapsEverythingWithoutDividingByZero) {
    // 20 pixels is less than the 26 taken by margins and inset, so the track would have a negative
    // width; every pixel then maps to either 0 or 1000.
    bar->resize(20, 44);
    for (int x = -5; x < 25; ++x) {
        const int v = bar->PixelToValue(x);
        EXPECT_TRUE(v == 0 || v == 1000) << x;
    }
    bar->resize(26, 44); // exactly no track
    EXPECT_EQ(bar->PixelToValue(13), 0);
}

} // namespace

// A song's waveform: columns of +-0.5 in a 36-pixel band centred on row 22 span rows 13..30.
TEST_F(TrackBarTest, DrawsTheFilledWaveColumnsBehindTheTrackInTheSkinColours) {
    constexpr QRgb kWave = 0xFF00FF00, kWaveSel = 0xFF0000FF;
    const int left = bar->ValueToPixel(0);
    // There is one wave column per pixel from value 0's pixel to value 1000's: 462 - 13 = 449.
    ASSERT_EQ(bar->WaveWidth(), bar->ValueToPixel(1000) - left);
    // Only the columns up to value 600's pixel count as computed; the rest stay unknown.
    const int filled = bar->ValueToPixel(600) - left;
    bar->SetWaveColors(kWave, kWaveSel);
    bar->SetWave(std::vector<TWaveColumn>(bar->WaveWidth(), TWaveColumn{-0.5f, 0.5f}), filled);
    // The wave band is 36 rows starting at y 4, so its middle is row 22.
    EXPECT_EQ(bar->WaveRect(), QRect(left, 4, bar->WaveWidth(), 36));
    const QImage img = Painted(*bar);
    const int outside = left + 7, inside = bar->ValueToPixel(500), unknown = bar->ValueToPixel(700);
    // Column x 20 lies before the section, which starts at pixel 80, and is painted in the plain
    // wave colour; the pixel for 500 is inside the section and is painted in the selected colour.
    // Rows 12 and 31, just outside the +-0.5 span, stay transparent.
    for (const auto& [x, colour] : {std::pair{outside, kWave}, std::pair{inside, kWaveSel}}) {
        EXPECT_EQ(img.pixel(x, 12), 0u) << x;
        EXPECT_EQ(img.pixel(x, 13), colour) << x;
        EXPECT_EQ(img.pixel(x, 30), colour) << x;
        EXPECT_EQ(img.pixel(x, 31), 0u) << x;
    }
    // The track is drawn over the waveform; columns not computed yet stay empty.
    EXPECT_EQ(img.pixel(outside, 21), kBackOn);
    EXPECT_EQ(img.pixel(inside, 21), kSelOn);
    EXPECT_EQ(img.pixel(unknown, 13), 0u);
    // Past the computed columns no wave is drawn, but the track still is.
    EXPECT_EQ(img.pixel(unknown, 21), kSelOn);
}

TEST_F(TrackBarTest, WithoutWaveColoursAWaveChangesNothing) {
    // No wave colours have been set yet, so a waveform alone must leave the picture unchanged.
    const QImage before = Painted(*bar);
    bar->SetWave(std::vector<TWaveColumn>(bar->WaveWidth(), TWaveColumn{-1.0f, 1.0f}), bar->WaveWidth());
    EXPECT_EQ(Painted(*bar), before);
    bar->SetWaveColors(0xFF00FF00, 0xFF0000FF);
    EXPECT_NE(Painted(*bar), before);
    bar->ClearWaveColors();
    // Clearing the colours returns the picture to how it looked before any colours were set.
    EXPECT_EQ(Painted(*bar), before);
}
