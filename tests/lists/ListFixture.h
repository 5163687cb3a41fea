#pragma once
// A skin for the list controls whose frames have distinct colours, so pixels tell states apart.
#include <QImage>
#include <QPainter>

#include "tests/controls/SkinFixture.h"

namespace vt_test {

// Frames side by side (and rows below), each a solid colour from colours (row-major).
inline QImage Frames(int frameW, int frameH, int columns, int rows, std::initializer_list<QRgb> colours) {
    QImage img(frameW * columns, frameH * rows, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    int i = 0;
    for (QRgb c : colours) {
        p.fillRect(QRect((i % columns) * frameW, (i / columns) * frameH, frameW, frameH),
                   QColor::fromRgba(c));
        ++i;
    }
    return img;
}

// Scroll bar frames: track normal/hot/down/disabled, arrows likewise in two rows, thumb likewise.
inline constexpr QRgb kTrack[4] = {0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040};
inline constexpr QRgb kArrow[4] = {0xFF0000A0, 0xFF0000B0, 0xFF0000C0, 0xFF0000D0};
inline constexpr QRgb kThumb[4] = {0xFFA00000, 0xFFB00000, 0xFFC00000, 0xFFD00000};

inline int ListSkin() {
    static const int index = AddSkin(
        QStringLiteral(
            "<Common><TQelScrollBar BtnImage='btn.png' BackImage='back.png' ThumbnailImage='thumb.png'/>"
            "<TQelTreeList FontColor='$FF000000' SelectFontColor='$FFFFFFFF' SelectColor1='$FF2040C0'"
            " SelectColor2='$FF2040C0' BackColor1='$FFFFFFFF' BackColor2='$FFF0F0F0'"
            " HotColor='$FFE0E8FF' BorderColor='$FF808080'/></Common><Normal/>"),
        {{QStringLiteral("btn.png"),
          Frames(12, 12, 4, 2,
                 {kArrow[0], kArrow[1], kArrow[2], kArrow[3], kArrow[0], kArrow[1], kArrow[2], kArrow[3]})},
         {QStringLiteral("back.png"), Frames(12, 12, 4, 1, {kTrack[0], kTrack[1], kTrack[2], kTrack[3]})},
         {QStringLiteral("thumb.png"), Frames(12, 16, 4, 1, {kThumb[0], kThumb[1], kThumb[2], kThumb[3]})}});
    return index;
}

} // namespace vt_test
