/*
 * Encodes the bytes as a QR code at error-correction level M and draws every dark module as a 1×1
 * square in a single SVG path, on a white square with a four-module border, scaled to pixels.
 */
#include "service/QrSvg.h"

#include <qrencode.h>

#include <memory>

QString QrSvg(const QByteArray& text, int pixels) {
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    // A null code means encoding failed, for example when the text is too long, and this gives the
    // empty string.
    if (!code) return {};
    const int width = code->width;
    constexpr int kQuiet = 4; // the white border readers need
    QString path;
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if (code->data[y * width + x] & 1)
                path += QStringLiteral("M%1 %2h1v1h-1z").arg(x + kQuiet).arg(y + kQuiet);
    // For example, a 21-module code gives a 29-unit viewBox that the width and height attributes
    // stretch to pixels.
    const int size = width + 2 * kQuiet;
    return QStringLiteral(
               "<svg class=\"qr\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
               "viewBox=\"0 0 %2 %2\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"QR\">"
               "<rect width=\"%2\" height=\"%2\" fill=\"#fff\"/><path fill=\"#000\" d=\"%3\"/></svg>")
        .arg(pixels)
        .arg(size)
        .arg(path);
}
