/*
 * Shows a short stretch of waveform around a point in the song, in a strip above a bar, with one
 * pixel column per slice of 2 × kSpanSeconds. The owner supplies the peaks through OnPeaks; while
 * it reports them unfinished, a refresh timer asks again. Follow keeps the strip up until Release,
 * Glance shows it and lets the linger timer hide it, and Release hides it and stops both timers. A
 * skin can set the colours, give the strip a position or hide it, and a hidden strip makes ShowAt
 * do nothing.
 */
#include "controls/uQelMagnifier.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "skin/uQelSkins.h"

namespace {

// Dark, like a tool tip: it reads over light and dark skins alike.
constexpr QRgb kDefaultBack = 0xFF26282C, kDefaultWave = 0xFF8FC1F0, kDefaultPoint = 0xFFFF6A4D,
               kDefaultBorder = 0xFF101113, kDefaultOutside = 0xFF17181B;

// Halfway between two colours, for the shade outside the song when a skin names none.
QRgb Between(QRgb a, QRgb b) {
    // Each channel, alpha included, is averaged with integer division: 0 and 255 give 127.
    return qRgba((qRed(a) + qRed(b)) / 2, (qGreen(a) + qGreen(b)) / 2, (qBlue(a) + qBlue(b)) / 2,
                 (qAlpha(a) + qAlpha(b)) / 2);
}

} // namespace

TQelMagnifier::TQelMagnifier(QWidget* parent) : TQelControl(parent) {
    // Never in the way of the mouse: a drag goes on on the bar below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    SetPixelHitTest(false);
    SetDefaultColors();
    linger_.setSingleShot(true);
    linger_.setInterval(kLingerMs);
    // The linger timer hides only a strip that is not held, so a Follow started in the meantime
    // keeps it up.
    connect(&linger_, &QTimer::timeout, this, [this] {
        if (!held_) hide();
    });
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, [this] { Refresh(); });
    // Starts hidden; ShowAt is the only place that shows it.
    hide();
}

void TQelMagnifier::SetSongSeconds(double seconds) {
    // Negative lengths become 0, which Paint reads as unknown, so only the part before the start
    // is shaded.
    songSeconds_ = std::max(0.0, seconds);
    if (isVisible()) Refresh();
}

void TQelMagnifier::SetColors(QRgb back, QRgb wave, QRgb point, QRgb border, QRgb outside) {
    back_ = back;
    wave_ = wave;
    pointColor_ = point;
    border_ = border;
    outside_ = outside;
    Invalidate();
}

void TQelMagnifier::SetDefaultColors() {
    SetColors(kDefaultBack, kDefaultWave, kDefaultPoint, kDefaultBorder, kDefaultOutside);
}

QRect TQelMagnifier::DefaultPlace() const {
    // Without a bar or a parent, the empty rectangle tells ShowAt to keep the current geometry.
    if (!bar_ || !parentWidget()) return QRect();
    const QRect bar(bar_->mapTo(parentWidget(), QPoint(0, 0)), bar_->size());
    // Right above the bar; pushed down inside the parent when the bar sits at its top.
    const int top = std::max(0, bar.top() - kDefaultHeight);
    return QRect(bar.left(), top, bar.width(), kDefaultHeight);
}

void TQelMagnifier::Follow(double pointSeconds) {
    held_ = true;
    // A pending linger hide is cancelled, so a strip that was glanced at and is then followed
    // stays up.
    linger_.stop();
    ShowAt(pointSeconds);
}

void TQelMagnifier::Glance(double pointSeconds) {
    ShowAt(pointSeconds);
    // While the strip is held, no linger is started, and Release does the hiding.
    if (!held_) linger_.start();
}

void TQelMagnifier::Release() {
    held_ = false;
    linger_.stop();
    refresh_.stop();
    hide();
}

void TQelMagnifier::ShowAt(double pointSeconds) {
    if (skinHidden_) return;
    point_ = pointSeconds;
    // A position from the skin wins over the default place above the bar.
    if (!skinPlaced_) {
        const QRect place = DefaultPlace();
        if (!place.isEmpty() && place != geometry()) setGeometry(place);
    }
    if (!isVisible()) {
        // Raised before showing, so it sits over sibling widgets such as the bar.
        raise();
        show();
    }
    Refresh();
}

void TQelMagnifier::Refresh() {
    const int width = std::max(0, WaveRect().width());
    // Every column starts with Min above Max, which Paint treats as no data.
    columns_.assign(static_cast<size_t>(width), TWaveColumn{1.0f, -1.0f});
    final_ = true;
    // OnPeaks gets the time range point ± kSpanSeconds and one column per pixel, and returns
    // whether its data is complete.
    if (width > 0 && OnPeaks)
        final_ = OnPeaks(this, point_ - kSpanSeconds, point_ + kSpanSeconds, columns_);
    else if (width > 0)
        final_ = false; // no peaks to be had yet
    // If the callback resized the vector, it is brought back to one column per pixel.
    if (columns_.size() != static_cast<size_t>(width))
        columns_.resize(static_cast<size_t>(width), {1.0f, -1.0f});
    // A scan still running fills in what is shown; a finished one never changes it again.
    if (!final_ && isVisible() && OnPeaks)
        refresh_.start();
    else
        refresh_.stop();
    Invalidate();
}

void TQelMagnifier::resizeEvent(QResizeEvent* e) {
    TQelControl::resizeEvent(e);
    if (isVisible()) Refresh();
}

void TQelMagnifier::Paint(QPainter& g) {
    if (!isVisible() || width() <= 0 || height() <= 0) return;
    g.fillRect(rect(), QColor::fromRgba(back_));
    const QRect band = WaveRect();
    const int n = std::min(band.width(), static_cast<int>(columns_.size()));
    if (band.width() > 0 && band.height() > 0) {
        // For example, with kSpanSeconds 5 and a band 200 wide, step is 0.05 s, and column i
        // covers 0.05 s starting at from + i × 0.05.
        const double step = 2 * kSpanSeconds / band.width();
        const double from = point_ - kSpanSeconds;
        const double mid = band.top() + band.height() / 2.0;
        const double half = band.height() / 2.0;
        for (int i = 0; i < band.width(); ++i) {
            const int x = band.left() + i;
            // Before the song's start or past its end: shaded, so the edge of the song shows.
            const double t0 = from + i * step, t1 = t0 + step;
            // A column that ends at or before 0, or starts at or after a known song end, is
            // shaded.
            if (t1 <= 0 || (songSeconds_ > 0 && t0 >= songSeconds_)) {
                g.fillRect(QRect(x, band.top(), 1, band.height()), QColor::fromRgba(outside_));
                continue;
            }
            // Columns beyond the peak data keep the background.
            if (i >= n) continue;
            const float lo = std::clamp(columns_[static_cast<size_t>(i)].Min, -1.0f, 1.0f);
            const float hi = std::clamp(columns_[static_cast<size_t>(i)].Max, -1.0f, 1.0f);
            if (columns_[static_cast<size_t>(i)].Min > columns_[static_cast<size_t>(i)].Max) continue;
            // Amplitude 1 maps to the band's top and -1 to its bottom. Bottom never goes above
            // top, so even a flat column draws one pixel.
            const int top = static_cast<int>(std::floor(mid - hi * half));
            const int bottom = std::max(top, static_cast<int>(std::ceil(mid - lo * half)) - 1);
            g.fillRect(QRect(x, top, 1, bottom - top + 1), QColor::fromRgba(wave_));
        }
        // The point marker is drawn after the wave, so it stays visible over it.
        g.fillRect(QRect(band.left() + PointColumn(), band.top(), 1, band.height()),
                   QColor::fromRgba(pointColor_));
    }
    g.setPen(QColor::fromRgba(border_));
    g.setBrush(Qt::NoBrush);
    // The border comes last, over the wave and the shading.
    g.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TQelMagnifier::SkinChanged(TSkinManager*, const TSkinItem* item, bool reload) {
    // A call with no reload and no item leaves the current look alone.
    if (!reload && !item) return;
    // Otherwise everything returns to the defaults first, so a skin without this item gets the
    // built-in strip.
    SetDefaultColors();
    skinPlaced_ = false;
    skinHidden_ = false;
    if (!item) return;
    // The reads start from the current default colours, so a colour the skin leaves out stays as
    // it was.
    QRgb back = back_, wave = wave_, point = pointColor_, border = border_, outside = outside_;
    item->ReadColor(QStringLiteral("BackColor"), back);
    item->ReadColor(QStringLiteral("WaveColor"), wave);
    item->ReadColor(QStringLiteral("PointColor"), point);
    item->ReadColor(QStringLiteral("BorderColor"), border);
    // Without an OutsideColor, the shade is halfway between the background and the border.
    if (!item->ReadColor(QStringLiteral("OutsideColor"), outside)) outside = Between(back, border);
    SetColors(back, wave, point, border, outside);
    // The common skin step places the strip where the skin says, after this.
    TSkinRect place;
    skinPlaced_ = item->ReadRect(QStringLiteral("Position"), place);
    bool hidden = false;
    skinHidden_ = item->ReadBool(QStringLiteral("Hide"), hidden) && hidden;
    // A strip the skin hides is also hidden at once, and its timers are stopped.
    if (skinHidden_) Release();
}

void TQelMagnifier::SkinSchema(TSkinSchemaInfo& info) {
    info.Attributes << QStringLiteral("BackColor") << QStringLiteral("WaveColor")
                    << QStringLiteral("PointColor") << QStringLiteral("BorderColor")
                    << QStringLiteral("OutsideColor");
}
