#pragma once
#include <QByteArray>
#include <QEvent>
#include <cstdint>

namespace platform {

// A window message delivered as a Qt event; its event type is the message number, which for every
// message this program uses lies in Qt's user range.
class TPostedMessageEvent : public QEvent {
public:
    TPostedMessageEvent(uint32_t msg, uintptr_t wParam, intptr_t lParam)
        : QEvent(static_cast<QEvent::Type>(msg)), Msg(msg), WParam(wParam), LParam(lParam) {}
    uint32_t Msg;
    uintptr_t WParam;
    intptr_t LParam;
};

inline bool IsUserMessage(uint32_t msg) {
    return msg >= QEvent::User && msg <= QEvent::MaxUser;
}

} // namespace platform
