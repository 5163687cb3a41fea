#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// Reads one value of an INI-style settings file the way the original system's profile reader does:
// section and key names compare case-insensitively, surrounding blanks and one pair of matching
// quotes around the value are dropped, and the value is cut to bufferSize - 1 bytes. A missing
// file, section or key gives defaultValue (cut the same way). Values are bytes as stored.
QByteArray GetPrivateProfileString(const QByteArray& section, const QByteArray& key,
                                   const QByteArray& defaultValue, const QString& fileName, int bufferSize);

} // namespace platform
