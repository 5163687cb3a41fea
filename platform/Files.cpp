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
        return std::filesystem::equivalent(fa.absoluteFilePath().toStdU16String(),
                                           fb.absoluteFilePath().toStdU16String(), ec) &&
               !ec;
    }
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

QString UserDesktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

bool WriteDesktopShortcut(const QString& path, const QString& name, const QString& executable) {
    if (path.isEmpty() || QFileInfo::exists(path) || !QFileInfo(path).dir().exists()) return false;
    const QFileInfo exe(executable);
    // Quoted as desktop entries ask, so spaces in the path keep it whole.
    QString quoted = exe.absoluteFilePath();
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    f.write(
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\"\nPath=%3\nTerminal=false\n")
            .arg(name, quoted, exe.absolutePath())
            .toUtf8());
    f.close();
    // Desktops run only entries marked executable.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

} // namespace platform
