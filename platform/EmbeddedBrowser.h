#pragma once
// What the embedded web browser needs before the application object exists.
namespace platform {

// Shares the GL contexts the browser's widgets ask for and, only when the program runs as root
// (where the browser's sandbox cannot start), turns that sandbox off. Call before QApplication.
void PrepareEmbeddedBrowser();

// Whether the process runs with the root user's rights.
bool RunningAsRoot();

// Pages ask for the dark colour scheme (CSS "prefers-color-scheme: dark", dark scroll bars and form
// controls) or the light one. The browser takes this once, when it starts: call it before the first
// page is made; later calls change nothing for this run.
void PreferDarkWebPages(bool dark);

} // namespace platform
