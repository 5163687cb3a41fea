/*
 * Shows a tool tip as a separate frameless top-level window, either a rectangle with a black frame
 * or a rounded balloon with a tail pointing at a screen point. TQelToolTip holds the text, title
 * and options and owns a TQelTipWindow, which reads them back when it measures, places and paints
 * itself. Show places the window and starts a single-shot timer that hides it. Changing the text
 * or title while the tip is visible places the window again at the same point. GlobalToolTip hands
 * out one shared instance, parented to the application.
 */
#include "controls/uQelToolTip.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>

namespace {
constexpr int kPad = 8;    // space around the content
constexpr int kTail = 10;  // height of the balloon's tail
constexpr int kRadius = 6; // balloon corners
constexpr int kClose = 14; // close button square
constexpr int kMaxWidth = 1000;
} // namespace

// The window has no parent widget and appears without taking the focus, so the owning TQelToolTip
// must delete it.
TQelTipWindow::TQelTipWindow(TQelToolTip* tip)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), tip_(tip) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

QSize TQelTipWindow::ContentSize() const {
    const QFontMetrics fm(font());
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics bm(bold);
    // The body text wraps at kMaxWidth. The 10000 height only bounds the measuring rectangle.
    const QRect body = fm.boundingRect(QRect(0, 0, kMaxWidth, 10000), Qt::TextWordWrap, tip_->Text());
    int w = body.width(), h = body.height();
    // A title row appears when there is a title or an icon. It adds a 20-pixel icon column and at
    // least 16 pixels of height plus a 4-pixel gap.
    if (!tip_->Title().isEmpty() || tip_->ICON() != ttNoneIcon) {
        const int iconW = tip_->ICON() != ttNoneIcon ? 20 : 0;
        w = std::max(w, iconW + bm.horizontalAdvance(tip_->Title()));
        h += std::max(16, bm.height()) + 4;
    }
    // The close button only takes room on balloon tips.
    if (tip_->ShowCloseButton() && tip_->Balloon()) w += kClose + 6;
    return QSize(std::min(w, kMaxWidth), h);
}

QRect TQelTipWindow::CloseRect() const {
    const int top = tailUp_ && tip_->Balloon() ? kTail : 0;
    return QRect(width() - kPad - kClose + 2, top + kPad - 2, kClose, kClose);
}

// Converts a screen point into the window's geometry. A balloon starts 16 pixels left of the point
// so that its tail sits under it, unless CenterTip centres it.
void TQelTipWindow::Place(int x, int y) {
    const QSize content = ContentSize();
    const bool balloon = tip_->Balloon();
    const int w = content.width() + 2 * kPad;
    const int h = content.height() + 2 * kPad + (balloon ? kTail : 0);
    // With no screen at the point, a huge area makes the clamping below a no-op.
    QRect area(0, 0, 1 << 20, 1 << 20);
    if (QScreen* s = QGuiApplication::screenAt(QPoint(x, y))) area = s->availableGeometry();
    int left = balloon ? x - 16 : x;
    if (tip_->CenterTip()) left = x - w / 2;
    left = std::clamp(left, area.left(), std::max(area.left(), area.right() - w + 1));
    // A balloon hangs below the point with its tail up when it fits on the screen, and otherwise
    // sits above the point with its tail down. A plain tip is always placed at y.
    tailUp_ = !balloon || y + h <= area.bottom() + 1;
    const int top = balloon ? (tailUp_ ? y : y - h) : y;
    // Keeps the 12-pixel tail clear of the rounded corners. Example: w = 200 and x - left = 16
    // gives clamp(16, 8, 182) = 16.
    tailX_ = std::clamp(x - left, kRadius + 2, w - kRadius - 12);
    setGeometry(left, top, w, h);
}

void TQelTipWindow::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor back = palette().color(QPalette::ToolTipBase);
    const QColor text = palette().color(QPalette::ToolTipText);
    const bool balloon = tip_->Balloon();
    // Half-pixel insets keep the 1-pixel antialiased outline sharp.
    QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (balloon) {
        if (tailUp_)
            body.setTop(body.top() + kTail);
        else
            body.setBottom(body.bottom() - kTail);
        QPainterPath path;
        path.addRoundedRect(body, kRadius, kRadius);
        QPainterPath tail;
        if (tailUp_) {
            tail.moveTo(tailX_, body.top() + 1);
            tail.lineTo(tailX_ - 1, 0.5);
            tail.lineTo(tailX_ + 12, body.top() + 1);
        } else {
            tail.moveTo(tailX_, body.bottom() - 1);
            tail.lineTo(tailX_ - 1, height() - 0.5);
            tail.lineTo(tailX_ + 12, body.bottom() - 1);
        }
        tail.closeSubpath();
        // The tail triangle is united with the rounded body so the outline is drawn as one shape,
        // with no line across the join.
        path = path.united(tail);
        g.setPen(QPen(text, 1));
        g.setBrush(back);
        g.drawPath(path);
    } else {
        g.setRenderHint(QPainter::Antialiasing, false);
        g.fillRect(rect(), back);
        // A plain tip gets a black 1-pixel frame.
        g.setPen(Qt::black);
        g.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    g.setRenderHint(QPainter::Antialiasing, false);
    int y = static_cast<int>(body.top()) + kPad;
    const int x = kPad;
    g.setPen(text);
    if (!tip_->Title().isEmpty() || tip_->ICON() != ttNoneIcon) {
        int tx = x;
        if (tip_->ICON() != ttNoneIcon) {
            static const QStyle::StandardPixmap icons[] = {
                QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxInformation,
                QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
            // ICON() indexes this four-entry table directly.
            style()->standardIcon(icons[tip_->ICON()]).paint(&g, QRect(x, y, 16, 16));
            tx += 20;
        }
        QFont bold = font();
        bold.setBold(true);
        g.setFont(bold);
        g.drawText(QRect(tx, y, width() - tx - kPad, 16), Qt::AlignLeft | Qt::AlignVCenter, tip_->Title());
        y += std::max(16, QFontMetrics(bold).height()) + 4;
        g.setFont(font());
    }
    g.drawText(QRect(x, y, width() - 2 * kPad, height() - y), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               tip_->Text());
    if (balloon && tip_->ShowCloseButton()) {
        const QRect c = CloseRect().adjusted(3, 3, -3, -3);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(text, 1.4));
        g.drawLine(c.topLeft(), c.bottomRight() + QPoint(1, 1));
        g.drawLine(c.topRight() + QPoint(1, 0), c.bottomLeft() + QPoint(0, 1));
    }
}

void TQelTipWindow::mousePressEvent(QMouseEvent*) {
    // A click on the tip (its close button included) dismisses it.
    tip_->ClosedBySystem();
}

// ---------------------------------------------------------------------------------------------

TQelToolTip::TQelToolTip(QObject* parent) : QObject(parent) {
    // The window's first Place happens in Show, so nothing is measured until then.
    window_ = new TQelTipWindow(this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TQelToolTip::Hide);
}

TQelToolTip::~TQelToolTip() {
    // window_ is a guarded pointer, so a window already destroyed elsewhere reads as null here.
    delete window_.data();
}

void TQelToolTip::SetText(const QString& value) {
    if (text_ == value) return;
    text_ = value;
    if (visible_ && window_) {
        window_->Place(point_.x(), point_.y());
        window_->update();
    }
}

void TQelToolTip::SetTitle(const QString& value) {
    if (title_ == value) return;
    title_ = value;
    if (visible_ && window_) {
        window_->Place(point_.x(), point_.y());
        window_->update();
    }
}

void TQelToolTip::SetTransparent(bool value) {
    transparent_ = value;
    if (window_) window_->setAttribute(Qt::WA_TransparentForMouseEvents, value);
}

void TQelToolTip::Show(int x, int y) {
    // Hiding first stops any running timer, so a new Show always starts a fresh interval.
    Hide();
    if (!window_) return;
    point_ = QPoint(x, y);
    window_->Place(x, y);
    window_->show();
    window_->raise();
    visible_ = true;
    // An interval of 0 or less keeps the tip up until Hide is called.
    if (interval_ > 0) timer_.start(interval_);
}

void TQelToolTip::Hide() {
    if (window_) window_->hide();
    visible_ = false;
    timer_.stop();
}

void TQelToolTip::ClosedBySystem() {
    Hide();
}

TQelToolTip* GlobalToolTip() {
    // The instance is created on first use and parented to the application. The guarded pointer
    // lets a new one be made if it has been deleted.
    static QPointer<TQelToolTip> tip;
    if (!tip) tip = new TQelToolTip(qApp);
    return tip;
}
