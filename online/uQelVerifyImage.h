#pragma once
// The verification picture of the phone dialog: a short random code drawn as sheared green
// characters with grey noise. The code is made here; no server is asked.
#include <QImage>
#include <QString>
#include <random>

#include "skin/uQelControls.h"

class TQelVerifyImage : public TQelControl {
    Q_OBJECT
public:
    explicit TQelVerifyImage(QWidget* parent = nullptr);

    // The dialog has given the control its size: the first code.
    void Loaded();

    int Count() const { return count_; }
    // Ignored unless positive and different; a new code otherwise.
    void SetCount(int value);
    // A new code and picture, then a repaint.
    void Regenerate();
    QString Code() const { return code_; }
    const QImage& Picture() const { return picture_; }

    void Paint(QPainter& g) override;

    TNotifyEvent OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int Random(int range) { return std::uniform_int_distribution<int>(0, range - 1)(random_); }
    QChar RandomChar();
    void DrawPicture();

    int count_ = 4;
    QString code_;
    QImage picture_;
    std::mt19937 random_;
};
