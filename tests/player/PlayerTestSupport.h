#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

namespace playertest {

// The Qt application the notification window needs; made once per test process.
inline QCoreApplication* App() {
    if (auto* app = QCoreApplication::instance()) return app;
    static int argc = 1;
    static char name[] = "player-tests";
    static char* argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
}

// Runs the event loop until done() or the time is up; answers done().
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    App();
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Keeps the event loop running for a while.
inline void Pump(int ms) {
    WaitFor([] { return false; }, ms);
}

// Runs a fixture tool (ffmpeg, lame) with an argument list; answers whether it succeeded.
inline bool RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline bool Ffmpeg(const QStringList& args) {
    return RunTool(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-loglevel", "error", "-y"} + args);
}

} // namespace playertest
