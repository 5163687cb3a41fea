#pragma once
// What the desktop's window system lets a program do with its own windows.

class QWidget;

namespace platform {

// False where only the compositor moves and sizes windows (Wayland): a frameless window then asks
// it to start a move or a resize instead of placing itself.
bool ProgramPlacesItsWindows();

// Places window over the centre of owner, or of the primary screen when there is none.
void CentreOnOwner(QWidget* window, const QWidget* owner);

// Starts connecting to the desktop's session bus on a helper thread. The first widget change of a
// window asks the accessibility bridge, which connects to that bus and waits for it; where no bus
// runs, the D-Bus library first tries to start one. Begun right after the application object, that
// wait overlaps the building of the first window instead of delaying it. It runs in Qt's global thread
// pool: wait for that (QThreadPool::globalInstance()->waitForDone()) before the application object goes.
void ConnectSessionBusEarly();

} // namespace platform
