// The LED timer: which digit cells land in which slots, from the right edge leftwards.
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "controls/uQelLedTimer.h"
#include "tests/cutting/CuttingTestSupport.h"

using namespace cuttest;

namespace {

// Twelve 5 x 4 cells, each its own colour.
QRgb CellColour(int cell) {
    // The red channel, 20 x cell + 5, runs from 5 to 225 for cells 0 to 11, so it stays within
    // 0..255 and gives each cell a colour no other cell shares; Shown maps a sampled pixel back to
    // its cell by exact match.
    return qRgb(20 * cell + 5, 50, 60);
}
QImage Digits() {
    // One row of twelve 5 x 4 cells makes a 60 x 4 strip: cells 0 to 9 are the digits, 10 is ':'
    // and 11 is '-', as Shown reads them.
    return Cells(12, 1, 5, 4, [](int c, int, int, int) { return CellColour(c); });
}

class LedTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        vt_test::GuiApp();
        parent = std::make_unique<QWidget>();
        led = new TQelLedTimer(parent.get());
        // At 60 pixels wide, the default six slots (the count DigitalCountStaysAtLeastOne expects)
        // are each 10 pixels wide.
        led->resize(60, 10);
        led->SetImage(Digits());
    }

    // The slots read as text from the left: digits, ':' and '-', blank for an empty slot.
    std::string Shown() {
        const QImage img = Painted(*led);
        const int slot = led->width() / led->DigitalCount();
        std::string text(led->DigitalCount(), '?');
        for (int k = 0; k < led->DigitalCount(); ++k) {
            // Slot k counts from the right edge, and the sample is taken at its centre on the
            // middle row; with width 60 and slot 10, k = 0 samples x 54 and k = 5 samples x 4, so
            // any pixels left over on the left are never read.
            const QRgb p = img.pixel(led->width() - k * slot - slot / 2 - 1, led->height() / 2);
            char c = ' ';
            // A transparent pixel is an empty slot; an opaque pixel that matches no cell colour
            // stays '?'.
            if (qAlpha(p) != 0) {
                c = '?';
                for (int cell = 0; cell < 12; ++cell)
                    if (p == CellColour(cell)) c = cell < 10 ? char('0' + cell) : cell == 10 ? ':' : '-';
            }
            // k counts from the right, so it is mirrored to give left-to-right text.
            text[led->DigitalCount() - 1 - k] = c;
        }
        return text;
    }

    std::unique_ptr<QWidget> parent;
    TQelLedTimer* led = nullptr;
};

TEST_F(LedTimerTest, ShowsMinutesAndSeconds) {
    struct Case {
        int time;
        const char* shown;
    };
    // 3725 s is 62 min 5 s. 600000 s is 10000 min, which needs eight characters; only the
    // rightmost six fit, leaving "000:00".
    for (const Case c : {Case{3725, " 62:05"}, Case{59, " 00:59"}, Case{-5, "-00:05"}, Case{6000, "100:00"},
                         Case{0, " 00:00"}, Case{-3725, "-62:05"}, Case{600000, "000:00"}}) {
        led->SetTime(c.time);
        EXPECT_EQ(Shown(), c.shown) << c.time;
    }
}

TEST_F(LedTimerTest, SlotsAreCountedFromTheRightEdge) {
    led->resize(85, 10); // 8 slots of 10, 5 pixels left over on the left
    led->SetDigitalCount(8);
    led->SetTime(-6000);
    // -6000 s is -100 min, seven characters, so the leftmost of the eight slots stays blank.
    EXPECT_EQ(Shown(), " -100:00");
    EXPECT_EQ(qAlpha(Painted(*led).pixel(2, 5)), 0);
}

TEST_F(LedTimerTest, LowestTimeDoesNotOverflow) {
    led->SetTime(INT_MIN); // 2147483648 s = 35791394 min 8 s
    led->resize(120, 10);
    led->SetDigitalCount(12);
    EXPECT_EQ(Shown(), "-35791394:08");
}

TEST_F(LedTimerTest, EachCellIsScaledIntoItsSlot) {
    led->SetTime(1);
    const QImage img = Painted(*led);
    // The rightmost slot, x 50..59, is filled in every one of its 10 x 10 pixels with cell 1's
    // colour, so the 5 x 4 cell is stretched to the slot.
    for (int x = 50; x < 60; ++x)
        for (int y = 0; y < 10; ++y)
            ASSERT_EQ(img.pixel(x, y), CellColour(1)) << x << "," << y;
}

TEST_F(LedTimerTest, DigitalCountStaysAtLeastOne) {
    for (int bad : {0, -3}) {
        led->SetDigitalCount(bad);
        // Non-positive counts are refused and the earlier count of 6 stays.
        EXPECT_EQ(led->DigitalCount(), 6);
    }
    led->SetDigitalCount(1);
    EXPECT_EQ(led->DigitalCount(), 1);
}

TEST_F(LedTimerTest, ImageNarrowerThanTwelvePixelsDrawsNothing) {
    // Eleven 1-pixel cells make an image only 11 wide.
    led->SetImage(Cells(11, 1, 1, 4, [](int, int, int, int) { return 0xFF000000u; }));
    led->SetTime(42);
    const QImage img = Painted(*led);
    for (int x = 0; x < img.width(); ++x)
        ASSERT_EQ(qAlpha(img.pixel(x, 5)), 0);
}

TEST_F(LedTimerTest, ClickFiresOnClick) {
    parent->show();
    int clicks = 0;
    led->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, led);
        ++clicks;
    };
    Press(led, QPoint(5, 5));
    Release(led, QPoint(5, 5));
    Press(led, QPoint(5, 5));
    // The release lands outside the 60-pixel control, so this second press counts no click.
    Release(led, QPoint(200, 5)); // released elsewhere
    EXPECT_EQ(clicks, 1);
}

} // namespace
