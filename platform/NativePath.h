#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// File names are bytes on this system and need not be valid UTF-8. A byte that is not part of a
// valid UTF-8 sequence is carried in a QString as the lone surrogate U+DC80 + (byte - 0x80), so a
// name read from the command line comes back unchanged when it is turned into bytes again.
QString DecodeNativePath(const QByteArray& bytes);
QByteArray EncodeNativePath(const QString& path);

// True when path carries bytes that are not UTF-8 (and so cannot be handed to QFile as it is).
bool HasUndecodableBytes(const QString& path);

} // namespace platform
