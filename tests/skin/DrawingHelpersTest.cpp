/*
 * Tests the drawing helpers: sliced and alpha-blended image drawing, colour and image tinting,
 * regions from transparency, text drawing, gradient fills, and font construction and measurement.
 * Most tests draw onto a transparent canvas and read pixels back. Untouched pixels keep alpha 0,
 * so drawing beyond the destination shows. Columns encodes each source column in its red channel,
 * so SourceColumnsOfRow can tell which source column landed at each destination pixel. Sliced
 * wraps DrawImageSliced for a whole source image drawn at the origin.
 */
#include <QPainter>
#include <gtest/gtest.h>

#include "skin/uQelGraphic.h"

namespace {

QImage Canvas(int w, int h) {
    // Premultiplied ARGB filled with transparent, so any drawn pixel has non-zero alpha.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Column i of the source carries red = 8 * i + 5, so every destination pixel tells its column.
QImage Columns(int w, int h) {
    // 8 * i + 5 stays within 0..255 up to i = 31. The widest source used is 30 columns, whose last
    // column is 8 * 29 + 5 = 237.
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(8 * x + 5, 0, 0));
    return image;
}

// Inverts the encoding; for example, red 93 gives (93 - 5) / 8 = 11.
std::vector<int> SourceColumnsOfRow(const QImage& image, int y, int width) {
    std::vector<int> cols;
    for (int x = 0; x < width; ++x)
        cols.push_back((qRed(image.pixel(x, y)) - 5) / 8);
    return cols;
}

QImage Sliced(const QImage& src, int sepX, int dstW, int dstH) {
    // Two pixels larger than the destination in each direction, so overdraw at x = dstW or y =
    // dstH can be detected.
    QImage canvas = Canvas(dstW + 2, dstH + 2);
    QPainter p(&canvas);
    // The source height is passed as the vertical separator, so the tests vary only the horizontal
    // split.
    DrawImageSliced(p, src, 0, 0, src.width(), src.height(), sepX, src.height(), 0, 0, dstW, dstH);
    return canvas;
}

} // namespace

// The test expects columns before sepX to be copied one to one, column sepX to fill the middle,
// and the srcW - sepX - 1 columns after it to be copied to the right end.
TEST(DrawImageSliced, HeadStretchedMiddleAndTailColumns) {
    struct Case {
        int srcW, sepX, dstW;
        int head, middle, tail;
    };
    // 10 wide into 20 with SepX 4 -> 4 + 11 + 5; 30 into 200 with SepX 10
    // -> 10 + 171 + 19; SepX 0 stretches the first column.
    for (const Case c :
         {Case{10, 4, 20, 4, 11, 5}, Case{30, 10, 200, 10, 171, 19}, Case{10, 0, 15, 0, 6, 9}}) {
        // Each case is labelled by its destination width in failure output.
        SCOPED_TRACE(c.dstW);
        const QImage out = Sliced(Columns(c.srcW, 10), c.sepX, c.dstW, 10);
        const std::vector<int> cols = SourceColumnsOfRow(out, 5, c.dstW);
        for (int x = 0; x < c.head; ++x)
            EXPECT_EQ(cols[x], x) << x;
        for (int x = c.head; x < c.head + c.middle; ++x)
            EXPECT_EQ(cols[x], c.sepX) << x;
        for (int k = 0; k < c.tail; ++k)
            EXPECT_EQ(cols[c.head + c.middle + k], c.sepX + 1 + k) << k;
        // The column just past the destination must stay untouched.
        EXPECT_EQ(qAlpha(out.pixel(c.dstW, 5)), 0) << "drawn beyond the destination";
    }
}

// With sepX equal to the width, no columns follow the separator, so the whole 2-pixel image is
// scaled to 8.
TEST(DrawImageSliced, SepAtRightEdgeStretchesTheWholeImage) {
    QImage src(2, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgb(255, 0, 0));
    src.setPixel(1, 0, qRgb(0, 0, 255));
    const QImage whole = Sliced(src, 2, 8, 1);
    // One column: the left half red, the right half blue, never red at the far right.
    EXPECT_GT(qRed(whole.pixel(0, 0)), 200);
    EXPECT_GT(qBlue(whole.pixel(7, 0)), 200);
    EXPECT_LT(qRed(whole.pixel(7, 0)), 60);
    // With sepX 0, column 0 fills the first 7 pixels and column 1 lands alone in the last one.
    const QImage sliced = Sliced(src, 0, 8, 1);
    for (int x = 0; x < 7; ++x)
        EXPECT_EQ(sliced.pixel(x, 0), qRgb(255, 0, 0)) << x;
    EXPECT_EQ(sliced.pixel(7, 0), qRgb(0, 0, 255));
}

// A 5x5 target is smaller than the 10x10 source. Every pixel of the target must be the uniform
// green, with nothing past row or column 5.
TEST(DrawImageSliced, SmallerDestinationScalesTheWholeImageDown) {
    QImage src(10, 10, QImage::Format_ARGB32);
    src.fill(qRgb(0, 200, 0));
    const QImage out = Sliced(src, 4, 5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(out.pixel(x, y), qRgb(0, 200, 0)) << x << "," << y;
    EXPECT_EQ(qAlpha(out.pixel(5, 2)), 0);
    EXPECT_EQ(qAlpha(out.pixel(2, 5)), 0);
}

// An RGB32 source treats pure magenta as transparent. The same pixels in ARGB32 are drawn as they
// are.
TEST(DrawImageSliced, MagentaIsTransparentOnlyWithoutAlphaChannel) {
    QImage opaque(2, 1, QImage::Format_RGB32);
    opaque.setPixel(0, 0, qRgb(255, 0, 255));
    opaque.setPixel(1, 0, qRgb(10, 20, 30));
    const QImage keyed = Sliced(opaque, 2, 2, 1);
    EXPECT_EQ(qAlpha(keyed.pixel(0, 0)), 0);
    EXPECT_EQ(keyed.pixel(1, 0), qRgb(10, 20, 30));

    const QImage withAlpha = Sliced(opaque.convertToFormat(QImage::Format_ARGB32), 2, 2, 1);
    EXPECT_EQ(withAlpha.pixel(0, 0), qRgb(255, 0, 255));
}

// A zero-width destination and a null image must each leave the canvas transparent.
TEST(DrawImageSliced, EmptyPiecesAndNullImagesDrawNothing) {
    QImage canvas = Canvas(4, 4);
    QPainter p(&canvas);
    DrawImageSliced(p, Columns(4, 4), 0, 0, 4, 4, 2, 2, 0, 0, 0, 4);
    DrawImageSliced(p, QImage(), 0, 0, 4, 4, 2, 2, 0, 0, 4, 4);
    p.end();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(qAlpha(canvas.pixel(x, y)), 0);
}

// Both helpers get the same arguments, including a source pixel with zero alpha over an opaque
// background. The canvases must match pixel for pixel.
TEST(AlphaBlendSliced, BlendsLikeDrawImageSliced) {
    QImage src = Columns(10, 6);
    src.setPixel(3, 3, qRgba(0, 0, 0, 0));
    QImage a = Canvas(30, 10), b = Canvas(30, 10);
    a.fill(qRgb(1, 2, 3));
    b.fill(qRgb(1, 2, 3));
    {
        QPainter pa(&a), pb(&b);
        DrawImageSliced(pa, src, 0, 0, 10, 6, 4, 3, 2, 1, 25, 8);
        AlphaBlendSliced(pb, src, 0, 0, 10, 6, 4, 3, 2, 1, 25, 8);
    }
    EXPECT_EQ(a, b);
}

// Black and white keep their exact value and alpha under any tint.
TEST(TintColor, BlackWhiteKeepTheirValue) {
    for (QRgb c : {0xFF000000u, 0xFFFFFFFFu, 0x80000000u, 0x40FFFFFFu})
        for (vt::COLORREF t : {0x000000FFu, 0x00FF8000u, 0x00808080u})
            EXPECT_EQ(TintColor(c, t), c);
}

TEST(TintColor, HueAndSaturationFromTintLightnessFromPixel) {
    // Pure red (COLORREF 0x0000FF) has lightness 0.5: offset 0, the grey keeps its lightness.
    EXPECT_EQ(TintColor(0xFF808080, 0x000000FF), 0xFFFF0101u);
    // A light tint (255, 128, 128), lightness 0.751: offset (25.1^0.88)/100 = 0.1705.
    EXPECT_EQ(TintColor(0xFF404040, 0x008080FF), 0xFFD70000u);
    // A dark tint shifts darker and the alpha is kept.
    const QRgb dark = TintColor(0x80808080, 0x00400000);
    EXPECT_EQ(qAlpha(dark), 0x80);
    EXPECT_LT(qBlue(dark) + qGreen(dark) + qRed(dark), 3 * 0x80);
    EXPECT_GT(qBlue(dark), qRed(dark));
}

// TintImage must leave fully transparent pixels as 0 and black as black. The grey must become the
// same 0xFFFF0101 that TintColor gives for this grey and tint.
TEST(TintImage, LeavesTransparentPixelsAndBlackAlone) {
    QImage src(3, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgba(0, 0, 0, 0));
    src.setPixel(1, 0, qRgb(0, 0, 0));
    src.setPixel(2, 0, qRgb(128, 128, 128));
    const QImage out = TintImage(src, 0x000000FF).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(out.size(), src.size());
    EXPECT_EQ(out.pixel(0, 0), 0u);
    EXPECT_EQ(out.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(2, 0), 0xFFFF0101u);
}

// Only the four fully transparent pixels may be in the region. An alpha of 1 counts as painted,
// and the total area of 4 rules out extra pixels.
TEST(RegionFromImage, RoundedCornerPixelsOnly) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(qRgb(200, 200, 200));
    for (QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(7, 7)})
        image.setPixel(p, 0);
    image.setPixel(5, 5, qRgba(9, 9, 9, 1)); // almost transparent still counts as painted
    const QRegion region = RegionFromImage(image);
    for (QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(7, 7)})
        EXPECT_TRUE(region.contains(p)) << p.x();
    for (QPoint p : {QPoint(1, 1), QPoint(2, 0), QPoint(5, 5), QPoint(6, 7)})
        EXPECT_FALSE(region.contains(p)) << p.x();
    int area = 0;
    for (const QRect& r : region)
        area += r.width() * r.height();
    EXPECT_EQ(area, 4);
}

// With no alpha channel, no pixel can be transparent.
TEST(RegionFromImage, OpaqueImageGivesEmptyRegion) {
    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    EXPECT_TRUE(RegionFromImage(image).isEmpty());
}

// Either a zero-alpha colour or an empty string must leave the canvas identical to a fresh one.
TEST(DrawTextGdi, AlphaZeroOrEmptyTextDrawsNothing) {
    for (const auto& [color, text] :
         {std::pair<QRgb, QString>{0x00FF0000, QStringLiteral("Text")}, {0xFFFF0000, QString()}}) {
        QImage canvas = Canvas(60, 20);
        QPainter p(&canvas);
        DrawTextGdi(p, QRectF(0, 0, 60, 20), QFont(), 0, text, color);
        p.end();
        EXPECT_EQ(canvas, Canvas(60, 20));
    }
}

// Alignment 0, 1 and 2 are expected to place the text near the left, centred and near the right.
// In each case it must be vertically centred within 4 pixels of the 40-pixel box's middle.
TEST(DrawTextGdi, CentresVerticallyAndAlignsHorizontally) {
    QFont font;
    font.setPixelSize(12);
    const auto inkColumns = [&](int alignment) {
        QImage canvas = Canvas(200, 40);
        QPainter p(&canvas);
        DrawTextGdi(p, QRectF(0, 0, 200, 40), font, alignment, QStringLiteral("WWW"), 0xFF000000);
        p.end();
        int left = 200, right = -1, top = 40, bottom = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                if (qAlpha(canvas.pixel(x, y)) > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return std::array<int, 4>{left, right, top, bottom};
    };
    const auto near = inkColumns(0), centre = inkColumns(1), far = inkColumns(2);
    ASSERT_GE(near[1], 0) << "no text drawn";
    EXPECT_LT(near[0], 5);
    EXPECT_GT(far[1], 194);
    EXPECT_NEAR((centre[0] + centre[1]) / 2.0, 100, 4);
    EXPECT_NEAR((near[2] + near[3]) / 2.0, 20, 4);
}

// With one gradient colour, colour 0 must draw a one-pixel frame on the rectangle's edge (x and y
// 1 to 10) and colour 1 must fill inside it. Pixels outside the rectangle stay transparent.
TEST(FillGradientRect, FramesWithColourZeroAndFillsInside) {
    QImage canvas = Canvas(12, 12);
    QPainter p(&canvas);
    const QRgb colours[] = {0xFF000000, 0xFFFFFFFF};
    FillGradientRect(p, QRectF(1, 1, 10, 10), colours, gmVertical, 1);
    p.end();
    EXPECT_EQ(canvas.pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(canvas.pixel(10, 10), 0xFF000000u);
    EXPECT_EQ(canvas.pixel(10, 5), 0xFF000000u);
    EXPECT_EQ(canvas.pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.pixel(9, 9), 0xFFFFFFFFu);
    EXPECT_EQ(qAlpha(canvas.pixel(11, 11)), 0);
    EXPECT_EQ(qAlpha(canvas.pixel(0, 0)), 0);
}

// With two gradient colours after the frame colour, the fill runs from red at the top to blue at
// the bottom. Midway, near row 50, red is about half.
TEST(FillGradientRect, GradientRunsThroughTheColours) {
    QImage canvas = Canvas(10, 101);
    QPainter p(&canvas);
    const QRgb colours[] = {0xFF000000, 0xFFFF0000, 0xFF0000FF};
    FillGradientRect(p, QRectF(0, 0, 10, 101), colours, gmVertical, 2);
    p.end();
    EXPECT_GT(qRed(canvas.pixel(5, 2)), 240);
    EXPECT_GT(qBlue(canvas.pixel(5, 98)), 240);
    EXPECT_NEAR(qRed(canvas.pixel(5, 50)), 128, 6);
}

TEST(Fonts, GdiFontHeightIsRoundedPixelsAndStyleBits) {
    // The height is negative and fractional; only its rounded magnitude must appear as the pixel
    // size.
    const QFont f = MakeGdiFont(QStringLiteral("Sans"), fsBold | fsUnderline, -12.5);
    EXPECT_EQ(f.pixelSize(), 12); // halves to even
    EXPECT_EQ(f.weight(), QFont::Bold);
    EXPECT_TRUE(f.underline());
    EXPECT_FALSE(f.italic());
    QFont base(QStringLiteral("Sans"));
    base.setPointSize(11);
    // A size of 0 keeps the base font's point size, while 9 replaces it.
    EXPECT_EQ(MakeGdipFont(base, 0).pointSize(), 11);
    EXPECT_EQ(MakeGdipFont(base, 9).pointSize(), 9);
}

TEST(MeasureText, EmptyIsZeroAndWidthGrowsWithText) {
    QFont font;
    font.setPixelSize(12);
    // Empty text must measure exactly zero in both directions.
    EXPECT_EQ(MeasureText(font, QString()), QSizeF(0, 0));
    const QSizeF one = MeasureText(font, QStringLiteral("abc"));
    const QSizeF two = MeasureText(font, QStringLiteral("abcabc"));
    EXPECT_GT(one.height(), 10);
    // Doubling the text must double the width to within one pixel.
    EXPECT_NEAR(two.width(), 2 * one.width(), 1.0);
    // TextWidth must be MeasureText's width rounded up to a whole pixel.
    EXPECT_EQ(TextWidth(font, QStringLiteral("abc")), static_cast<int>(std::ceil(one.width())));
}
