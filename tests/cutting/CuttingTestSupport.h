#pragma once
// Small helpers for the cutting-control tests: mouse events sent straight to a widget, pictures
// made of coloured cells, and painting a control into an image.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "tests/support/TestApp.h"

namespace cuttest {

inline void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    Mouse(w, QEvent::MouseButtonPress, p, b, b);
}
inline void Drag(QWidget* w, QPoint p) {
    Mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
}
inline void Hover(QWidget* w, QPoint p) {
    Mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
}
inline void Release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    Mouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}

// An image of `columns` x `rows` cells of w x h pixels; colour(column, row) fills each cell.
template <typename F> QImage Cells(int columns, int rows, int w, int h, F colour) {
    QImage img(columns * w, rows * h, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, colour(x / w, y / h, x % w, y % h));
    return img;
}

// What a control paints with its Paint operation, on a transparent ground.
template <typename C> QImage Painted(C& control) {
    QImage img(control.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter g(&img);
    control.Paint(g);
    g.end();
    return img;
}

} // namespace cuttest
