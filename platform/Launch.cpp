#include "platform/Launch.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostInfo>
#include <QProcess>
#include <QUrl>

namespace platform {

bool StartProgram(const QString& executable, const QStringList& arguments) {
    return QProcess::startDetached(executable, arguments, QFileInfo(executable).absolutePath());
}

bool OpenInBrowser(const QString& address) {
    const QUrl url(address);
    if (!url.isValid() || url.isEmpty()) return false;
    // Console tools have no GUI application object for the desktop services to use.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
    return QDesktopServices::openUrl(url);
}

QStringList HostNameIPv4Addresses() {
    QStringList out;
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) out << a.toString();
    return out;
}

} // namespace platform
