#pragma once
// Starting other programs and showing pages in the user's browser; never through a shell.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

// Starts executable with these arguments, each passed whole, in its own folder; does not wait.
bool StartProgram(const QString& executable, const QStringList& arguments);

// Opens an address in the desktop's web browser (the desktop's opener, or $BROWSER). When none
// answers (there is no opener, it cannot start, or it ends in failure, as it does on a machine
// without a browser) noBrowser runs on the main thread, once; success runs nothing. What the opener
// prints goes to the debug output.
void OpenInBrowser(const QString& address, std::function<void()> noBrowser);

// The IPv4 addresses the machine's host name resolves to, in the resolver's order.
QStringList HostNameIPv4Addresses();

} // namespace platform
