#pragma once
// What the embedded web browser needs before the application object exists.
namespace platform {

// Shares the GL contexts the browser's widgets ask for and, only when the program runs as root
// (where the browser's sandbox cannot start), turns that sandbox off. Call before QApplication.
void PrepareEmbeddedBrowser();

// Whether the process runs with the root user's rights.
bool RunningAsRoot();

} // namespace platform
