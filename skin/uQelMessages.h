#pragma once
#include <QEvent>
#include <QString>
#include <QStringList>
#include <cstdint>

class QObject;
class QPainter;
class TMessageRedirector;
class TSkinManager;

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

// Filled by the receiver of QM_SKINSCHEMA (WParam = its address); the template writer reads it.
struct TSkinSchemaInfo {
    QString Name;           // element below the mode tree; empty = none
    QString CommonName;     // element below "Common"; empty = none
    QStringList Attributes; // attribute names the receiver reads, in order
    bool HasPosition = false;
};

// One skin message: the window message's parameters and its result travel with the event. The
// payloads are read through the typed views below, never by casting WParam or LParam, so that every
// cast lives in uQelMessages.cpp.
class TQelMessageEvent : public QEvent {
public:
    TQelMessageEvent(int msg, uintptr_t wParam, intptr_t lParam)
        : QEvent(static_cast<QEvent::Type>(msg)), WParam(wParam), LParam(lParam) {}

    int Msg() const { return static_cast<int>(type()); }
    // Whether e is one of the skin messages.
    static bool IsSkinMessage(const QEvent* e);

    // QM_SKINCHANGED: the manager that sent it, or the global one when the sender named none.
    TSkinManager* Manager() const;
    // QM_SKINCHANGED: true after a full reload, false when only the tint changed.
    bool FullReload() const { return LParam != 0; }
    // QM_SKINSCHEMA: the record to fill; null when the sender gave none.
    TSkinSchemaInfo* SchemaInfo() const;
    // QM_PAINTGDIP: the painter to draw on; null when the sender gave none.
    QPainter* Painter() const;
    // QM_GETREDIRECTOR: hands the receiver's redirector back to the sender (when it asked for one).
    void AnswerRedirector(TMessageRedirector* redirector) const;
    // QM_GROUPCHECKED: the button group index and the check button that became checked.
    int GroupIndex() const;
    QObject* GroupSender() const;

    uintptr_t WParam;
    intptr_t LParam;
    intptr_t Result = 0;
};

// Sends a skin message synchronously to obj and returns its result (0 when nobody answered).
intptr_t SendQelMessage(QObject* obj, int msg, uintptr_t wParam, intptr_t lParam);
// The same message with the same parameters to another receiver (passing it down a control tree).
intptr_t ForwardQelMessage(QObject* obj, const TQelMessageEvent& msg);

// Typed senders of the messages with payloads.
void SendSkinChanged(QObject* obj, TSkinManager* manager, bool fullReload);
// Non-zero when obj filled info.
intptr_t SendSkinSchema(QObject* obj, TSkinSchemaInfo& info);
void SendPaintGdip(QObject* obj, QPainter& g);
// The redirector attached to obj, or null.
TMessageRedirector* SendGetRedirector(QObject* obj);
void SendGroupChecked(QObject* obj, int groupIndex, QObject* sender);
