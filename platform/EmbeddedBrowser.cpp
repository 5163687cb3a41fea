/*
 * Sets what the embedded browser reads at startup: an application attribute and the
 * QTWEBENGINE_CHROMIUM_FLAGS environment variable, whose existing flags are kept.
 */
#include "platform/EmbeddedBrowser.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <unistd.h>

namespace platform {

bool RunningAsRoot() {
    return geteuid() == 0;
}

void PrepareEmbeddedBrowser() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!RunningAsRoot()) return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--no-sandbox")) return;
    flags = flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void PreferDarkWebPages(bool dark) {
    static const QByteArray kDark("--force-dark-mode");
    // Empty pieces and any earlier dark flag are removed, so repeated calls leave that flag at
    // most once and other flags untouched.
    QList<QByteArray> flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
    flags.removeAll(QByteArray());
    flags.removeAll(kDark);
    if (dark) flags.append(kDark);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(' '));
}

} // namespace platform
