#pragma once
#include <QLoggingCategory>

// Debug output for developers; off unless enabled, e.g. QT_LOGGING_RULES="vorntone.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcVornDebug)

namespace platform {
// One line of debug output (the counterpart of the system debugger output).
void DebugOutput(const QString& line);

// What libraries tell developers goes to the debug output instead of the user's terminal: Qt's
// and the embedded browser's informational lines (its start-up parameters), and the sound
// library's complaints about sound cards it cannot find. Their warnings stay where they were.
// Call once, early in main.
void RouteLibraryChatter();
} // namespace platform
