#pragma once
// Small builders shared by the gallery's pages.
#include <QRect>
#include <QString>
#include <QWidget>

#include "controls/uQelLabel.h"
#include "skin/uQelForm.h"

namespace gallery {

// Aligned by the left edge: the label grows to the right, centred on the row.
inline TQelLabel* Label(QWidget* parent, const char* name, const QString& caption, QPoint at) {
    auto* l = MakeControl<TQelLabel>(parent, name, QRect(at, QSize(10, 18)));
    l->SetCaption(caption);
    return l;
}

} // namespace gallery
