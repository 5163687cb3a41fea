// The ring service's upload form: the input's first line is the request's Content-Type, the rest
// its body. A form that parses must be the body taken apart: parts in order, none overlapping
// another or its own closing delimiter, the last one closing the form, their bytes together no
// more than the body's.
#include <QByteArray>
#include <QRegularExpression>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "service/MultipartForm.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_multipart_form: %s\n", what);
    std::abort();
}

// The boundary of a plain Content-Type ("multipart/form-data; boundary=X", X of the characters a
// boundary may hold, quoted or not); empty for anything else, whose parts are then checked only
// against the body's size.
QByteArray PlainBoundary(const QByteArray& contentType) {
    static const QRegularExpression plain(
        QStringLiteral("^multipart/form-data; boundary=(\"?)([0-9A-Za-z'()+_,./:?-]{1,70})\\1$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = plain.match(QString::fromLatin1(contentType));
    return m.hasMatch() ? m.captured(2).toLatin1() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype eol = input.indexOf('\n');
    if (eol < 0) return 0;
    QByteArray contentType = input.left(eol);
    if (contentType.endsWith('\r')) contentType.chop(1);
    const QByteArray body = input.mid(eol + 1);

    MultipartForm form;
    if (!form.Parse(contentType, body)) {
        if (!form.Parts().isEmpty() || form.Error().isEmpty())
            Fail("a refused form keeps parts or gives no reason");
        return 0;
    }
    if (!form.Error().isEmpty()) Fail("an accepted form has an error");
    qsizetype total = 0;
    for (const FormPart& part : form.Parts()) {
        total += part.data.size() + part.name.size() + part.fileName.size() + part.contentType.size();
        if (form.Find(part.name) == nullptr) Fail("a part cannot be found by its name");
    }
    if (total > body.size()) Fail("the parts hold more bytes than the body");
    if (form.Names().size() != form.Parts().size()) Fail("names and parts differ in number");

    const QByteArray boundary = PlainBoundary(contentType);
    if (boundary.isEmpty()) return 0;
    // Each part begins after the line of its delimiter, and its data ends where the next delimiter
    // begins; the last one's is the closing delimiter. Taking the earliest place that fits for each
    // part never passes the real one, so a form taken apart cleanly always fits.
    const QByteArray delimiter = "\r\n--" + boundary;
    qsizetype at = body.indexOf("--" + boundary);
    if (at < 0) Fail("a form without its opening delimiter parses");
    at += 2 + boundary.size();
    for (qsizetype k = 0; k < form.Parts().size(); ++k) {
        const QByteArray& data = form.Parts()[k].data;
        const bool last = k + 1 == form.Parts().size();
        const qsizetype lineEnd = body.indexOf("\r\n", at);
        if (lineEnd < 0) Fail("a part begins where no delimiter line ends");
        const qsizetype from = lineEnd + 2;
        if (data.contains(delimiter)) Fail("a part's data holds a delimiter");
        qsizetype end = body.indexOf(delimiter, from);
        while (end >= 0 && (end - data.size() < from || body.mid(end - data.size(), data.size()) != data ||
                            (last && body.mid(end + delimiter.size(), 2) != "--")))
            end = body.indexOf(delimiter, end + 1);
        if (end < 0) Fail("a part's data is not followed by its delimiter, after the part before it");
        at = end + delimiter.size();
    }
    return 0;
}
