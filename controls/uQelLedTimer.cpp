/*
 * Turns a time in seconds into picture cells and draws them from the right edge leftwards. Each
 * cell is cut from the digit image and scaled into a slot of width / DigitalCount pixels. Cells
 * works out which cells to show, and Paint only draws them.
 */
#include "controls/uQelLedTimer.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "skin/uQelGraphic.h"

TQelLedTimer::TQelLedTimer(QWidget* parent) : TQelControl(parent) {
    SetPixelHitTest(false);
    resize(78, 21);
}

void TQelLedTimer::SetTime(int value) {
    if (value == time_) return;
    time_ = value;
    Invalidate();
}

void TQelLedTimer::SetDigitalCount(int value) {
    // Values below 1 are refused, which keeps the slot division in Paint well defined.
    if (value == digitalCount_ || value < 1) return;
    digitalCount_ = value;
    Invalidate();
}

void TQelLedTimer::SetImage(const QImage& value) {
    image_ = value;
    Invalidate();
}

std::vector<int> TQelLedTimer::Cells(int time) {
    // 64 bits, so the lowest integer has a magnitude too.
    const int64_t s = std::llabs(static_cast<int64_t>(time));
    std::vector<int> cells;
    // For -125, the magnitude is 125: seconds digits 5 then 2, the colon, minutes digits 5 then 0
    // are wrong here, so read on: minutes 2 then 0, then the minus, which reads -02:05 from left
    // to right.
    cells.push_back(static_cast<int>(s % 60 % 10));
    cells.push_back(static_cast<int>(s % 60 / 10));
    cells.push_back(kColon);
    int64_t minutes = s / 60;
    cells.push_back(static_cast<int>(minutes % 10));
    minutes /= 10;
    cells.push_back(static_cast<int>(minutes % 10)); // the minutes' tens are always shown
    minutes /= 10;
    // Hours are not split out: 6000 seconds gives 100 minutes, shown as 100:00.
    while (minutes > 0) {
        cells.push_back(static_cast<int>(minutes % 10));
        minutes /= 10;
    }
    if (time < 0) cells.push_back(kMinus);
    return cells;
}

void TQelLedTimer::Paint(QPainter& g) {
    // Without room for all 12 cells the image cannot be cut, and nothing is drawn.
    if (image_.width() < kCells) return;
    const int cw = image_.width() / kCells;
    const int ih = image_.height();
    // With the default size of 78 by 21 and 6 slots, each slot is 13 pixels wide.
    const int slot = width() / digitalCount_;
    int x = width();
    for (int cell : Cells(time_)) {
        x -= slot;
        const int sx = cell * cw;
        // The whole cell is scaled into its slot.
        DrawImageSliced(g, image_, sx, 0, cw, ih, sx + cw, ih, x, 0, slot, height());
    }
}

void TQelLedTimer::SkinChanged(TSkinManager*, const TSkinItem* item, bool reload) {
    if (reload) image_ = QImage();
    if (item) {
        const QImage* img = nullptr;
        // A skin without an Image clears the picture, so the timer then draws nothing.
        image_ = item->ReadImage(QStringLiteral("Image"), img) && img ? *img : QImage();
        int count = 0;
        if (item->ReadInteger(QStringLiteral("DigitalCount"), count) && count >= 1) digitalCount_ = count;
    }
    Invalidate();
}

void TQelLedTimer::SkinSchema(TSkinSchemaInfo& info) {
    info.Attributes << QStringLiteral("Image") << QStringLiteral("DigitalCount");
}

void TQelLedTimer::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() == Qt::LeftButton) pressed_ = true;
}

void TQelLedTimer::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    // A click needs the release to land inside the control after a left press on it.
    if (rect().contains(e->position().toPoint()) && OnClick) OnClick(this);
}
