#pragma once
// A play time in seconds shown as minutes and seconds with digit pictures.
#include <QImage>
#include <functional>
#include <vector>

#include "skin/uQelControls.h"

class TQelLedTimer : public TQelControl {
    Q_OBJECT
public:
    // The digit image: digits 0 to 9, a colon, a minus sign, side by side.
    static constexpr int kCells = 12;
    static constexpr int kColon = 10;
    static constexpr int kMinus = 11;

    explicit TQelLedTimer(QWidget* parent = nullptr);

    int Time() const { return time_; }
    void SetTime(int value);
    // Digit slots across the width; at least 1 (smaller values are ignored).
    int DigitalCount() const { return digitalCount_; }
    void SetDigitalCount(int value);
    const QImage& Image() const { return image_; }
    void SetImage(const QImage& value);

    // The cells shown for a time, from the rightmost slot leftwards.
    static std::vector<int> Cells(int time);

    void Paint(QPainter& g) override;

    TNotifyEvent OnClick;

protected:
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int time_ = 0;
    int digitalCount_ = 6;
    QImage image_;
    bool pressed_ = false;
};
