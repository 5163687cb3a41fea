/*
 * Decides whether the program may position its own windows from Qt's platform name, and centres a
 * window over its owner's frame or the primary screen.
 */
#include "platform/WindowSystem.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

bool ProgramPlacesItsWindows() {
    return QGuiApplication::platformName() != QLatin1String("wayland");
}

void CentreOnOwner(QWidget* window, const QWidget* owner) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = owner ? owner->frameGeometry() : (screen ? screen->geometry() : QRect());
    window->move(area.center() - window->rect().center());
}

} // namespace platform
