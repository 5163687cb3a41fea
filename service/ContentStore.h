#pragma once
// Ring files kept by the MD5 of their bytes: one copy per distinct file, however often it is uploaded.
#include <QByteArray>
#include <QString>

class ContentStore {
public:
    explicit ContentStore(QString root);
    // Creates the root folder; false when it cannot be made.
    bool Open(QString* error);
    // Stores the bytes under their digest (32 lower-case hex digits). Written to a temporary file and
    // renamed, so a reader (or a second service instance) never sees half a file.
    bool Put(const QByteArray& md5Hex, const QByteArray& bytes, QString* error);
    QString PathOf(const QByteArray& md5Hex) const;

private:
    QString root_;
};

// True for exactly 32 lower-case hexadecimal digits.
bool IsMd5Hex(const QByteArray& text);
