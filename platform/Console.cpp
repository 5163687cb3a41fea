#include "platform/Console.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace platform {

namespace {

volatile std::sig_atomic_t gSignal = 0;

void OnSignal(int signal) {
    gSignal = signal;
}

// The write end of the pipe that wakes the main thread; a signal handler may only write.
int gWakePipe[2] = {-1, -1};

void OnQuitSignal(int signal) {
    gSignal = signal;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gWakePipe[1], &byte, 1);
}

} // namespace

void CatchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // A closed terminal (SIGHUP), Ctrl+\ (SIGQUIT) and a reader gone from a pipe (SIGPIPE) end a
    // run as Ctrl+C does: cleanly, not with a half-written file.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        sigaction(signal, &action, nullptr);
}

int TerminationSignal() {
    return gSignal;
}

void QuitOnTerminationSignals() {
    if (gWakePipe[0] >= 0 || pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(gWakePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[16];
        while (read(gWakePipe[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool ErrorStreamIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

} // namespace platform
