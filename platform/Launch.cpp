#include "platform/Launch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <utility>

#include "platform/DebugLog.h"

namespace platform {

bool StartProgram(const QString& executable, const QStringList& arguments) {
    return QProcess::startDetached(executable, arguments, QFileInfo(executable).absolutePath());
}

void OpenInBrowser(const QString& address, std::function<void()> noBrowser) {
    // Told once, after this call has returned, on the main thread.
    auto answered = std::make_shared<bool>(false);
    const auto fail = [answered, noBrowser = std::move(noBrowser)] {
        if (std::exchange(*answered, true) || !noBrowser) return;
        QTimer::singleShot(0, QCoreApplication::instance(), noBrowser);
    };
    const QUrl url(address);
    // The desktop's opener hands the address to the browser the user chose; without one, the
    // browser the user named in $BROWSER.
    QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        const QString named = qEnvironmentVariable("BROWSER").section(QLatin1Char(':'), 0, 0);
        if (!named.isEmpty()) opener = QStandardPaths::findExecutable(named);
    }
    if (!url.isValid() || url.isEmpty() || opener.isEmpty()) {
        fail();
        return;
    }
    // Owned by the application: a browser the opener started stays when the program ends, and the
    // opener itself is never left behind unwatched.
    auto* process = new QProcess(QCoreApplication::instance());
    const auto log = [process](QProcess::ProcessChannel channel) {
        process->setReadChannel(channel);
        while (process->canReadLine())
            DebugOutput(QStringLiteral("[browser] ") + QString::fromLocal8Bit(process->readLine()).trimmed());
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [log] { log(QProcess::StandardOutput); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [log] { log(QProcess::StandardError); });
    QObject::connect(process, &QProcess::finished, process,
                     [process, fail](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0) fail();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        fail();
        process->deleteLater();
    });
    process->start(opener, {url.toString(QUrl::FullyEncoded)});
}

QStringList HostNameIPv4Addresses() {
    QStringList out;
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress& a : info.addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol) out << a.toString();
    return out;
}

} // namespace platform
