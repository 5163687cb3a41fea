/*
 * Delivers skin messages as Qt events carrying window-message style parameters. SendQelMessage
 * wraps them in a TQelMessageEvent, sends it synchronously and returns the Result the receiver
 * stored. The typed senders pack pointers into WParam or LParam and the event's accessors unpack
 * them again, so every cast between pointers and integers stays in this file.
 */
#include "skin/uQelMessages.h"

#include <QCoreApplication>
#include <QObject>

#include "skin/uQelSkins.h"

bool TQelMessageEvent::IsSkinMessage(const QEvent* e) {
    const int t = static_cast<int>(e->type());
    // The range check is followed by a dynamic_cast, so an unrelated event whose type number falls
    // in the range is not taken for a skin message.
    return t >= QM_GETREDIRECTOR && t <= QM_LAYOUTCHANGED && dynamic_cast<const TQelMessageEvent*>(e);
}

TSkinManager* TQelMessageEvent::Manager() const {
    // A zero WParam falls back to the global manager, which SkinManager() creates on first use.
    return WParam ? reinterpret_cast<TSkinManager*>(WParam) : SkinManager();
}

TSkinSchemaInfo* TQelMessageEvent::SchemaInfo() const {
    return reinterpret_cast<TSkinSchemaInfo*>(WParam);
}

QPainter* TQelMessageEvent::Painter() const {
    return reinterpret_cast<QPainter*>(WParam);
}

void TQelMessageEvent::AnswerRedirector(TMessageRedirector* redirector) const {
    // The answer is written only when the sender passed an address for it.
    if (WParam) *reinterpret_cast<TMessageRedirector**>(WParam) = redirector;
}

int TQelMessageEvent::GroupIndex() const {
    return static_cast<int>(WParam);
}

QObject* TQelMessageEvent::GroupSender() const {
    return reinterpret_cast<QObject*>(LParam);
}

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

intptr_t ForwardQelMessage(QObject* obj, const TQelMessageEvent& msg) {
    return SendQelMessage(obj, msg.Msg(), msg.WParam, msg.LParam);
}

void SendSkinChanged(QObject* obj, TSkinManager* manager, bool fullReload) {
    SendQelMessage(obj, QM_SKINCHANGED, reinterpret_cast<uintptr_t>(manager), fullReload ? 1 : 0);
}

intptr_t SendSkinSchema(QObject* obj, TSkinSchemaInfo& info) {
    return SendQelMessage(obj, QM_SKINSCHEMA, reinterpret_cast<uintptr_t>(&info), 0);
}

void SendPaintGdip(QObject* obj, QPainter& g) {
    SendQelMessage(obj, QM_PAINTGDIP, reinterpret_cast<uintptr_t>(&g), 0);
}

TMessageRedirector* SendGetRedirector(QObject* obj) {
    TMessageRedirector* r = nullptr;
    // A result of 0 means nobody handled the message; any answer written into r is ignored then.
    if (SendQelMessage(obj, QM_GETREDIRECTOR, reinterpret_cast<uintptr_t>(&r), 0) == 0) return nullptr;
    return r;
}

void SendGroupChecked(QObject* obj, int groupIndex, QObject* sender) {
    SendQelMessage(obj, QM_GROUPCHECKED, static_cast<uintptr_t>(groupIndex),
                   reinterpret_cast<intptr_t>(sender));
}
