/*
 * Checks that work handed from a worker thread runs on the main thread. The main thread either
 * spins a Qt event loop or waits in WaitRunningHandOffs without one. The hand-off's effects are
 * visible to the worker once the call returns, and a hand-off made on the main thread runs at
 * once.
 */
#include <gtest/gtest.h>

#include "tests/support/TestApp.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/MainThread.h"

namespace {
QCoreApplication& App() {
    return vt_test::CoreApp();
}
} // namespace

TEST(MainThread, HandOffRunsOnTheMainThreadThroughTheEventLoop) {
    App();
    std::atomic<bool> ranOnMain{false};
    int value = 0;
    std::thread worker([&] {
        const bool ok = platform::RunOnMainThreadAndWait([&] {
            ranOnMain = platform::IsMainThread();
            value = 42;
        });
        EXPECT_TRUE(ok);
        // The hand-off has returned: its effects are visible here.
        EXPECT_EQ(value, 42);
        // Quit is queued from the worker after its hand-off has returned, so exec below ends only
        // once the hand-off has run.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(MainThread, MainThreadWaitingForAWorkerStillRunsItsHandOffs) {
    App();
    std::atomic<bool> finished{false};
    int handOffs = 0;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            platform::RunOnMainThreadAndWait([&] { ++handOffs; });
        finished = true;
        // Wakes WaitRunningHandOffs so that it re-tests finished after the last hand-off.
        platform::WakeMainThreadWaiters();
    });
    // No event loop runs here: without running hand-offs while waiting, this would deadlock.
    platform::WaitRunningHandOffs([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(handOffs, 5);
}

TEST(MainThread, OnTheMainThreadAHandOffRunsAtOnce) {
    App();
    bool ran = false;
    EXPECT_TRUE(platform::RunOnMainThreadAndWait([&] { ran = true; }));
    EXPECT_TRUE(ran);
}
