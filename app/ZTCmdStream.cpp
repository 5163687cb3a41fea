/*
 * Reads length-prefixed byte strings through a cursor whose reads never pass Size.
 * ParseHostOpenCommand caps the byte count at both the declared size and the buffer's real size,
 * then reads strings until the cursor reaches that end.
 */
#include "app/ZTCmdStream.h"

#include <QList>
#include <algorithm>
#include <cstring>

void TCmdStream::SetData(const void* data, int32_t size) {
    Data = static_cast<const uint8_t*>(data);
    Size = std::max<int32_t>(0, size);
    Position = 0;
}

uint8_t TCmdStream::ReadByte(uint8_t defaultValue) {
    // The sum is widened to 64 bits so Position + 1 cannot overflow.
    if (static_cast<int64_t>(Position) + 1 > Size) return defaultValue;
    return Data[Position++];
}

bool TCmdStream::ReadBuffer(void* dest, int32_t count) {
    if (count < 0 || static_cast<int64_t>(Position) + count > Size) return false;
    if (dest && count > 0) std::memcpy(dest, Data + Position, static_cast<size_t>(count));
    Position += count;
    return true;
}

QByteArray TCmdStream::ReadShortString() {
    const uint8_t length = ReadByte(0);
    // A zero length byte gives an empty string but still moves the cursor one byte, so the parsing
    // loop keeps advancing.
    if (length == 0) return {};
    QByteArray text(length, '\0');
    if (!ReadBuffer(text.data(), length)) return {};
    return text;
}

QList<QByteArray> ParseHostOpenCommand(uintptr_t declaredSize, const QByteArray& data) {
    // Example: a declared size of 100 with 10 bytes of data parses only those 10 bytes.
    const auto size =
        static_cast<int32_t>(std::min<uint64_t>(declaredSize, static_cast<uint64_t>(data.size())));
    TCmdStream stream;
    stream.SetData(data.constData(), size);
    QList<QByteArray> strings;
    while (stream.Position < stream.Size) {
        const int32_t before = stream.Position;
        QByteArray s = stream.ReadShortString();
        if (!s.isEmpty()) strings.append(s);
        if (stream.Position == before) break; // cannot happen, but never spin
    }
    return strings;
}
