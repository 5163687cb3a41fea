/*
 * Drawing helpers for skins: nine-slice image drawing (optionally through a colour matrix or an
 * offscreen ARGB buffer), magenta keying, HSL tinting of colours and whole images, regions of
 * transparent pixels, fonts, text measuring and drawing, and framed gradient fills. The sliced
 * drawers split each axis with Slices and key magenta through Keyed before cutting the image into
 * pieces. TintImage sends every visible pixel through TintColor, whose per-thread caches hold the
 * last tint, lightness offset and pixel lightness, so repeated colours skip the HSL work.
 * MeasureText and TextWidth fall back to the shared string format when none is given.
 */
#include "skin/uQelGraphic.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Numeric.h"

namespace {

// Converts a double through platform::RoundHalfEven; used below for pixel coordinates, sizes and
// channel values.
int Round(double v) {
    return static_cast<int>(platform::RoundHalfEven(v));
}

// One piece of an axis: where it starts in the source (src), how many source pixels it covers
// (srcLen) and how many destination pixels it fills (dstLen).
struct Slice {
    int src;
    int srcLen;
    int dstLen;
};

// Columns (or rows) of the nine-slice rule; three slices add up to dstLen.
int Slices(int src, int sep, int srcLen, int dstLen, Slice out[3]) {
    // A destination no larger than the source gets the whole source squeezed into it, with no
    // stretch piece.
    if (dstLen <= srcLen) {
        out[0] = {src, srcLen, dstLen};
        return 1;
    }
    const int head = sep - src;
    // A separator at src + srcLen, as TQelImageList::Draw passes, leaves no tail, so the whole
    // source is stretched as one piece.
    if (head == srcLen) {
        out[0] = {src, srcLen, dstLen};
        return 1;
    }
    // Example: src 0, sep 4, srcLen 10, dstLen 20 gives head {0,4,4}, separator {4,1,11} and tail
    // {5,5,5}; 4 + 11 + 5 = 20, and the single separator pixel takes all the extra length.
    out[0] = {src, head, head};
    out[1] = {sep, 1, dstLen - srcLen + 1};
    out[2] = {sep + 1, srcLen - head - 1, srcLen - head - 1};
    return 3;
}

} // namespace

QImage KeyedImage(const QImage& image) {
    if (image.isNull()) return {};
    // An image that already has alpha is only converted; no pixel is keyed.
    if (image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Keying works on non-premultiplied ARGB32, so the comparison sees the stored colour: any
    // pixel whose RGB is 0xFF00FF becomes fully transparent black, whatever its alpha.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == 0x00FF00FF) line[x] = 0;
    }
    // Returned premultiplied like the alpha branch, so both paths give the same format.
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

namespace {

// Images without an alpha channel treat magenta as transparent.
QImage Keyed(const QImage& image) {
    return image.hasAlphaChannel() ? image : KeyedImage(image);
}

// Runs every pixel, unpremultiplied, through the 5x5 matrix described in the header, clamping each
// channel to 0..255. Example: an identity matrix except m[3][3] = 0.5 turns an opaque pixel's
// alpha into lround(0.5 * 255) = 128 and keeps its colour.
QImage ApplyMatrix(const QImage& piece, const TColorMatrix& m) {
    // Works on a converted copy, so the caller's piece stays untouched and the channels are not
    // premultiplied.
    QImage out = piece.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const float in[5] = {qRed(line[x]) / 255.f, qGreen(line[x]) / 255.f, qBlue(line[x]) / 255.f,
                                 qAlpha(line[x]) / 255.f, 1.f};
            int c[4];
            for (int k = 0; k < 4; ++k) {
                float v = 0;
                for (int r = 0; r < 5; ++r)
                    v += in[r] * m[r][k];
                c[k] = std::clamp(static_cast<int>(std::lround(v * 255.f)), 0, 255);
            }
            line[x] = qRgba(c[0], c[1], c[2], c[3]);
        }
    }
    return out;
}

struct Hsl {
    double h, s, l;
};

// RGB to HSL on channels in 0..1, all three results in 0..1; grey input (max == min) gives hue and
// saturation 0. Example: pure red (1, 0, 0) gives h 0, s 1, l 0.5.
Hsl RgbToHsl(double r, double g, double b) {
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    Hsl out{0, 0, (mx + mn) / 2};
    if (mx == mn) return out;
    const double d = mx - mn;
    out.s = out.l >= 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // The hue sextant follows the largest channel: red is tested first, then blue (green is not
    // the maximum), otherwise green; dividing by 6 and wrapping negatives brings the hue into
    // 0..1.
    if (r == mx)
        out.h = (g - b) / d;
    else if (g != mx)
        out.h = 4 + (r - g) / d;
    else
        out.h = 2 + (b - r) / d;
    out.h /= 6;
    if (out.h < 0) out.h += 1;
    return out;
}

// One channel of HSL to RGB: t, the hue shifted by +1/3, 0 or -1/3, is wrapped into 0..1 and
// mapped through the piecewise ramp between p and q.
double HueToChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// The tint repeats the same colours pixel after pixel and call after call; each thread keeps the
// last conversions.
thread_local struct {
    // valid is false until TintColor first fills the entry on this thread; tint is the key, hsl
    // its conversion.
    bool valid = false;
    vt::COLORREF tint = 0;
    Hsl hsl{};
} tTintCache;
thread_local struct {
    // Lightness l of the last RGB value seen; alpha is not part of the key.
    bool valid = false;
    QRgb rgb = 0;
    double l = 0;
} tPixelCache;
thread_local struct {
    // Lightness offset for the last pair of tint lightness (lt) and midPoint (mid).
    bool valid = false;
    double lt = 0, mid = 0, offset = 0;
} tOffsetCache;

} // namespace

void DrawImageSliced(QPainter& g, const QImage& image, int srcX, int srcY, int srcW, int srcH, int sepX,
                     int sepY, int dstX, int dstY, int dstW, int dstH, const TColorMatrix* matrix) {
    // Nothing is drawn for a null image or an empty source; the destination is not checked here,
    // and pieces of zero length are skipped in the loop without moving x or y.
    if (image.isNull() || srcW <= 0 || srcH <= 0) return;
    // Keyed once for the whole image, so every piece is cut from the same converted copy.
    const QImage source = Keyed(image);
    Slice cols[3], rows[3];
    const int nc = Slices(srcX, sepX, srcW, dstW, cols);
    const int nr = Slices(srcY, sepY, srcH, dstH, rows);
    // The caller's smoothing hint is saved and put back at the end, because each piece sets its
    // own.
    const bool wasSmooth = g.testRenderHint(QPainter::SmoothPixmapTransform);
    int y = dstY;
    for (int r = 0; r < nr; ++r) {
        int x = dstX;
        for (int c = 0; c < nc; ++c) {
            if (cols[c].dstLen > 0 && rows[r].dstLen > 0) {
                const QRect src(cols[c].src, rows[r].src, cols[c].srcLen, rows[r].srcLen);
                const QRect dst(x, y, cols[c].dstLen, rows[r].dstLen);
                // Smoothing only where a piece of more than one pixel is really scaled, and then on
                // a copy, so neighbouring frames never bleed in.
                const bool scaled = (src.width() > 1 && src.width() != dst.width()) ||
                                    (src.height() > 1 && src.height() != dst.height());
                g.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
                // With a colour matrix every piece goes through a copy, since ApplyMatrix rewrites
                // its pixels; unscaled pieces without a matrix are drawn straight from the source
                // rectangle.
                if (matrix)
                    g.drawImage(dst, ApplyMatrix(source.copy(src), *matrix));
                else if (scaled)
                    g.drawImage(dst, source.copy(src));
                else
                    g.drawImage(dst, source, src);
            }
            // Pieces are laid edge to edge, so each row's widths and each column's heights add up
            // to dstW and dstH.
            x += cols[c].dstLen;
        }
        y += rows[r].dstLen;
    }
    g.setRenderHint(QPainter::SmoothPixmapTransform, wasSmooth);
}

void AlphaBlendSliced(QPainter& dc, const QImage& image, int srcX, int srcY, int srcW, int srcH, int sepX,
                      int sepY, int dstX, int dstY, int dstW, int dstH) {
    // The destination size is checked here because the buffer is allocated at dstW x dstH; source
    // checks are left to DrawImageSliced.
    if (image.isNull() || dstW <= 0 || dstH <= 0) return;
    QImage buffer(dstW, dstH, QImage::Format_ARGB32_Premultiplied);
    // Starting transparent means pixels the pieces do not cover leave the target unchanged when
    // blended.
    buffer.fill(Qt::transparent);
    {
        // The inner painter lives in its own block so it has finished with the buffer before the
        // buffer is drawn.
        QPainter p(&buffer);
        DrawImageSliced(p, image, srcX, srcY, srcW, srcH, sepX, sepY, 0, 0, dstW, dstH);
    }
    const auto mode = dc.compositionMode();
    // Source-over is forced for the blend; the caller's composition mode is restored afterwards.
    dc.setCompositionMode(QPainter::CompositionMode_SourceOver);
    dc.drawImage(dstX, dstY, buffer);
    dc.setCompositionMode(mode);
}

QRgb TintColor(QRgb color, vt::COLORREF tint, double midPoint) {
    const int r = qRed(color), g = qGreen(color), b = qBlue(color);
    // Pure black and pure white come back unchanged, alpha included.
    if ((r == 0 && g == 0 && b == 0) || (r == 255 && g == 255 && b == 255)) return color;

    // The tint's low byte is taken as red, the next as green and the third as blue; the top byte
    // is ignored.
    if (!tTintCache.valid || tTintCache.tint != tint) {
        tTintCache.hsl =
            RgbToHsl((tint & 0xFF) / 255.0, ((tint >> 8) & 0xFF) / 255.0, ((tint >> 16) & 0xFF) / 255.0);
        tTintCache.tint = tint;
        tTintCache.valid = true;
    }
    const Hsl t = tTintCache.hsl;

    // offset is +/-((|lt - mid| * 100)^0.88) / 100, signed by the side of midPoint the tint's
    // lightness lies on. Example: lightness 0.7 against 0.5 gives 20^0.88 ≈ 13.96, an offset of
    // about +0.14; the same gap below gives about -0.14.
    if (!tOffsetCache.valid || tOffsetCache.lt != t.l || tOffsetCache.mid != midPoint) {
        tOffsetCache.offset = t.l > midPoint ? std::pow((t.l - midPoint) * 100, 0.88) / 100
                                             : -std::pow((midPoint - t.l) * 100, 0.88) / 100;
        tOffsetCache.lt = t.l;
        tOffsetCache.mid = midPoint;
        tOffsetCache.valid = true;
    }

    const QRgb rgb = color & 0x00FFFFFF;
    if (!tPixelCache.valid || tPixelCache.rgb != rgb) {
        // The pixel's HSL lightness, (max + min) / 2 of its channels scaled to 0..1; (200, 100,
        // 50) gives (200 + 50) / 255 / 2 ≈ 0.49.
        tPixelCache.l = (std::max({r, g, b}) + std::min({r, g, b})) / 255.0 / 2;
        tPixelCache.rgb = rgb;
        tPixelCache.valid = true;
    }
    // Clamped, so a large offset saturates at black or white instead of leaving 0..1.
    const double l = std::clamp(tPixelCache.l + tOffsetCache.offset, 0.0, 1.0);

    double outR = l, outG = l, outB = l;
    // A grey tint (saturation 0) gives a grey of lightness l; otherwise the tint's hue and
    // saturation are rebuilt at lightness l.
    if (t.s != 0) {
        const double q = l < 0.5 ? l * (1 + t.s) : l + t.s - l * t.s;
        const double p = 2 * l - q;
        outR = HueToChannel(p, q, t.h + 1.0 / 3);
        outG = HueToChannel(p, q, t.h);
        outB = HueToChannel(p, q, t.h - 1.0 / 3);
    }
    // Channels are rounded to 0..255; the pixel's own alpha is kept.
    return qRgba(Round(outR * 255), Round(outG * 255), Round(outB * 255), qAlpha(color));
}

QImage TintImage(const QImage& image, vt::COLORREF tint) {
    if (image.isNull()) return {};
    // Keyed first so magenta is already transparent, then unpremultiplied so TintColor sees the
    // real colour values.
    QImage work = Keyed(image).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < work.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(work.scanLine(y));
        // Fully transparent pixels are left alone; every other pixel goes through TintColor with
        // midPoint 0.5.
        for (int x = 0; x < work.width(); ++x)
            if (qAlpha(line[x]) != 0) line[x] = TintColor(line[x], tint, 0.5);
    }
    return work.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QRegion RegionFromImage(const QImage& image) {
    if (image.isNull()) return {};
    // Keyed first, so magenta pixels of an image without alpha count as transparent.
    const QImage work = Keyed(image).convertToFormat(QImage::Format_ARGB32);
    std::vector<QRect> rects;
    for (int y = 0; y < work.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(work.constScanLine(y));
        int x = 0;
        // Each run of consecutive alpha-0 pixels in a row becomes one rectangle one pixel high;
        // alphas 255, 255, 0, 0, 255 in row y give the rectangle (2, y, 2, 1).
        while (x < work.width()) {
            if (qAlpha(line[x]) != 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < work.width() && qAlpha(line[x]) == 0)
                ++x;
            rects.emplace_back(start, y, x - start, 1);
        }
    }
    // An image without transparent pixels gives an empty region.
    QRegion region;
    // One band per row, runs left to right: exactly the banded form setRects expects.
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

QFont MakeGdipFont(const QFont& font, double size) {
    QFont out(font);
    // A size of 0 or below keeps the font's own size.
    if (size > 0) out.setPointSizeF(size);
    return out;
}

QFont MakeGdiFont(const QString& faceName, int style, double height) {
    QFont out(faceName);
    // The sign is dropped after rounding, so -12 and 12 both give 12 pixels; a height that rounds
    // to 0 keeps the face's default size.
    const int pixels = std::abs(Round(height));
    if (pixels > 0) out.setPixelSize(pixels);
    // Each fs bit sets its attribute on its own; a style of 0 gives a normal, upright, plain font.
    out.setWeight((style & fsBold) ? QFont::Bold : QFont::Normal);
    out.setItalic(style & fsItalic);
    out.setUnderline(style & fsUnderline);
    out.setStrikeOut(style & fsStrikeOut);
    return out;
}

const TQelStringFormat& SharedStringFormat() {
    // Built once on first use; every caller gets the same read-only instance.
    static const TQelStringFormat format;
    return format;
}

int StringFormatFlags(const TQelStringFormat& format) {
    // Both alignment fields go into the low flag bits; the default format gives AlignLeft |
    // AlignVCenter | TextSingleLine | TextDontClip.
    int flags = static_cast<int>(format.Alignment | format.LineAlignment);
    if (format.NoWrap)
        flags |= Qt::TextSingleLine;
    else
        flags |= Qt::TextWordWrap;
    if (format.NoClip) flags |= Qt::TextDontClip;
    if (format.ShowPrefix) flags |= Qt::TextShowMnemonic;
    return flags;
}

void DrawTextGdi(QPainter& g, const QRectF& rect, const QFont& font, int alignment, const QString& text,
                 QRgb color) {
    // A fully transparent colour or empty text draws nothing; any other alpha is dropped and the
    // text drawn opaque.
    if (qAlpha(color) == 0 || text.isEmpty()) return;
    // Each edge is rounded on its own and the size taken from the rounded edges: x 0.4 with width
    // 10.6 gives left 0, right 11, width 11.
    const int left = Round(rect.left()), top = Round(rect.top());
    const QRect r(left, top, Round(rect.right()) - left, Round(rect.bottom()) - top);
    // 1 centres, 2 aligns right, and any other value, 0 included, aligns left.
    const Qt::Alignment h = alignment == 1   ? Qt::AlignHCenter
                            : alignment == 2 ? Qt::AlignRight
                                             : Qt::AlignLeft;
    // save and restore keep the caller's font, pen and background mode.
    g.save();
    g.setFont(font);
    g.setPen(QColor(qRed(color), qGreen(color), qBlue(color)));
    g.setBackgroundMode(Qt::TransparentMode);
    g.drawText(r, static_cast<int>(h | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip, text);
    g.restore();
}

QSizeF MeasureText(const QFont& font, const QString& text, double size, const TQelStringFormat* format) {
    if (text.isEmpty()) return {0, 0};
    const QFont f = size > 0 ? MakeGdipFont(font, size) : font;
    const QFontMetricsF fm(f);
    const TQelStringFormat& fmt = format ? *format : SharedStringFormat();
    // Fast path: without wrapping or mnemonics the advance width and line height are the size;
    // otherwise boundingRect lays the text out, so line breaks and '&' prefixes are taken into
    // account.
    if (fmt.NoWrap && !fmt.ShowPrefix) return {fm.horizontalAdvance(text), fm.height()};
    // Alignment bits are masked off, so the box starts at the origin and its size depends only on
    // the text and the layout flags.
    const int flags = StringFormatFlags(fmt) & ~(Qt::AlignVertical_Mask | Qt::AlignHorizontal_Mask);
    // The layout box is far larger than any text, so in practice only explicit line breaks split
    // lines.
    return fm.boundingRect(QRectF(0, 0, 2147483648.0, 2147483648.0), flags, text).size();
}

int TextWidth(const QFont& font, const QString& text) {
    // Rounded up, so a measured 37.2 gives 38.
    return static_cast<int>(std::ceil(MeasureText(font, text).width()));
}

void FillGradientRect(QPainter& g, const QRectF& rect, const QRgb* colours, TGradientMode mode, int count) {
    // Without colours or with count below 1 nothing is drawn, the frame included.
    if (!colours || count < 1) return;
    g.save();
    // One colour fills plainly with colours[1]; colours[0] is kept for the frame.
    if (count == 1) {
        g.fillRect(rect, QColor::fromRgba(colours[1]));
    } else {
        // The default runs left to right along the top edge; the other modes move the end point,
        // and the backward diagonal also the start.
        QPointF from = rect.topLeft(), to = rect.topRight();
        switch (mode) {
        case gmVertical:
            to = rect.bottomLeft();
            break;
        case gmForwardDiagonal:
            to = rect.bottomRight();
            break;
        case gmBackwardDiagonal:
            from = rect.topRight();
            to = rect.bottomLeft();
            break;
        default:
            break;
        }
        QLinearGradient gradient(from, to);
        // Stops are spread evenly: count 3 puts colours[1], [2] and [3] at 0, 0.5 and 1.
        for (int i = 0; i < count; ++i)
            gradient.setColorAt(static_cast<double>(i) / (count - 1), QColor::fromRgba(colours[1 + i]));
        g.fillRect(rect, gradient);
    }
    // The frame uses a cosmetic pen, no antialiasing and a rectangle one pixel smaller: for 10 x
    // 10 at (0, 0) it is drawRect(0, 0, 9, 9), covering pixels 0..9 and staying inside the fill.
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setPen(QPen(QColor::fromRgba(colours[0]), 0));
    g.setBrush(Qt::NoBrush);
    const int left = Round(rect.x()), top = Round(rect.y());
    g.drawRect(QRect(left, top, Round(rect.width()) - 1, Round(rect.height()) - 1));
    g.restore();
}
