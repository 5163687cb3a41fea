#include "platform/DebugLog.h"

#include <QByteArray>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcVornDebug, "vorntone.debug", QtWarningMsg)

namespace platform {

void DebugOutput(const QString& line) {
    qCDebug(lcVornDebug).noquote() << line;
}

namespace {

QtMessageHandler gPreviousHandler = nullptr;

void LibraryMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const char* category = context.category ? context.category : "";
    const bool ours = std::strncmp(category, "vorntone", 8) == 0;
    if (!ours && (type == QtDebugMsg || type == QtInfoMsg)) {
        DebugOutput(QStringLiteral("[%1] %2").arg(QString::fromLatin1(category), text));
        return;
    }
    if (gPreviousHandler) gPreviousHandler(type, context, text);
}

// alsa-lib's error handler: (file, line, function, error, format, ...).
void AlsaMessage(const char* file, int line, const char* function, int err, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugOutput(QStringLiteral("[ALSA] %1:%2 (%3) %4%5")
                    .arg(QString::fromLocal8Bit(file ? file : ""))
                    .arg(line)
                    .arg(QString::fromLocal8Bit(function ? function : ""), QString::fromLocal8Bit(text),
                         err ? QStringLiteral(": error %1").arg(err) : QString()));
}

using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetHandler = int (*)(AlsaHandler);

void RouteAlsaMessages() {
    // The sound library is loaded by the player library's audio output when it starts; loaded
    // here first (and kept), its one process-wide handler is set before it can say anything.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;
    if (auto set = reinterpret_cast<AlsaSetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&AlsaMessage);
}

} // namespace

void RouteLibraryChatter() {
    static bool routed = false;
    if (routed) return;
    routed = true;
    gPreviousHandler = qInstallMessageHandler(&LibraryMessage);
    RouteAlsaMessages();
}

} // namespace platform
