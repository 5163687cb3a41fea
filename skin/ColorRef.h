#pragma once
#include <QtGui/qrgb.h>
#include <cstdint>

// Colours are ARGB (a QRgb) everywhere except where a Windows COLORREF (0x00BBGGRR) is named; these
// two helpers are the only conversions between them.
namespace vt {

using COLORREF = uint32_t;

inline QRgb ColorRefToRgb(COLORREF c, int alpha = 255) {
    return qRgba(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, alpha);
}

inline COLORREF RgbToColorRef(QRgb c) {
    return static_cast<COLORREF>(qRed(c)) | (static_cast<COLORREF>(qGreen(c)) << 8) |
           (static_cast<COLORREF>(qBlue(c)) << 16);
}

} // namespace vt
