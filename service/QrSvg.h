#pragma once
// A QR code (libqrencode) as an inline SVG element, so a page needs no image request for it.
#include <QByteArray>
#include <QString>

// Empty when the text does not fit a QR code.
QString QrSvg(const QByteArray& text, int pixels);
