/*
 * Turns a list of "caption=width" lines into header columns and draws them left to right. Each
 * column comes from one of four state frames in the skinned column image, with a centred caption,
 * and the sorted column also gets an arrow from the two-frame sort image. Widths come from
 * ColumnWidth, which both Paint and HitTest add up from x = 0, so the drawn columns and the
 * clicked columns line up. A left press picks the sort column and flips or resets the direction,
 * moving with no button held tracks the hot column, and release and leave clear the pressed state.
 * A change of height posts a layout message to the parent.
 */
#include "controls/uQelHead.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include "skin/uQelGraphic.h"

TQelHeadControl::TQelHeadControl(QWidget* parent) : TQelControl(parent) {
    setFont(MakeGdipFont(QFont(QStringLiteral(u"宋体")), 9));
    resize(200, 20);
}

void TQelHeadControl::SetAutoSize(bool value) {
    if (autoSize_ == value) return;
    autoSize_ = value;
    if (value) AdjustSize();
}

void TQelHeadControl::SetColumns(const QStringList& lines) {
    lines_ = lines;
    // Old hot and pressed indexes could point past the new column list, so both are reset; the
    // sort column is kept.
    hotColumn_ = pressedColumn_ = -1;
    Parse();
    Invalidate();
}

void TQelHeadControl::Parse() {
    columns_.clear();
    for (const QString& line : lines_) {
        TQelHeadInfo info;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        info.Caption = eq < 0 ? line : line.left(eq);
        bool ok = false;
        // Without '=' toInt is never called, ok stays false and the width is 100; "Name=abc" also
        // fails and gets 100, while "Name= 80 " gives 80 after trimming.
        const int w = eq < 0 ? 0 : line.mid(eq + 1).trimmed().toInt(&ok);
        info.Width = ok ? w : 100;
        columns_.push_back(info);
    }
}

QString TQelHeadControl::Caption(int column) const {
    if (column < 0 || column >= ColumnCount()) return QString();
    return columns_[column].Caption;
}

int TQelHeadControl::ColumnWidth(int column) const {
    if (column < 0 || column >= ColumnCount()) return 0;
    if (columns_[column].Width != -1) return columns_[column].Width;
    // For a -1 column the width is the control width less every fixed column: with width 300 and
    // columns 100, -1, 50 the middle one gets 150. Other -1 columns are not subtracted.
    int rest = width();
    for (int i = 0; i < ColumnCount(); ++i)
        if (i != column && columns_[i].Width != -1) rest -= columns_[i].Width;
    return rest;
}

int TQelHeadControl::HitTest(int x, int y) const {
    // Points outside the control give -1, and so do points to the right of the last column.
    if (!rect().contains(x, y)) return -1;
    int start = 0;
    for (int i = 0; i < ColumnCount(); ++i) {
        const int w = ColumnWidth(i);
        if (x >= start && x < start + w) return i;
        start += w;
    }
    return -1;
}

void TQelHeadControl::resizeEvent(QResizeEvent* e) {
    TQelControl::resizeEvent(e);
    // Only a change of height matters to the parent's layout. The message is posted, so the parent
    // handles it after this resize has finished.
    if (e->oldSize().height() != e->size().height())
        if (QWidget* p = parentWidget())
            QCoreApplication::postEvent(p, new TQelMessageEvent(QM_LAYOUTCHANGED, 0, 0));
}

void TQelHeadControl::AdjustSize() {
    // The height follows the column image, whose frames are one row high; the width is left to the
    // owner.
    if (autoSize_ && !columnImage_.isNull()) resize(width(), columnImage_.height());
}

void TQelHeadControl::SkinChanged(TSkinManager*, const TSkinItem* item, bool reload) {
    // On a reload the old images go first, so a skin without them falls back to the plain drawn
    // frames.
    if (reload) columnImage_ = sortImage_ = QImage();
    if (!item) return;
    const auto image = [&](const char* name) {
        const QImage* img = nullptr;
        return item->ReadImage(QString::fromLatin1(name), img) && img ? *img : QImage();
    };
    columnImage_ = image("ColumnImage");
    sortImage_ = image("SortImage");
    item->ReadColor(QStringLiteral("FontColor"), fontColor_);
    // The flag marks the font set next as coming from the skin, and is held only around the
    // setFont call.
    skinFontChange_ = true;
    setFont(ReadSkinFont(*item, font()));
    skinFontChange_ = false;
}

void TQelHeadControl::SkinSchema(TSkinSchemaInfo& info) {
    info.Attributes << QStringLiteral("ColumnImage") << QStringLiteral("SortImage")
                    << QStringLiteral("FontColor") << QStringLiteral("FontName")
                    << QStringLiteral("FontSize");
}

void TQelHeadControl::Paint(QPainter& g) {
    const int n = ColumnCount();
    int x = 0;
    // Columns that start beyond the right edge are not drawn, though their widths are still
    // defined.
    for (int i = 0; i < n && x <= width(); ++i) {
        const int w = ColumnWidth(i);
        const QRect r(x, 0, w, height());
        // The state value picks the frame: the column image holds four equal frames side by side,
        // in the order of these states.
        const TDirectState state = !isEnabled()          ? dsDisable
                                   : i == pressedColumn_ ? dsDown
                                   : i == hotColumn_     ? dsHot
                                                         : dsNormal;
        if (OnDrawColumn) {
            OnDrawColumn(this, g, r, i, state);
        } else {
            if (!columnImage_.isNull()) {
                const int fw = columnImage_.width() / 4, fh = columnImage_.height();
                const int sx = state * fw;
                // Between columns the frame's right edge would draw a double divider.
                const int srcW = i == n - 1 ? fw : fw - 1;
                DrawImageSliced(g, columnImage_, sx, 0, srcW, fh, sx + fw / 2, fh, r.x(), r.y(), r.width(),
                                r.height());
            } else {
                g.setPen(QPen(Qt::black, 0));
                g.setBrush(Qt::NoBrush);
                g.drawRect(r.adjusted(0, 0, -1, -1));
            }
            const QString caption = columns_[i].Caption;
            const QRect text = r.adjusted(1, 0, -1, 0);
            const bool sorted = i == sortColumn_ && !sortImage_.isNull();
            const int sortW = sorted ? sortImage_.width() / 2 : 0;
            const int tw = TextWidth(font(), caption);
            const int counted = tw + (sorted ? sortW / 2 : 0);
            int tx = text.x();
            // Centring counts half of the arrow frame along with the text. With a text area 80
            // wide, a caption 40 wide and an arrow frame 8 wide, counted is 44 and tx lies 18 past
            // the area's left. Text wider than the area starts at its left edge.
            if (counted < text.width()) tx = text.x() + (text.width() - counted) / 2;
            DrawTextGdi(g, QRectF(tx, text.y(), tw + 1, text.height()), font(), 0, caption, fontColor_);
            if (sorted) {
                // The sort image holds an ascending frame then a descending frame, each half its
                // width. The arrow sits right after the caption, centred vertically.
                const int frame = descending_ ? 1 : 0;
                DrawImageSliced(g, sortImage_, frame * sortW, 0, sortW, sortImage_.height(),
                                frame * sortW + sortW, sortImage_.height(), tx + tw + 1,
                                (height() - sortImage_.height()) / 2, sortW, sortImage_.height());
            }
        }
        x += w;
    }
}

void TQelHeadControl::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    lastPoint_ = p;
    pressedColumn_ = HitTest(p.x(), p.y());
    Invalidate();
    // The press is repainted before the sort check, so a column that refuses sorting still shows
    // as pressed.
    if (pressedColumn_ < 0) return;
    bool canSort = true;
    // canSort starts true; the handler may veto sorting of this column.
    if (OnColumnSortCheck) OnColumnSortCheck(this, pressedColumn_, canSort);
    if (!canSort) return;
    // Clicking the sorted column again flips the direction; a new column always starts ascending.
    if (pressedColumn_ == sortColumn_) {
        descending_ = !descending_;
    } else {
        sortColumn_ = pressedColumn_;
        descending_ = false;
    }
    if (OnColumnSort) OnColumnSort(this, sortColumn_);
    Invalidate();
}

void TQelHeadControl::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // While the left button is held the hot column stays put, so the pressed column keeps its look
    // during the drag.
    if (!(e->buttons() & Qt::LeftButton)) {
        const int hot = HitTest(p.x(), p.y());
        if (hot != hotColumn_) {
            hotColumn_ = hot;
            Invalidate();
        }
    }
    lastPoint_ = p;
}

void TQelHeadControl::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    pressedColumn_ = -1;
    lastPoint_ = e->position().toPoint();
    Invalidate();
}

void TQelHeadControl::leaveEvent(QEvent* e) {
    TQelControl::leaveEvent(e);
    // Leaving clears both highlights, so a press still held is no longer drawn as pressed.
    hotColumn_ = pressedColumn_ = -1;
    lastPoint_ = QPoint(-1, -1);
    Invalidate();
}
