#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <utility>
#include <vector>

// Helpers shared by the skin tests: a Qt application for the whole test program, and packages
// made on the fly.
namespace skintest {

// A PNG of the given size filled with one colour.
QByteArray PngBytes(int w, int h, QRgb fill);

// A zip archive of (name, bytes) members, deflated.
QByteArray Zip(const std::vector<std::pair<QByteArray, QByteArray>>& members);

// Writes bytes to path (creating folders); false on failure.
bool WriteFile(const QString& path, const QByteArray& bytes);

} // namespace skintest
