#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

#include "tests/support/Songs.h"
#include "tests/support/Wait.h"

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
    return vt_test::WaitUntil(done, timeoutMs);
}

using vt_test::Ffmpeg;
using vt_test::Pump;
using vt_test::RunTool;

} // namespace playertest
