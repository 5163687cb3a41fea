#include "platform/Console.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace platform {

namespace {

volatile std::sig_atomic_t gSignal = 0;

void OnSignal(int signal) {
    gSignal = signal;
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

bool ErrorStreamIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

} // namespace platform
