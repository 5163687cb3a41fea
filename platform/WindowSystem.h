#pragma once
// What the desktop's window system lets a program do with its own windows.

class QWidget;

namespace platform {

// False where only the compositor moves and sizes windows (Wayland): a frameless window then asks
// it to start a move or a resize instead of placing itself.
bool ProgramPlacesItsWindows();

// Places window over the centre of owner, or of the primary screen when there is none.
void CentreOnOwner(QWidget* window, const QWidget* owner);

} // namespace platform
