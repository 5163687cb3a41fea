/*
 * Compares file names by the file they lead to and writes desktop entries. WriteDesktopShortcut
 * builds the entry text and creates the file only when it does not exist yet. It removes the file
 * again when writing fails, and otherwise marks it executable.
 */
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

namespace platform {

bool IsSameFile(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists()) {
        if (fa.canonicalFilePath() == fb.canonicalFilePath()) return true;
        std::error_code ec;
        // Different canonical paths can still be one file, such as two hard links; equivalent
        // compares the files themselves, and any error it reports counts as different.
        return std::filesystem::equivalent(fa.absoluteFilePath().toStdU16String(),
                                           fb.absoluteFilePath().toStdU16String(), ec) &&
               !ec;
    }
    // When either name does not exist, the absolute paths are compared as text.
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

QString UserDesktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString EnsureUserDesktopFolder() {
    const QString folder = UserDesktopFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) return QString();
    return folder;
}

ShortcutResult WriteDesktopShortcut(const QString& path, const QString& name, const QString& executable,
                                    const QString& icon) {
    if (path.isEmpty()) return ShortcutResult::Failed;
    if (QFileInfo::exists(path)) return ShortcutResult::Existed;
    if (!QFileInfo(path).dir().exists()) return ShortcutResult::Failed;
    const QFileInfo exe(executable);
    // Quoted as desktop entries ask, so spaces in the path keep it whole.
    QString quoted = exe.absoluteFilePath();
    // Backslashes are doubled before quotes are escaped, so the backslash added before a quote is
    // not doubled again.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    QString entry =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\"\nPath=%3\nTerminal=false\n")
            .arg(name, quoted, exe.absolutePath());
    if (!icon.isEmpty() && QFileInfo(icon).isFile())
        entry += QStringLiteral("Icon=%1\n").arg(QFileInfo(icon).absoluteFilePath());
    QFile f(path);
    // NewOnly fails if the file appeared after the check above, so an existing file is never
    // truncated.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return ShortcutResult::Failed;
    const QByteArray bytes = entry.toUtf8();
    const bool written = f.write(bytes) == bytes.size();
    f.close();
    if (!written || f.error() != QFileDevice::NoError) {
        f.remove();
        return ShortcutResult::Failed;
    }
    // Desktops run only entries marked executable.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return ShortcutResult::Written;
}

} // namespace platform
