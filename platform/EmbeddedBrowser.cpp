#include "platform/EmbeddedBrowser.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <unistd.h>

#include <utility>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace platform {

namespace {

// The browser's shared GL context, set in place before the application object but made only when
// the first browser is: making it loads and configures the GL driver (tens of milliseconds), which
// the application object would otherwise do before the first window can show.
QOpenGLContext* ownShareContext = nullptr;
bool shareContextMade = false;

void ReleaseShareContext() {
    if (qt_gl_global_share_context() == ownShareContext) qt_gl_set_global_share_context(nullptr);
    delete std::exchange(ownShareContext, nullptr);
}

} // namespace

bool RunningAsRoot() {
    return geteuid() == 0;
}

void PrepareEmbeddedBrowser() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!ownShareContext && !qt_gl_global_share_context()) {
        ownShareContext = new QOpenGLContext;
        qt_gl_set_global_share_context(ownShareContext);
        qAddPostRoutine(ReleaseShareContext);
    }
    if (!RunningAsRoot()) return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--no-sandbox")) return;
    flags = flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void MakeBrowserGraphics() {
    if (shareContextMade || !ownShareContext || qt_gl_global_share_context() != ownShareContext) return;
    shareContextMade = true;
    ownShareContext->setScreen(QGuiApplication::primaryScreen());
    ownShareContext->setFormat(QSurfaceFormat::defaultFormat());
    ownShareContext->create();
}

void PreferDarkWebPages(bool dark) {
    static const QByteArray kDark("--force-dark-mode");
    QList<QByteArray> flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
    flags.removeAll(QByteArray());
    flags.removeAll(kDark);
    if (dark) flags.append(kDark);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.join(' '));
}

} // namespace platform
