#pragma once
#include <QByteArray>
#include <QList>
#include <cstdint>

// A read cursor over a byte buffer it does not own; every read stays inside Size.
class TCmdStream {
public:
    void SetData(const void* data, int32_t size);
    uint8_t ReadByte(uint8_t defaultValue);
    // False (Position unchanged) when fewer than count bytes remain; dest may be null to skip.
    bool ReadBuffer(void* dest, int32_t count);
    // A length byte, then that many bytes; empty when they are not all there (the length stays read).
    QByteArray ReadShortString();

    const uint8_t* Data = nullptr;
    int32_t Size = 0;
    int32_t Position = 0;
};

// The host's open command: short strings, up to min(declaredSize, data size) bytes. Returns the
// non-empty strings in order.
QList<QByteArray> ParseHostOpenCommand(uintptr_t declaredSize, const QByteArray& data);
