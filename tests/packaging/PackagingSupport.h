#pragma once
// The Debian packages this build made (the PackagingBuild fixture runs scripts/package.sh), unpacked
// the way dpkg would, and the tools that judge them (dpkg-deb, lintian, desktop-file-validate,
// appstreamcli, systemd-analyze).
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "tests/support/Songs.h"

namespace vt_test {

struct TRun {
    int ExitCode = -1; // -1: did not end normally in time
    QByteArray Out;
    QByteArray Err;
};

inline TRun Execute(const QString& program, const QStringList& args, int timeoutMs = 120000,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    TRun r;
    if (!p.waitForStarted(10000)) {
        r.Err = "cannot start " + program.toUtf8();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
    } else if (p.exitStatus() == QProcess::NormalExit) {
        r.ExitCode = p.exitCode();
    }
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

inline bool HaveTool(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// The package of that name in the fixture's folder; empty when it was not made.
inline QString PackageFile(const QString& name) {
    const QDir dir(QStringLiteral(VT_PACKAGE_DIR));
    const QStringList found = dir.entryList({name + QStringLiteral("_*.deb")}, QDir::Files);
    return found.size() == 1 ? dir.filePath(found.first()) : QString();
}

// Unpacks a package under root as dpkg would place its files; false when dpkg-deb fails.
inline bool Unpack(const QString& deb, const QString& root) {
    return Execute(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root}).ExitCode == 0;
}

// Every entry under root (links not followed) with its kind, size, mode and modification time: two
// equal snapshots mean nothing was added, removed or written.
inline QMap<QString, QString> Snapshot(const QString& root) {
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        entries.insert(path.mid(root.size()), QStringLiteral("%1 %2 %3 %4.%5")
                                                  .arg(st.st_mode, 0, 8)
                                                  .arg(st.st_size)
                                                  .arg(st.st_ino)
                                                  .arg(st.st_mtim.tv_sec)
                                                  .arg(st.st_mtim.tv_nsec));
    }
    return entries;
}

// Takes every write permission away under root (or gives the owner's back).
inline bool SetReadOnly(const QString& root, bool readOnly) {
    return Execute(QStringLiteral("chmod"),
                   {QStringLiteral("-R"), readOnly ? QStringLiteral("a-w") : QStringLiteral("u+w"), root})
               .ExitCode == 0;
}

} // namespace vt_test
