// The progress bar: position limits, the percentage text and its pattern, the bar's width in
// pixels, blocks mode, and the painting hooks.
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "controls/uQelProgress.h"
#include "tests/cutting/CuttingTestSupport.h"

using namespace cuttest;

namespace {

// The frame image is solid kFrame and the bar image solid kFull, so Columns can tell which one
// painted a pixel.
constexpr QRgb kFrame = 0xFF204060, kFull = 0xFF60C020;

QImage Solid(QRgb c) {
    return Cells(1, 1, 12, 12, [=](int, int, int, int) { return c; });
}

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        vt_test::GuiApp();
        parent = std::make_unique<QWidget>();
        bar = new TQelProgress(parent.get());
        // A width of 304 leaves 302 pixels inside a one-pixel border on each side; that 302 is the
        // full bar width the tests expect.
        bar->resize(304, 17);
    }
    // Which columns on the middle row show the bar.
    std::string Columns(int count) {
        const QImage img = Painted(*bar);
        std::string s;
        for (int x = 0; x < count; ++x)
            s += img.pixel(x, 8) == kFull ? '#' : img.pixel(x, 8) == kFrame ? '.' : '?';
        return s;
    }

    std::unique_ptr<QWidget> parent;
    TQelProgress* bar = nullptr;
};

TEST_F(ProgressTest, PositionIsKeptInRange) {
    struct Case {
        int set, stored;
    };
    // The default range clamps 200 down to 100 and -5 up to 0.
    for (const Case c : {Case{50, 50}, Case{200, 100}, Case{-5, 0}, Case{100, 100}}) {
        bar->SetPosition(c.set);
        EXPECT_EQ(bar->Position(), c.stored) << c.set;
    }
}

TEST_F(ProgressTest, TextIsThePercentageThroughTheFormat) {
    bar->SetPosition(50);
    // The default text pads the number to two characters, as " 1%" shows.
    EXPECT_EQ(bar->Text(), QStringLiteral("50%"));
    bar->SetPosition(1);
    EXPECT_EQ(bar->Text(), QStringLiteral(" 1%"));
    bar->SetMax(200);
    bar->SetPosition(25); // 12.5 %: the pattern rounds halves away from zero
    EXPECT_EQ(bar->Text(), QStringLiteral("13%"));
    bar->SetMin(100);
    bar->SetPosition(150);
    // With Min 100 and Max 200, position 150 is (150 - 100) / (200 - 100) = 50 %.
    EXPECT_EQ(bar->Text(), QStringLiteral("50%"));
}

TEST(ProgressFormat, PatternsWithOneFloatingPointDirective) {
    struct Case {
        const char* pattern;
        double value;
        const char* text;
    };
    // "%f" without a precision gives two decimals, "%n" adds thousands separators, and "%.3e"
    // gives three significant digits with an upper-case E and a two-digit exponent. "12.25" with
    // "%.1f" rounds up to 12.3, and a pattern with no directive is copied as it stands.
    for (const Case c : {Case{"%2.0f%%", 50, "50%"}, Case{"%2.0f%%", 5, " 5%"}, Case{"%f", 50, "50.00"},
                         Case{"%.1f %%", 12.25, "12.3 %"}, Case{"%-5.0f|", 7, "7    |"},
                         Case{"100%%", 3, "100%"}, Case{"%n", 1234567.891, "1,234,567.89"},
                         Case{"%.3e", 1234.5, "1.23E+03"}, Case{"%g", 0.5, "0.5"}, Case{"", 1, ""}})
        EXPECT_EQ(TQelProgress::FormatFloat(QString::fromLatin1(c.pattern), c.value),
                  QString::fromLatin1(c.text))
            << c.pattern;
}

// Patterns that need other arguments give no text rather than reading what was not given.
TEST(ProgressFormat, UnusablePatternsGiveNoText) {
    // Each pattern either wants a non-float argument (%d, %s, %x, %p), a second argument (two %f,
    // or %*f), is cut short (a lone %), has a precision without digits, or asks for a width of
    // 1000; each one gives an empty string.
    for (const char* pattern : {"%d%%", "%s", "%2.0f %f", "%", "%*f", "%.f", "%x", "%1000f", "%p"})
        EXPECT_EQ(TQelProgress::FormatFloat(QString::fromLatin1(pattern), 50), QString()) << pattern;
    // A NaN value also gives no text, even with a usable pattern.
    EXPECT_EQ(TQelProgress::FormatFloat(QStringLiteral("%f"), std::nan("")), QString());
}

TEST_F(ProgressTest, BarOf304PixelsAtOnePercentIsThreeWide) {
    bar->SetImages(Solid(kFrame), Solid(kFull));
    bar->SetPosition(1);
    EXPECT_EQ(bar->BarWidth(), 3); // Round(302 x 0.01)
    // Column 0 is the frame, columns 1 to 3 are the bar, and the frame follows.
    EXPECT_EQ(Columns(6), ".###..");
    bar->SetPosition(100);
    EXPECT_EQ(bar->BarWidth(), 302);
}

TEST_F(ProgressTest, BlocksModeCutsTheBarIntoTenPixelBlocks) {
    bar->resize(40, 17);
    bar->SetImages(Solid(kFrame), Solid(kFull));
    bar->SetMode(true);
    bar->SetPosition(100);
    // At 100 % the bar is 38 pixels wide, x 1..38, and is cut into 10-pixel blocks at 1..10,
    // 14..23 and 27..36 with 3-pixel gaps; a fourth block would start at 40, past the bar, so
    // 37..39 show the frame.
    EXPECT_EQ(Columns(40), ".##########...##########...##########...");
    bar->SetPosition(50); // 19 pixels: the second block is cut by the bar's end
    EXPECT_EQ(Columns(40), ".##########...######....................");
}

TEST_F(ProgressTest, WithoutImagesAWhiteFrameAndARedBar) {
    bar->resize(20, 10);
    bar->SetPosition(50); // 9 pixels, outlined one further
    const QImage img = Painted(*bar);
    EXPECT_EQ(img.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(img.pixel(15, 5), 0xFFFFFFFFu);
    for (int x = 1; x <= 10; ++x)
        EXPECT_EQ(img.pixel(x, 5), 0xFFFF0000u) << x;
    EXPECT_EQ(img.pixel(11, 5), 0xFFFFFFFFu);
}

TEST_F(ProgressTest, TextNeedsAVisibleColour) {
    bar->SetImages(Solid(kFrame), QImage());
    bar->SetPosition(50);
    const QImage none = Painted(*bar);
    // A colour with zero alpha draws no text, so the picture is identical to the one with no text
    // colour.
    bar->SetFontColor(0x00FFFFFF);
    EXPECT_EQ(Painted(*bar), none);
    // The opaque white found below shows that the alpha of 1 is dropped when the text is drawn.
    bar->SetFontColor(0x01FFFFFF); // only red, green and blue are used: drawn opaque
    const QImage text = Painted(*bar);
    EXPECT_NE(text, none);
    bool opaqueWhite = false;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x)
            opaqueWhite |= text.pixel(x, y) == 0xFFFFFFFFu;
    EXPECT_TRUE(opaqueWhite);
    bar->SetFormat(QString());
    // An empty format gives no text to draw, so the picture is again the one without text.
    EXPECT_EQ(Painted(*bar), none);
}

TEST_F(ProgressTest, PaintingHooksReplaceTheirParts) {
    bar->SetImages(Solid(kFrame), Solid(kFull));
    bar->SetFontColor(0xFFFFFFFF);
    bar->SetPosition(100);
    int progressCalls = 0, textCalls = 0;
    bar->OnDrawProgress = [&](QObject* sender, QPainter&) {
        EXPECT_EQ(sender, bar);
        ++progressCalls;
    };
    bar->OnDrawText = [&](QObject* sender, QPainter&) {
        EXPECT_EQ(sender, bar);
        ++textCalls;
    };
    const QImage img = Painted(*bar);
    EXPECT_EQ(progressCalls, 1);
    EXPECT_EQ(textCalls, 1);
    // With both hooks set and doing nothing, the middle row is fully transparent: neither the
    // frame image, the bar image nor the text is drawn there by the control.
    for (int x = 0; x < img.width(); ++x)
        ASSERT_EQ(qAlpha(img.pixel(x, 8)), 0);
}

TEST_F(ProgressTest, EmptyRangePaintsNoBar) {
    bar->SetImages(Solid(kFrame), Solid(kFull));
    // With Min 0 and Max 0 the range is empty; the test expects a bar width of 0, only frame
    // pixels, and the text " 0%".
    bar->SetMax(0);
    bar->SetPosition(0);
    EXPECT_EQ(bar->BarWidth(), 0);
    EXPECT_EQ(Columns(4), "....");
    EXPECT_EQ(bar->Text(), QStringLiteral(" 0%"));
}

} // namespace
