#pragma once
// Starting other programs and showing pages in the user's browser; never through a shell.
#include <QString>
#include <QStringList>

namespace platform {

// Starts executable with these arguments, each passed whole, in its own folder; does not wait.
bool StartProgram(const QString& executable, const QStringList& arguments);

// Opens an address in the desktop's web browser.
bool OpenInBrowser(const QString& address);

// The IPv4 addresses the machine's host name resolves to, in the resolver's order.
QStringList HostNameIPv4Addresses();

} // namespace platform
