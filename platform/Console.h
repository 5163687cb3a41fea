#pragma once
// What a command-line tool needs of its console: the requests to end the process (Ctrl+C, kill,
// hang-up, quit, a broken pipe),
// noted instead of ending it so work in progress can be cancelled and cleaned up, and whether its
// error stream is a terminal.

namespace platform {

// From now on the termination signals are only noted.
void CatchTerminationSignals();
// The last termination signal noted, 0 for none.
int TerminationSignal();
// True when the error stream is a terminal (worth drawing progress on).
bool ErrorStreamIsTerminal();

// A window program's counterpart: Ctrl+C, kill and a closed terminal or session (SIGINT, SIGTERM,
// SIGHUP) end the application's event loops, so the program shuts down as when its window closes.
// Call on the main thread once the application object exists.
void QuitOnTerminationSignals();

} // namespace platform
