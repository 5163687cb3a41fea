#pragma once
// A horizontal progress bar with a percentage text.
#include <QImage>
#include <QString>
#include <functional>

#include "skin/uQelControls.h"

class QPainter;
using TQelDrawProgressEvent = std::function<void(QObject* sender, QPainter& g)>;
using TQelDrawTextEvent = std::function<void(QObject* sender, QPainter& g)>;

class TQelProgress : public TQelControl {
    Q_OBJECT
public:
    // Blocks mode: blocks this wide, separated by gaps this wide, from x = 1.
    static constexpr int kBlockWidth = 10;
    static constexpr int kBlockGap = 3;

    explicit TQelProgress(QWidget* parent = nullptr);

    int Min() const { return min_; }
    void SetMin(int value);
    int Max() const { return max_; }
    void SetMax(int value);
    // Kept within Min .. Max.
    int Position() const { return position_; }
    void SetPosition(int value);
    // false: one continuous bar; true: the bar is cut into blocks.
    bool Mode() const { return mode_; }
    void SetMode(bool value);
    // The text pattern, given the percentage as a floating-point number.
    QString Format() const { return format_; }
    void SetFormat(const QString& value);
    QFont Font() const { return font(); }
    void SetFont(const QFont& value) { setFont(value); }
    QRgb FontColor() const { return fontColor_; }
    void SetFontColor(QRgb value);
    const QImage& FrameImage() const { return frameImage_; }
    const QImage& FullImage() const { return fullImage_; }
    void SetImages(const QImage& frame, const QImage& full);

    // (Position - Min) / (Max - Min); 0 for an empty range.
    double Ratio() const;
    // Width of the bar in pixels.
    int BarWidth() const;
    // The text shown now: Format applied to the percentage.
    QString Text() const;
    // A pattern with "%%" and at most one floating-point directive ("%[-][width][.precision]f",
    // also e, g and n) applied to value; empty when the pattern is not of that kind.
    static QString FormatFloat(const QString& pattern, double value);

    void Paint(QPainter& g) override;

    TQelDrawProgressEvent OnDrawProgress;
    TQelDrawTextEvent OnDrawText;

protected:
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;

private:
    void PaintProgress(QPainter& g);
    void PaintText(QPainter& g);

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    bool mode_ = false;
    QString format_ = QStringLiteral("%2.0f%%");
    QRgb fontColor_ = 0;
    QImage frameImage_;
    QImage fullImage_;
};
