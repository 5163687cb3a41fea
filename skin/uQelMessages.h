#pragma once
#include <QEvent>
#include <QString>
#include <QStringList>
#include <cstdint>

// The skin messages. Their numbers are valid Qt event types (QEvent::User .. QEvent::MaxUser), so a
// message is delivered as a TQelMessageEvent of that type.
inline constexpr int QM_GETREDIRECTOR = 0xB801;
inline constexpr int QM_PAINTGDIP = 0xB802;
inline constexpr int QM_GROUPCHECKED = 0xB803;
inline constexpr int QM_DEFERREDLAYOUT = 0xB804;
inline constexpr int QM_SKINCHANGED = 0xB80B;
inline constexpr int QM_SKINSCHEMA = 0xB80C;
inline constexpr int QM_ADJUSTSIZE = 0xB80D;
inline constexpr int QM_LAYOUTCHANGED = 0xB80E;

// One skin message: the window message's parameters and its result travel with the event.
class TQelMessageEvent : public QEvent {
public:
    TQelMessageEvent(int msg, uintptr_t wParam, intptr_t lParam)
        : QEvent(static_cast<QEvent::Type>(msg)), WParam(wParam), LParam(lParam) {}

    int Msg() const { return static_cast<int>(type()); }

    uintptr_t WParam;
    intptr_t LParam;
    intptr_t Result = 0;
};

// Filled by the receiver of QM_SKINSCHEMA (WParam = its address); the template writer reads it.
struct TSkinSchemaInfo {
    QString Name;           // element below the mode tree; empty = none
    QString CommonName;     // element below "Common"; empty = none
    QStringList Attributes; // attribute names the receiver reads, in order
    bool HasPosition = false;
};

// Sends a skin message synchronously to obj and returns its result (0 when nobody answered).
class QObject;
intptr_t SendQelMessage(QObject* obj, int msg, uintptr_t wParam, intptr_t lParam);
