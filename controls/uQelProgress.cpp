/*
 * Draws a progress bar: a frame image (or a white box with a black border), a bar as wide as
 * Position's share of Min .. Max (optionally cut into blocks by clipping), then the Format text
 * for the percentage. Either step can be replaced by the owner through OnDrawProgress or
 * OnDrawText. FormatFloat is a small printf-like formatter that takes one floating-point directive
 * and returns empty text for any pattern it does not accept, which makes PaintText draw nothing.
 * Every setter ends in Invalidate.
 */
#include "controls/uQelProgress.h"

#include <QAccessible>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <cstdio>

#include "platform/Numeric.h"
#include "skin/uQelGraphic.h"

TQelProgress::TQelProgress(QWidget* parent) : TQelControl(parent) {
    resize(150, 17);
}

void TQelProgress::SetMin(int value) {
    if (value == min_) return;
    min_ = value;
    Invalidate();
}

void TQelProgress::SetMax(int value) {
    if (value == max_) return;
    max_ = value;
    Invalidate();
}

void TQelProgress::SetPosition(int value) {
    // Clamped to Max first and then to Min, so if Min > Max the result is Min: with Min 10, Max 5,
    // 7 becomes 5 and then 10.
    if (value > max_) value = max_;
    if (value < min_) value = min_;
    const bool changed = value != position_;
    position_ = value;
    Invalidate();
    // The repaint always happens; accessibility hears only of a real change.
    if (changed && QAccessible::isActive()) {
        QAccessibleValueChangeEvent ev(this, value);
        QAccessible::updateAccessibility(&ev);
    }
}

void TQelProgress::SetMode(bool value) {
    if (value == mode_) return;
    mode_ = value;
    Invalidate();
}

void TQelProgress::SetFormat(const QString& value) {
    if (value == format_) return;
    format_ = value;
    Invalidate();
}

void TQelProgress::SetFontColor(QRgb value) {
    fontColor_ = value;
    Invalidate();
}

void TQelProgress::SetImages(const QImage& frame, const QImage& full) {
    frameImage_ = frame;
    fullImage_ = full;
    Invalidate();
}

double TQelProgress::Ratio() const {
    // An empty range has no progress to show (rather than a division by zero).
    if (max_ == min_) return 0;
    return (static_cast<double>(position_) - min_) / (static_cast<double>(max_) - min_);
}

int TQelProgress::BarWidth() const {
    // The 2 border pixels are left out: width 150 at Position 25 of 0 .. 100 gives 148 * 0.25 =
    // 37.
    return static_cast<int>(platform::RoundHalfEven((width() - 2) * Ratio()));
}

QString TQelProgress::Text() const {
    return FormatFloat(format_, Ratio() * 100);
}

namespace {

// Fixed notation with halves rounded away from zero, as the pattern language rounds.
QString Fixed(double value, int precision) {
    double v = value;
    // std::round takes halves away from zero (2.5 to 3, -2.5 to -3); the scaling is only done
    // where the scaled value stays within reach of a double, otherwise printf's own rounding
    // stands.
    if (precision <= 9 && std::fabs(value) < 1e9) {
        const double scale = std::pow(10.0, precision);
        v = std::round(value * scale) / scale;
    }
    return QString::asprintf("%.*f", precision, v);
}

// Thousands separators in the integer part of a fixed number.
QString Grouped(const QString& fixed) {
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    const qsizetype end = dot < 0 ? fixed.size() : dot;
    const qsizetype begin = fixed.startsWith(QLatin1Char('-')) ? 1 : 0;
    QString out = fixed;
    // Inserting from the right keeps the earlier indices valid: "-1234567.50" becomes
    // "-1234,567.50", then "-1,234,567.50"; the sign is never followed by a comma.
    for (qsizetype i = end - 3; i > begin; i -= 3)
        out.insert(i, QLatin1Char(','));
    return out;
}

} // namespace

QString TQelProgress::FormatFloat(const QString& pattern, double value) {
    // NaN and infinities give empty text.
    if (!std::isfinite(value)) return QString();
    QString out;
    bool used = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        // A lone '%' at the end makes the pattern invalid.
        if (++i >= pattern.size()) return QString();
        if (pattern.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // One value is given, so one directive may use it.
        if (used) return QString();
        used = true;
        bool left = false;
        if (pattern.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        const auto number = [&](int& n) {
            bool any = false;
            n = 0;
            // Only ASCII digits count. Past 999 the lambda stops at a digit and returns false, so
            // the pattern is rejected.
            while (i < pattern.size() && pattern.at(i).isDigit() && pattern.at(i).unicode() < 128) {
                n = n * 10 + (pattern.at(i).unicode() - '0');
                if (n > 999) return false;
                ++i;
                any = true;
            }
            return any;
        };
        int width = 0, precision = -1;
        // A width taken from an argument ('*') is not supported.
        if (!number(width) && i < pattern.size() && pattern.at(i) == QLatin1Char('*')) return QString();
        if (i < pattern.size() && pattern.at(i) == QLatin1Char('.')) {
            ++i;
            if (!number(precision)) return QString();
        }
        if (i >= pattern.size()) return QString();
        QString text;
        switch (pattern.at(i).toLower().unicode()) {
        case 'f':
            // Two decimals by default, at most 18.
            text = Fixed(value, precision < 0 ? 2 : std::min(precision, 18));
            break;
        case 'n':
            text = Grouped(Fixed(value, precision < 0 ? 2 : std::min(precision, 18)));
            break;
        case 'e':
            // Here precision counts significant digits, so printf gets one fewer after the point:
            // "%.3e" with 12.345 gives "1.23E+01"; the default is 15 digits.
            text = QString::asprintf("%.*E", precision < 0 ? 14 : std::max(0, std::min(precision, 18) - 1),
                                     value);
            break;
        case 'g':
            // 15 significant digits by default, at least 1.
            text =
                QString::asprintf("%.*G", precision < 0 ? 15 : std::max(1, std::min(precision, 18)), value);
            break;
        default:
            return QString();
        }
        // Spaces pad to the width, after the text with '-': the default "%2.0f%%" with 7 gives "
        // 7%".
        if (text.size() < width) {
            const QString pad(width - text.size(), QLatin1Char(' '));
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

void TQelProgress::PaintProgress(QPainter& g) {
    const int w = width(), h = height();
    if (!frameImage_.isNull()) {
        DrawImageSliced(g, frameImage_, 0, 0, frameImage_.width(), frameImage_.height(),
                        frameImage_.width() / 2, frameImage_.height() / 2, 0, 0, w, h);
    } else {
        g.fillRect(QRect(0, 0, w, h), Qt::white);
        g.setPen(QPen(Qt::black, 0));
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRect(0, 0, w - 1, h - 1));
    }
    g.save();
    if (mode_) {
        QRegion blocks;
        for (int x = 1; x < 1 + w; x += kBlockWidth + kBlockGap)
            blocks += QRect(x, 0, std::min(kBlockWidth, 1 + w - x), h);
        g.setClipRegion(blocks, Qt::IntersectClip);
    }
    const int bar = BarWidth();
    if (!fullImage_.isNull()) {
        // The full image starts at x = 1 and spans the whole height, so its own slices take the
        // place of the border.
        DrawImageSliced(g, fullImage_, 0, 0, fullImage_.width(), fullImage_.height(), fullImage_.width() / 2,
                        fullImage_.height() / 2, 1, 0, bar, h);
    } else if (bar > 0) {
        // The fallback bar stays inside the 1-pixel border.
        const QRect r(1, 1, bar, h - 2);
        g.fillRect(r, Qt::red);
        g.setPen(QPen(Qt::red, 0));
        g.setBrush(Qt::NoBrush);
        g.drawRect(r);
    }
    g.restore();
}

void TQelProgress::PaintText(QPainter& g) {
    // Zero alpha, as a skin without FontColor leaves it, means no text.
    if (qAlpha(fontColor_) == 0) return;
    const QString text = Text();
    if (text.isEmpty()) return;
    // Drawn opaque whatever alpha the colour had.
    DrawTextGdi(g, QRectF(0, 0, width(), height()), font(), 1, text, 0xFF000000 | (fontColor_ & 0x00FFFFFF));
}

void TQelProgress::Paint(QPainter& g) {
    // An owner hook replaces the default drawing rather than adding to it.
    if (OnDrawProgress)
        OnDrawProgress(this, g);
    else
        PaintProgress(g);
    if (OnDrawText)
        OnDrawText(this, g);
    else
        PaintText(g);
}

void TQelProgress::SkinChanged(TSkinManager*, const TSkinItem* item, bool) {
    if (!item) return;
    if (!item->ReadColor(QStringLiteral("FontColor"), fontColor_)) fontColor_ = 0;
    const QImage* frame = nullptr;
    const QImage* full = nullptr;
    // The frame keeps its own colours; the bar follows the tint.
    const bool hasFrame = item->ReadImage(QStringLiteral("FrameImage"), frame, true) && frame;
    const bool hasFull = item->ReadImage(QStringLiteral("FullImage"), full) && full;
    // An empty image brings back the drawn white box or red bar.
    SetImages(hasFrame ? *frame : QImage(), hasFull ? *full : QImage());
}

void TQelProgress::SkinSchema(TSkinSchemaInfo& info) {
    info.HasPosition = false;
    info.Attributes << QStringLiteral("FontColor") << QStringLiteral("FrameImage")
                    << QStringLiteral("FullImage");
}
