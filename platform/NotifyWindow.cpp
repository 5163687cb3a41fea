/*
 * Turns messages that a C library posts from any thread into queued Qt events on this object. The
 * constructor points the C target at PostToWindow, and event() hands each delivered message to
 * OnMessage.
 */
#include "platform/NotifyWindow.h"

#include <QCoreApplication>

#include "platform/PostedMessage.h"

namespace platform {
namespace {
void PostToWindow(void* context, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    // Numbers outside Qt's user range are dropped, since their event type would be one of Qt's
    // own.
    if (!IsUserMessage(msg)) return;
    QCoreApplication::postEvent(static_cast<QObject*>(context), new TPostedMessageEvent(msg, wParam, lParam));
}
} // namespace

TNotifyWindow::TNotifyWindow(QObject* parent) : QObject(parent) {
    target_.context = this;
    target_.post = &PostToWindow;
}

TNotifyWindow::~TNotifyWindow() = default;

bool TNotifyWindow::event(QEvent* e) {
    if (auto* m = dynamic_cast<TPostedMessageEvent*>(e)) {
        if (OnMessage) OnMessage(m->Msg, m->WParam, m->LParam);
        return true;
    }
    return QObject::event(e);
}

} // namespace platform
