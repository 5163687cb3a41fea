#pragma once
#include <QLoggingCategory>

// Debug output for developers; off unless enabled, e.g. QT_LOGGING_RULES="vorntone.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcVornDebug)

namespace platform {
// One line of debug output (the counterpart of the system debugger output).
void DebugOutput(const QString& line);
} // namespace platform
