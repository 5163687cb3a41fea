#pragma once
// Reading controls as assistive technology does, through Qt's accessibility layer in the process.
// (The events a screen reader hears need a live bridge: the AT-SPI test listens to them.)
#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <cmath>

#include "controls/QelAccessible.h"

namespace vt_test {

inline QAccessibleInterface* Access(QObject* object) {
    InstallQelAccessibility();
    return QAccessible::queryAccessibleInterface(object);
}

// Runs an accessible action and the work it queued.
inline void DoAction(QAccessibleInterface* iface, const QString& action) {
    iface->actionInterface()->doAction(action);
    QCoreApplication::processEvents();
}

// WCAG's contrast ratio of two opaque colours (1 to 21).
inline double Contrast(QRgb a, QRgb b) {
    const auto lum = [](QRgb c) {
        const auto ch = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * ch(qRed(c)) + 0.7152 * ch(qGreen(c)) + 0.0722 * ch(qBlue(c));
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whether a focus mark around r shows: along each side, the outer or the inner line of pixels
// (corners left out) differs from the unfocused picture by at least 3:1 everywhere.
inline bool MarkStandsOut(const QImage& before, const QImage& after, const QRect& r, QString* why = nullptr) {
    const auto lineOk = [&](QPoint from, QPoint step, int count) {
        for (int i = 0; i < count; ++i) {
            const QPoint p = from + step * i;
            if (!before.rect().contains(p)) return false;
            if (Contrast(before.pixel(p) | 0xFF000000, after.pixel(p) | 0xFF000000) < 3.0) return false;
        }
        return true;
    };
    const int w = r.width(), h = r.height();
    if (w < 6 || h < 6) return false;
    struct Side {
        const char* name;
        QPoint outer, inner, step;
        int count;
    };
    const Side sides[] = {
        {"top", r.topLeft() + QPoint(2, 0), r.topLeft() + QPoint(2, 1), QPoint(1, 0), w - 4},
        {"bottom", r.bottomLeft() + QPoint(2, 0), r.bottomLeft() + QPoint(2, -1), QPoint(1, 0), w - 4},
        {"left", r.topLeft() + QPoint(0, 2), r.topLeft() + QPoint(1, 2), QPoint(0, 1), h - 4},
        {"right", r.topRight() + QPoint(0, 2), r.topRight() + QPoint(-1, 2), QPoint(0, 1), h - 4},
    };
    for (const Side& s : sides) {
        if (!lineOk(s.outer, s.step, s.count) && !lineOk(s.inner, s.step, s.count)) {
            if (why) *why = QString::fromLatin1(s.name);
            return false;
        }
    }
    return true;
}

} // namespace vt_test
