#include "platform/DebugLog.h"

Q_LOGGING_CATEGORY(lcVornDebug, "vorntone.debug", QtWarningMsg)

namespace platform {
void DebugOutput(const QString& line) {
    qCDebug(lcVornDebug).noquote() << line;
}
} // namespace platform
