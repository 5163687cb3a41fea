/*
 * Hashes a file block by block while letting other work go on, and byte arrays in one call; both
 * give lower-case hexadecimal text.
 */
#include "online/ZTMD5.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <chrono>
#include <thread>

#include "platform/MainThread.h"

bool MD5File(const QString& fileName, QByteArray& digest, const std::atomic<bool>* stop) {
    digest.clear();
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray block(4096, Qt::Uninitialized);
    for (int blocks = 1;; ++blocks) {
        const qint64 n = file.read(block.data(), block.size());
        // A read error leaves digest empty, as it was cleared on entry.
        if (n < 0) return false;
        if (n == 0) break;
        hash.addData(QByteArrayView(block.constData(), n));
        // Checked after each block, so a raised stop costs at most one more block of reading; e.g.
        // a 20480-byte file yields once, after its fifth block.
        if (stop && *stop) return false;
        if (blocks % 5 == 0) {
            if (platform::IsMainThread())
                QCoreApplication::processEvents();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    digest = hash.result().toHex();
    return true;
}

QByteArray MD5Bytes(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}
