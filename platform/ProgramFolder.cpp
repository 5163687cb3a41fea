/*
 * Finds the running executable through /proc/self/exe, falling back to Qt's application path, and
 * gives its folder with a trailing slash.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace platform {

QString ExecutablePath() {
    // /proc/self/exe works before (and without) an application object.
    QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.symLinkTarget();
    // An empty target means the link could not be read, so Qt is asked instead.
    if (!target.isEmpty()) return target;
    return QCoreApplication::applicationFilePath();
}

QString ProgramFolder() {
    QString folder = QFileInfo(ExecutablePath()).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

} // namespace platform
