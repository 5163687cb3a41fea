#include "platform/WindowSystem.h"

#include <QGuiApplication>

namespace platform {

bool ProgramPlacesItsWindows() {
    return QGuiApplication::platformName() != QLatin1String("wayland");
}

} // namespace platform
