#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// The system code page of the original platform is GBK (CP936). Bytes in it are used only where
// bytes matter: keyword scanning, percent-encoding, settings values and the host's open command.
QByteArray ToGbk(const QString& text);
QString FromGbk(const QByteArray& bytes);

} // namespace platform
