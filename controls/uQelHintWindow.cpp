/*
 * Sends hints to the program's single global tool tip with fixed settings: a 2-second interval, no
 * balloon and no title. Install creates one instance under the application and filters every
 * tool-tip event, so this tip appears below the cursor in place of Qt's own.
 */
#include "controls/uQelHintWindow.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QWidget>

#include "controls/uQelToolTip.h"
#include "platform/CodePage.h"

TQelHintWindow::TQelHintWindow(QObject* parent) : QObject(parent) {}

TQelToolTip* TQelHintWindow::Tip() const {
    return GlobalToolTip();
}

void TQelHintWindow::ActivateHint(const QRect& rect, const QByteArray& hint) {
    // The UTF-8 byte-order mark is three bytes long, so the text starts at offset 3.
    static const QByteArray bom("\xEF\xBB\xBF");
    if (hint.startsWith(bom))
        ActivateHint(rect, QString::fromUtf8(hint.mid(3)));
    else
        ActivateHint(rect, platform::FromGbk(hint));
}

void TQelHintWindow::ActivateHint(const QRect& rect, const QString& hint) {
    const QString text = hint.startsWith(QChar(0xFEFF)) ? hint.mid(1) : hint;
    TQelToolTip* tip = Tip();
    const QPoint pos = rect.topLeft();
    // The same hint at the same place keeps its timer running.
    if (hasLast_ && pos == lastPos_ && tip->Visible() && tip->Text() == text) return;
    tip->SetText(text);
    tip->SetInterval(2000);
    tip->SetBalloon(false);
    tip->SetAbsolute(false);
    tip->SetCenterTip(false);
    tip->SetTitle(QString());
    tip->SetTransparent(false);
    lastPos_ = pos;
    hasLast_ = true;
    tip->Show(pos.x(), pos.y());
}

bool TQelHintWindow::CanHide() const {
    return Tip()->CanHide();
}

TQelHintWindow* TQelHintWindow::Install() {
    // QPointer turns null if the instance is destroyed, so the next call makes and installs a new
    // one.
    static QPointer<TQelHintWindow> hint;
    if (!hint) {
        hint = new TQelHintWindow(qApp);
        qApp->installEventFilter(hint);
    }
    return hint;
}

bool TQelHintWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    auto* he = static_cast<QHelpEvent*>(e);
    const QString text = w->toolTip();
    // A widget with no tip falls through to normal handling.
    if (text.isEmpty()) return false;
    // Below the cursor, as hints are.
    ActivateHint(QRect(he->globalPos() + QPoint(0, 20), QSize()), text);
    // Returning true consumes the event, so Qt shows no tip of its own.
    return true;
}
