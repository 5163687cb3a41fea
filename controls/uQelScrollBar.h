#pragma once
// A scroll bar drawn entirely from three skin images: arrows, track and thumb.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <memory>

#include "skin/uQelControls.h"

class QTimer;

enum TScrollBarKind { sbHorizontal = 0, sbVertical = 1 };

class TQelScrollBar : public TQelControl {
    Q_OBJECT
public:
    // Parts along the bar, in hit-test order.
    enum Part : int { spNone = 0, spFirstArrow, spSecondArrow, spThumb, spTrackBefore, spTrackAfter };
    static constexpr int kFirstDelay = 400;
    static constexpr int kRepeatInterval = 60;
    static constexpr int kMinThumb = 8;

    // A part's start and length along the long axis.
    struct TPartSpan {
        int Start = 0;
        int Length = 0;
        bool operator==(const TPartSpan&) const = default;
    };

    explicit TQelScrollBar(QWidget* parent = nullptr);
    ~TQelScrollBar() override;

    bool AutoSize() const override { return autoSize_; }
    void SetAutoSize(bool value);
    int ScrollBarSize() const { return scrollBarSize_; }
    void SetScrollBarSize(int value);
    int Min() const { return min_; }
    void SetMin(int value);
    int Max() const { return max_; }
    void SetMax(int value);
    int Page() const { return page_; }
    void SetPage(int value);
    // The position as seen by listeners: follows a dragged thumb.
    int Pos() const { return GetPos(); }
    void SetPos(int value);
    TScrollBarKind Kind() const { return kind_; }
    void SetKind(TScrollBarKind value);
    bool AutoVisible() const { return autoVisible_; }
    void SetAutoVisible(bool value);
    int SmallChange() const { return smallChange_; }
    void SetSmallChange(int value);

    // The one way the range changes; ignored while the thumb is dragged.
    void SetParams(int min, int max, int page, int pos, bool notify);
    int GetPos() const;

    // Geometry along the long axis; a part that does not exist has length 0.
    TPartSpan PartSpan(int part) const;
    QRect PartRect(int part) const;
    int HitTest(const QPoint& p) const;
    int PressedPart() const { return pressedPart_; }
    bool ThumbDragged() const { return pressedPart_ == spThumb; }
    // The repeat timer (null outside a press), and what its ticks run.
    const QTimer* RepeatTimer() const { return timer_.get(); }
    void RepeatTick();

    void AdjustSize() override;
    void Paint(QPainter& g) override;

    TNotifyEvent OnChange;

protected:
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    int Length() const { return kind_ == sbVertical ? height() : width(); }
    int Thickness() const { return kind_ == sbVertical ? width() : height(); }
    int Along(const QPoint& p) const { return kind_ == sbVertical ? p.y() : p.x(); }
    int Across(const QPoint& p) const { return kind_ == sbVertical ? p.x() : p.y(); }
    int ArrowLength() const;
    int Clamped(int pos) const;
    void Step(int part);
    void ApplyThickness();
    void LayoutChanged();
    int StateFrame(int part, const QPoint& cursor, int thickness) const;
    void PaintVertical(QPainter& g, int thickness, int length, const QPoint& cursor);

    bool autoSize_ = true;
    int scrollBarSize_;
    int min_ = 0;
    int max_ = 100;
    int page_ = 10;
    int pos_ = 0;
    TScrollBarKind kind_ = sbVertical;
    bool autoVisible_ = true;
    int smallChange_ = 1;

    int pressedPart_ = spNone;
    QPoint pressPoint_{-1, -1};
    QPoint lastPoint_{-1, -1};
    int dragOffset_ = 0;
    int reportedPos_ = 0; // what the last thumb step told the listeners
    std::unique_ptr<QTimer> timer_;
    bool applyingThickness_ = false;

    QImage btnImage_;
    QImage backImage_;
    QImage thumbImage_;
};
