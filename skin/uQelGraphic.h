#pragma once
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <QtGui/qrgb.h>
#include <array>

#include "skin/ColorRef.h"

class QPainter;

// A 5x5 colour matrix applied to ARGB values scaled to 0..1, rows in the order R, G, B, A, offset:
// out[c] = sum over r of in[r] * M[r][c] (in[4] = 1).
using TColorMatrix = std::array<std::array<float, 5>, 5>;

// Draws the source rectangle (SrcX, SrcY, SrcW, SrcH) of image into the destination rectangle,
// cut into up to three columns and rows: a head drawn unscaled, the single column/row at
// SepX/SepY stretched over the rest, a tail drawn unscaled. Images without an alpha channel draw
// magenta (0xFF00FF) transparent.
void DrawImageSliced(QPainter& g, const QImage& image, int srcX, int srcY, int srcW, int srcH, int sepX,
                     int sepY, int dstX, int dstY, int dstW, int dstH, const TColorMatrix* matrix = nullptr);

// The image as ARGB32 premultiplied; without an alpha channel, magenta pixels become transparent.
QImage KeyedImage(const QImage& image);

// Like DrawImageSliced, through a 32-bit ARGB buffer of the destination size blended source-over.
void AlphaBlendSliced(QPainter& dc, const QImage& image, int srcX, int srcY, int srcW, int srcH, int sepX,
                      int sepY, int dstX, int dstY, int dstW, int dstH);

// The pixel's hue and saturation become the tint's, its lightness is kept and shifted by a damped
// amount according to the tint's lightness against midPoint. Black and white keep their value.
QRgb TintColor(QRgb color, vt::COLORREF tint, double midPoint = 0.5);

// A new ARGB32-premultiplied image of the image's size with every non-transparent pixel tinted.
QImage TintImage(const QImage& image, vt::COLORREF tint);

// The region of all fully transparent pixels, in image coordinates.
QRegion RegionFromImage(const QImage& image);

// Font style bits of MakeGdiFont.
enum : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A copy of font sized in points: size, or the font's own size when size is 0.
QFont MakeGdipFont(const QFont& font, double size = 0);
// A font of the face with the style bits, its pixel height the absolute rounded height.
QFont MakeGdiFont(const QString& faceName, int style, double height);

// The shared one-line string format: no wrapping, no clipping, vertically centred.
struct TQelStringFormat {
    Qt::Alignment Alignment = Qt::AlignLeft; // horizontal
    Qt::Alignment LineAlignment = Qt::AlignVCenter;
    bool NoWrap = true;
    bool NoClip = true;
    bool ShowPrefix = false; // "&x" shows x underlined; otherwise "&" is drawn as is
};
const TQelStringFormat& SharedStringFormat();
// QPainter::drawText flags for the format.
int StringFormatFlags(const TQelStringFormat& format);

// Draws one line of text: rectangle rounded to integers, vertically centred, alignment 0 near,
// 1 centre, 2 far, clipped only by the painter's clip. Nothing for alpha 0 or an empty text.
void DrawTextGdi(QPainter& g, const QRectF& rect, const QFont& font, int alignment, const QString& text,
                 QRgb color);

// Width and height of the text's bounds in the font (sized by size when it is not 0); (0, 0) for
// an empty text.
QSizeF MeasureText(const QFont& font, const QString& text, double size = 0,
                   const TQelStringFormat* format = nullptr);
// The measured width rounded up.
int TextWidth(const QFont& font, const QString& text);

// Gradient modes of FillGradientRect.
enum TGradientMode : int { gmHorizontal = 0, gmVertical = 1, gmForwardDiagonal = 2, gmBackwardDiagonal = 3 };

// colours[0] frames the rectangle, colours[1..count] fill it (one colour, or a gradient).
void FillGradientRect(QPainter& g, const QRectF& rect, const QRgb* colours, TGradientMode mode, int count);
