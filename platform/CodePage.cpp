#include "platform/CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace platform {
namespace {

// Converts with iconv; invalid input sequences become '?' rather than cutting the text short.
QByteArray Convert(const char* to, const char* from, const QByteArray& input, const QByteArray& replacement) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    QByteArray output;
    output.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    char* out = output.data();
    size_t outLeft = static_cast<size_t>(output.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            const qsizetype used = out - output.data();
            output.resize(output.size() * 2);
            out = output.data() + used;
            outLeft = static_cast<size_t>(output.size() - used);
            continue;
        }
        // EILSEQ or EINVAL: skip one input byte, emit a replacement.
        ++in;
        --inLeft;
        if (outLeft < static_cast<size_t>(replacement.size())) {
            const qsizetype used = out - output.data();
            output.resize(output.size() * 2);
            out = output.data() + used;
            outLeft = static_cast<size_t>(output.size() - used);
        }
        memcpy(out, replacement.constData(), replacement.size());
        out += replacement.size();
        outLeft -= replacement.size();
    }
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    output.resize(out - output.data());
    iconv_close(cd);
    return output;
}

} // namespace

QByteArray ToGbk(const QString& text) {
    // Characters GBK lacks become '?', as the system code page conversion does.
    return Convert("GBK//TRANSLIT", "UTF-8", text.toUtf8(), QByteArrayLiteral("?"));
}

QString FromGbk(const QByteArray& bytes) {
    return QString::fromUtf8(Convert("UTF-8", "GBK", bytes, QByteArrayLiteral("?")));
}

} // namespace platform
