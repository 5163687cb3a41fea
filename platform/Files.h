#pragma once
// File identity and the user's desktop, as the operating system sees them.
#include <QString>

namespace platform {

// True when both names lead to the same file (canonical paths, then the same file on disk under
// another name: hard links, bind mounts), or to the same path when they do not exist.
bool IsSameFile(const QString& a, const QString& b);

// The user's desktop folder; empty when the session has none.
QString UserDesktopFolder();

// The user's desktop folder as the desktop names it (XDG_DESKTOP_DIR), created when missing; empty
// when it cannot be.
QString EnsureUserDesktopFolder();

enum class ShortcutResult { Written, Existed, Failed };
// Writes a desktop entry that starts executable, with icon (a picture file) when it exists.
ShortcutResult WriteDesktopShortcut(const QString& path, const QString& name, const QString& executable,
                                    const QString& icon);

} // namespace platform
