/*
 * Stores ring files under one root folder, each at a path made from its 32-digit lower-case hex
 * digest and put in a subfolder named by the digest's first two digits. Put checks the digest,
 * treats an existing file of the same size as already stored, and otherwise writes through
 * QSaveFile.
 */
#include "service/ContentStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

// Only '0'-'9' and 'a'-'f' pass, so a digest holding upper case is refused and a path built from
// an accepted digest can hold no '/' or "..".
bool IsMd5Hex(const QByteArray& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

ContentStore::ContentStore(QString root) : root_(std::move(root)) {}

bool ContentStore::Open(QString* error) {
    if (QDir().mkpath(root_)) return true;
    *error = QStringLiteral("cannot create the ring folder %1").arg(root_);
    return false;
}

// A digest starting "3f" lands in root/3f/<digest>. The digest itself is not checked here.
QString ContentStore::PathOf(const QByteArray& md5Hex) const {
    // Two-character fan-out keeps any one folder small.
    return root_ + u'/' + QString::fromLatin1(md5Hex.left(2)) + u'/' + QString::fromLatin1(md5Hex);
}

bool ContentStore::Put(const QByteArray& md5Hex, const QByteArray& bytes, QString* error) {
    if (!IsMd5Hex(md5Hex)) {
        *error = QStringLiteral("not a digest");
        return false;
    }
    const QString path = PathOf(md5Hex);
    const QFileInfo existing(path);
    // Same digest and same size count as the same bytes, and the contents are not compared.
    if (existing.isFile() && existing.size() == bytes.size()) return true;
    if (!QDir().mkpath(existing.absolutePath())) {
        *error = QStringLiteral("cannot create %1").arg(existing.absolutePath());
        return false;
    }
    // commit() renames the finished temporary file into place, so a failed write leaves any
    // earlier file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
