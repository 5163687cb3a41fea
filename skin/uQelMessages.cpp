#include "skin/uQelMessages.h"

#include <QCoreApplication>
#include <QObject>

intptr_t SendQelMessage(QObject* obj, int msg, uintptr_t wParam, intptr_t lParam) {
    if (!obj) return 0;
    TQelMessageEvent e(msg, wParam, lParam);
    // Without an application object Qt drops sent events; deliver directly then.
    if (QCoreApplication::instance())
        QCoreApplication::sendEvent(obj, &e);
    else
        obj->event(&e);
    return e.Result;
}
