/*
 * Converts file names between raw bytes and QString without loss. Valid UTF-8 sequences become
 * text and every other byte becomes one escape character. Encoding turns escapes back into single
 * bytes and the text between them into UTF-8.
 */
#include "platform/NativePath.h"

namespace platform {
namespace {

// Only bytes from 0x80 up can be invalid, so escapes fall in U+DC80 to U+DCFF; the byte 0xFF
// becomes U+DCFF.
constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscape(char16_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there starts none.
int ValidSequenceLength(const QByteArray& s, qsizetype i) {
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = at(i);
    if (b < 0x80) return 1;
    int length = 0;
    char32_t min = 0;
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2, min = 0x80, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, min = 0x800, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, min = 0x10000, cp = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes is escaped byte by byte.
    if (i + length > s.size()) return 0;
    for (int k = 1; k < length; ++k) {
        const unsigned char c = at(i + k);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, values above 0x10FFFF and encoded surrogates are rejected, so an encoded
    // U+DC80 in a name is escaped byte by byte and never read back as an escape.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

} // namespace

QString DecodeNativePath(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const int n = ValidSequenceLength(bytes, i);
        if (n == 0) {
            out.append(QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i]))));
            ++i;
        } else {
            out.append(QString::fromUtf8(bytes.constData() + i, n));
            i += n;
        }
    }
    return out;
}

QByteArray EncodeNativePath(const QString& path) {
    QByteArray out;
    out.reserve(path.size());
    qsizetype i = 0;
    while (i < path.size()) {
        const char16_t c = path[i].unicode();
        if (IsEscape(c)) {
            out.append(static_cast<char>(c - kEscapeBase));
            ++i;
            continue;
        }
        // A run of ordinary text up to the next escaped byte.
        qsizetype j = i;
        while (j < path.size()) {
            const char16_t d = path[j].unicode();
            // A unit in the escape range right after a high surrogate is the low half of a real
            // pair, so it stays in the run.
            if (IsEscape(d) && !(j > i && path[j - 1].isHighSurrogate())) break;
            ++j;
        }
        out.append(path.mid(i, j - i).toUtf8());
        i = j;
    }
    return out;
}

bool HasUndecodableBytes(const QString& path) {
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (IsEscape(path[i].unicode()) && !(i > 0 && path[i - 1].isHighSurrogate())) return true;
    }
    return false;
}

} // namespace platform
