#pragma once
// File identity and the user's desktop, as the operating system sees them.
#include <QString>

namespace platform {

// True when both names lead to the same file (canonical paths, then the same file on disk under
// another name: hard links, bind mounts), or to the same path when they do not exist.
bool IsSameFile(const QString& a, const QString& b);

// The user's desktop folder; empty when the session has none.
QString UserDesktopFolder();

// Writes a desktop entry that starts executable; false when it exists already or cannot be written.
bool WriteDesktopShortcut(const QString& path, const QString& name, const QString& executable);

} // namespace platform
