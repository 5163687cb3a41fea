#pragma once
#include <functional>

namespace platform {

// Hand-off of work from a worker thread to the main thread (the thread that created the
// QCoreApplication). Every worker that reports to windows goes through here.

// True on the main thread.
bool IsMainThread();

// Runs fn on the main thread and returns once it has run. On the main thread it runs at once.
// Returns false when there is no application object to run it on.
bool RunOnMainThreadAndWait(std::function<void()> fn);

// Main thread only: blocks until done() answers true while running the hand-offs that workers
// queue meanwhile, so a worker blocked in RunOnMainThreadAndWait can finish. done() is checked
// after every hand-off, after every WakeMainThreadWaiters() and at least every 20 ms.
void WaitRunningHandOffs(const std::function<bool()>& done);

// Wakes WaitRunningHandOffs so it checks its condition again (a worker calls this as it ends).
void WakeMainThreadWaiters();

} // namespace platform
