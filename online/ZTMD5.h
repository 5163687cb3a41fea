#pragma once
// MD5 (RFC 1321) digests as 32 lower-case hexadecimal digits, over Qt's maintained implementation.
#include <QByteArray>
#include <QString>
#include <atomic>

// The digest of a file's bytes, read in blocks of 4096 and yielding after every fifth block: the
// main thread runs its pending events, any other thread sleeps 1 ms. False when the file cannot be
// read, or when stop turns true while reading.
bool MD5File(const QString& fileName, QByteArray& digest, const std::atomic<bool>* stop = nullptr);

// The digest of bytes.
QByteArray MD5Bytes(const QByteArray& data);
