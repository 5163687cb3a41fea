/*
 * A worker hands a function to the main thread by queuing a pointer to a HandOff on its own stack.
 * It then posts a queued call to RunPending and waits on gDone. The main thread drains the queue
 * from that posted call or from WaitRunningHandOffs, whichever comes first. gMutex guards the
 * queue, every done flag and gWake.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/DebugLog.h"

namespace platform {
namespace {

struct HandOff {
    std::function<void()> fn;
    bool done = false;
};

std::mutex gMutex;
std::condition_variable gDone;     // a hand-off finished
std::condition_variable gMainWake; // work queued, or a waiter should re-check
std::deque<HandOff*> gQueue;
bool gWake = false;

void RunPending() {
    for (;;) {
        HandOff* h = nullptr;
        {
            std::lock_guard lock(gMutex);
            // The whole queue is drained, so later posted calls may find it empty.
            if (gQueue.empty()) return;
            h = gQueue.front();
            gQueue.pop_front();
        }
        try {
            // Runs without the lock held; an exception still marks the hand-off done, or its
            // worker would wait forever.
            h->fn();
        } catch (const std::exception& e) {
            DebugOutput(QStringLiteral("hand-off raised: %1").arg(QString::fromLocal8Bit(e.what())));
        } catch (...) {
            DebugOutput(QStringLiteral("hand-off raised"));
        }
        {
            std::lock_guard lock(gMutex);
            h->done = true;
        }
        gDone.notify_all();
    }
}

} // namespace

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool RunOnMainThreadAndWait(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    // Queuing here would deadlock, because the thread that must run fn would be the one waiting.
    if (IsMainThread()) {
        fn();
        return true;
    }
    HandOff h{std::move(fn)};
    {
        std::lock_guard lock(gMutex);
        gQueue.push_back(&h);
    }
    gMainWake.notify_all();
    // Either the event loop or a main thread blocked in WaitRunningHandOffs runs it, whichever is first.
    QMetaObject::invokeMethod(
        app, [] { RunPending(); }, Qt::QueuedConnection);
    std::unique_lock lock(gMutex);
    gDone.wait(lock, [&] { return h.done; });
    return true;
}

void WaitRunningHandOffs(const std::function<bool()>& done) {
    const bool onMain = IsMainThread();
    for (;;) {
        if (onMain) RunPending();
        if (done()) return;
        std::unique_lock lock(gMutex);
        // gWake is reset after the wait, so each wake is used only once.
        gMainWake.wait_for(lock, std::chrono::milliseconds(20), [] { return gWake || !gQueue.empty(); });
        gWake = false;
    }
}

void WakeMainThreadWaiters() {
    {
        std::lock_guard lock(gMutex);
        gWake = true;
    }
    gMainWake.notify_all();
}

} // namespace platform
