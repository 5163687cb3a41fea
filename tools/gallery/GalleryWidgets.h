#pragma once
// Small builders shared by the gallery's pages.
#include <QRect>
#include <QString>
#include <QWidget>

#include "controls/uQelLabel.h"

namespace gallery {

template <typename T> T* Make(QWidget* parent, const char* name, QRect bounds) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(bounds);
    return w;
}

// Aligned by the left edge: the label grows to the right, centred on the row.
inline TQelLabel* Label(QWidget* parent, const char* name, const QString& caption, QPoint at) {
    auto* l = Make<TQelLabel>(parent, name, QRect(at, QSize(10, 18)));
    l->SetCaption(caption);
    return l;
}

} // namespace gallery
