#pragma once
// Waiting on the event loop for something another thread or process does.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace vt_test {

// Runs the event loop until done() holds; false when it never did within limitMs (a guard against
// hangs only, never a speed goal).
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Keeps the event loop running for ms milliseconds.
inline void Pump(int ms) {
    WaitUntil([] { return false; }, ms);
}

} // namespace vt_test
