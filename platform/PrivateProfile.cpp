/*
 * Reads one value from an INI-style file by scanning it line by line. Only the lines inside the
 * wanted section are searched, and the first matching key returns its value, trimmed and unquoted.
 * A missing file or key gives the default, cut to bufferSize the same way.
 */
#include "platform/PrivateProfile.h"

#include <QFile>

namespace platform {
namespace {
bool SameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Keeps room for a terminating byte, as a C buffer would: a bufferSize of 5 keeps at most 4 bytes,
// and 0 or less keeps nothing.
QByteArray Cut(const QByteArray& value, int bufferSize) {
    if (bufferSize <= 0) return {};
    return value.left(bufferSize - 1);
}
} // namespace

QByteArray GetPrivateProfileString(const QByteArray& section, const QByteArray& key,
                                   const QByteArray& defaultValue, const QString& fileName, int bufferSize) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return Cut(defaultValue, bufferSize);
    QByteArray content = file.readAll();
    // A UTF-8 byte order mark would otherwise stick to the first section or key name.
    if (content.startsWith("\xEF\xBB\xBF")) content.remove(0, 3);

    const QByteArray wantedSection = section.trimmed();
    const QByteArray wantedKey = key.trimmed();
    bool inSection = false;
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';')) continue;
        if (trimmed.startsWith('[')) {
            const qsizetype close = trimmed.indexOf(']');
            // A header without ']' takes the rest of the line as its name, so "[Klingmo" still
            // names Klingmo.
            const QByteArray name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = SameName(name, wantedSection);
            continue;
        }
        if (!inSection) continue;
        const qsizetype eq = trimmed.indexOf('=');
        if (eq < 0) continue;
        if (!SameName(trimmed.left(eq).trimmed(), wantedKey)) continue;
        QByteArray value = trimmed.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // The first matching key wins, and a section that appears twice is searched in both
        // places, in file order.
        return Cut(value, bufferSize);
    }
    return Cut(defaultValue, bufferSize);
}

} // namespace platform
