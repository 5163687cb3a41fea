/*
 * Regenerate makes count_ characters with RandomChar, then DrawPicture renders them into picture_,
 * which Paint copies onto the control. Every random choice comes from one Mersenne twister seeded
 * from the clock.
 */
#include "online/uQelVerifyImage.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

#include "platform/Numeric.h"

namespace {
constexpr QRgb kGlyphColor = 0xFF00AA55;
constexpr QRgb kNoiseColor = 0x44555555;
constexpr int kNoiseDots = 26 * 26;
constexpr int kShearRange = 30; // the bottom edge moves -15 .. +14 pixels
} // namespace

TQelVerifyImage::TQelVerifyImage(QWidget* parent)
    : TQelControl(parent), random_(static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch())) {
    resize(100, 31);
}

void TQelVerifyImage::Loaded() {
    Regenerate();
}

void TQelVerifyImage::SetCount(int value) {
    if (value <= 0 || value == count_) return;
    count_ = value;
    Regenerate();
}

QChar TQelVerifyImage::RandomChar() {
    const int r = Random(100);
    // Characters that the sheared serif face draws alike are left out, so that what the user
    // reads is what was drawn: the letters I, L, O, B, S and Z (1, 1, 0, 8, 5, 2), the digits 0, 1
    // and 7 (O, I, the leaning 1).
    if (r >= 65) {
        QChar c(u'A' + (r - 65) % 26);
        switch (c.unicode()) {
        case u'B':
            return u'C';
        case u'I':
            return u'J';
        case u'L':
            return u'M';
        case u'O':
            return u'P';
        case u'S':
            return u'T';
        case u'Z':
            return u'Y';
        default:
            return c;
        }
    }
    // E.g. r = 12 gives (12 + 48) % 10 = 0, drawn as 2.
    QChar c(u'0' + (r + 48) % 10);
    switch (c.unicode()) {
    case u'0':
        return u'2';
    case u'1':
        return u'3';
    case u'7':
        return u'8';
    default:
        return c;
    }
}

void TQelVerifyImage::Regenerate() {
    code_.clear();
    for (int i = 0; i < count_; ++i)
        code_ += RandomChar();
    DrawPicture();
    Invalidate();
}

void TQelVerifyImage::DrawPicture() {
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    picture_ = QImage(w, h, QImage::Format_ARGB32);
    picture_.fill(Qt::transparent);
    // Each character gets a cell of the width divided by the count, rounded half to even; e.g. 100
    // / 4 = 25, 100 / 3 = 33.
    const int cw = std::max<int>(1, static_cast<int>(platform::RoundHalfEven(double(w) / count_)));
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(20);
    {
        QPainter g(&picture_);
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < code_.size(); ++i) {
            QImage glyph(cw, h, QImage::Format_ARGB32_Premultiplied);
            glyph.fill(Qt::transparent);
            {
                QPainter gg(&glyph);
                gg.setRenderHint(QPainter::TextAntialiasing);
                gg.setFont(font);
                gg.setPen(QColor::fromRgba(kGlyphColor));
                // Each character is drawn into its own cell image, top-left aligned; a glyph wider
                // than the cell is cut at its edge.
                gg.drawText(QRect(0, 0, cw, h), Qt::AlignLeft | Qt::AlignTop, QString(code_[i]));
            }
            // The character's rectangle onto a parallelogram whose bottom edge is shifted sideways.
            const int shear = Random(kShearRange) - 15;
            // Maps (x, y) to (x + shear * y / h + i * cw, y): the top edge stays at the cell's
            // place and the bottom edge, at y = h, moves by shear pixels.
            g.setTransform(QTransform(1, 0, double(shear) / h, 1, i * cw, 0));
            g.drawImage(0, 0, glyph);
        }
    }
    // Set after the painter has ended; each of the 676 dots overwrites its pixel, glyph or empty,
    // with the semi-transparent grey, without blending.
    for (int i = 0; i < kNoiseDots; ++i) {
        const int y = Random(h);
        const int x = Random(w);
        picture_.setPixel(x, y, kNoiseColor);
    }
}

void TQelVerifyImage::Paint(QPainter& g) {
    if (picture_.isNull()) return;
    // 1:1, not rescaled when the control's size changes later.
    g.drawImage(0, 0, picture_, 0, 0, std::min(width(), picture_.width()),
                std::min(height(), picture_.height()));
}

void TQelVerifyImage::mouseReleaseEvent(QMouseEvent* e) {
    TQelControl::mouseReleaseEvent(e);
    // A click counts only for the left button released inside the control.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && OnClick) OnClick(this);
}
