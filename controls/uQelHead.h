/*
 * Declares the column header control, its parsed column record, and the callback types it raises
 * for sorting, for custom column drawing and for the sort veto.
 */
#pragma once
// A column header with sort indication; the tree list splits its rows by these columns.
#include <QImage>
#include <QStringList>
#include <functional>
#include <vector>

#include "skin/uQelControls.h"

class QPainter;

// One parsed column: "caption=width" (-1: the rest of the width; not a number: 100).
struct TQelHeadInfo {
    QString Caption;
    // Parse sets this in every case, so the default is seen only on a record built elsewhere.
    int Width = 100;
};

using THeadColumnNotify = std::function<void(QObject* sender, int column)>;
using TDrawHeadEvent =
    std::function<void(QObject* sender, QPainter& g, const QRect& rect, int column, TDirectState state)>;
using THeadColumnSortCheckEvent = std::function<void(QObject* sender, int column, bool& canSort)>;

class TQelHeadControl : public TQelControl {
    Q_OBJECT
public:
    explicit TQelHeadControl(QWidget* parent = nullptr);

    bool AutoSize() const override { return autoSize_; }
    void SetAutoSize(bool value);
    QStringList Columns() const { return lines_; }
    void SetColumns(const QStringList& lines);
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    QString Caption(int column) const;
    // 0 out of range; -1 columns take what the others leave.
    int ColumnWidth(int column) const;
    // The column under (x, y), or -1.
    int HitTest(int x, int y) const;
    int HotColumn() const { return hotColumn_; }
    int PressedColumn() const { return pressedColumn_; }
    int SortColumn() const { return sortColumn_; }
    bool Descending() const { return descending_; }
    QRgb FontColor() const { return fontColor_; }

    void AdjustSize() override;
    void Paint(QPainter& g) override;

    // Called after a press has updated SortColumn and Descending, with the new sort column.
    THeadColumnNotify OnColumnSort;
    // When set, it draws the whole column, caption and sort arrow included, and the skin images
    // are not used.
    TDrawHeadEvent OnDrawColumn;
    THeadColumnSortCheckEvent OnColumnSortCheck;

protected:
    void SkinChanged(TSkinManager* manager, const TSkinItem* item, bool reload) override;
    void SkinSchema(TSkinSchemaInfo& info) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void Parse();

    bool autoSize_ = true;
    QStringList lines_;
    // Rebuilt from lines_ by Parse; its indexes are the column numbers used everywhere else.
    std::vector<TQelHeadInfo> columns_;
    // -1 means no column. The hot column follows the mouse, and the pressed column follows the
    // held left button.
    int hotColumn_ = -1;
    int pressedColumn_ = -1;
    // -1 until the first accepted click; kept across SetColumns.
    int sortColumn_ = -1;
    bool descending_ = false;
    // The last mouse position, or (-1, -1) once the mouse has left.
    QPoint lastPoint_{-1, -1};
    QRgb fontColor_ = 0xFF000000;
    // Four state frames side by side; when it is null, plain black frames are drawn instead.
    QImage columnImage_;
    QImage sortImage_;
};
