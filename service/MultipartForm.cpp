#include "service/MultipartForm.h"

namespace {

// The upload has ten parts; a little room for a client that adds a few of its own.
constexpr qsizetype kMaxParts = 32;
// A part's header block: a disposition and a type, a long file name at most.
constexpr qsizetype kMaxHeaderBytes = 16 * 1024;

// The value of a parameter such as boundary="x" or name=x in a header value. Quoted values are taken
// as HTML forms send them (quotes inside percent-encoded), so a backslash is an ordinary character.
bool HeaderParameter(const QByteArray& header, const QByteArray& parameter, QByteArray* value) {
    qsizetype pos = 0;
    while (pos < header.size()) {
        qsizetype semi = header.indexOf(';', pos);
        const qsizetype eq = header.indexOf('=', pos);
        if (semi < 0) semi = header.size();
        if (eq >= 0 && eq < semi) {
            const QByteArray key = header.mid(pos, eq - pos).trimmed().toLower();
            qsizetype v = eq + 1;
            while (v < header.size() && header[v] == ' ')
                ++v;
            QByteArray text;
            if (v < header.size() && header[v] == '"') {
                ++v;
                while (v < header.size() && header[v] != '"') {
                    text.append(header[v]);
                    ++v;
                }
                semi = header.indexOf(';', v);
                if (semi < 0) semi = header.size();
            } else {
                text = header.mid(v, semi - v).trimmed();
            }
            if (key == parameter) {
                *value = text;
                return true;
            }
        }
        pos = semi + 1;
    }
    return false;
}

bool StartsWithAt(const QByteArray& body, qsizetype pos, const QByteArray& what) {
    return pos >= 0 && pos + what.size() <= body.size() &&
           QByteArrayView(body).sliced(pos, what.size()) == QByteArrayView(what);
}

} // namespace

bool MultipartForm::Fail(const QString& message) {
    error_ = message;
    parts_.clear();
    return false;
}

bool MultipartForm::Parse(const QByteArray& contentType, const QByteArray& body) {
    parts_.clear();
    error_.clear();
    const qsizetype semi = contentType.indexOf(';');
    if (contentType.left(semi < 0 ? contentType.size() : semi).trimmed().toLower() != "multipart/form-data")
        return Fail(QStringLiteral("the form must be sent as multipart/form-data"));
    QByteArray boundary;
    if (semi < 0 || !HeaderParameter(contentType.mid(semi + 1), "boundary", &boundary) ||
        boundary.isEmpty() || boundary.size() > 200)
        return Fail(QStringLiteral("the form has no usable boundary"));

    // Every delimiter but a first one at the very start is CR LF "--" boundary; the CR LF belongs to
    // the delimiter, not to the part before it.
    const QByteArray delimiter = "\r\n--" + boundary;
    qsizetype pos;
    if (StartsWithAt(body, 0, delimiter.sliced(2))) {
        pos = delimiter.size() - 2;
    } else {
        const qsizetype first = body.indexOf(delimiter); // after a preamble
        if (first < 0) return Fail(QStringLiteral("the form body holds no part"));
        pos = first + delimiter.size();
    }
    for (;;) {
        // Here pos is just past a delimiter: "--" closes the form, else optional blanks and CR LF.
        if (StartsWithAt(body, pos, "--")) return true;
        while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t'))
            ++pos;
        if (!StartsWithAt(body, pos, "\r\n")) return Fail(QStringLiteral("a part delimiter is malformed"));
        pos += 2;
        if (parts_.size() == kMaxParts) return Fail(QStringLiteral("the form has too many parts"));

        // Headers: lines up to an empty one. A part without them has no name, and every part needs one.
        if (StartsWithAt(body, pos, "\r\n")) return Fail(QStringLiteral("a part has no form-data name"));
        const qsizetype headersEnd = QByteArrayView(body)
                                         .sliced(pos, std::min(kMaxHeaderBytes, body.size() - pos))
                                         .indexOf("\r\n\r\n");
        if (headersEnd < 0) return Fail(QStringLiteral("a part's headers are malformed"));
        FormPart part;
        bool disposition = false;
        for (const QByteArray& line : body.mid(pos, headersEnd).split('\n')) {
            const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
            const qsizetype colon = trimmed.indexOf(':');
            if (colon <= 0) return Fail(QStringLiteral("a part's headers are malformed"));
            const QByteArray key = trimmed.left(colon).trimmed().toLower();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                const qsizetype s = value.indexOf(';');
                if (disposition || s < 0 || value.left(s).trimmed().toLower() != "form-data" ||
                    !HeaderParameter(value.mid(s + 1), "name", &part.name))
                    return Fail(QStringLiteral("a part has no form-data name"));
                part.hasFileName = HeaderParameter(value.mid(s + 1), "filename", &part.fileName);
                disposition = true;
            } else if (key == "content-type") {
                part.contentType = value;
            }
        }
        if (!disposition) return Fail(QStringLiteral("a part has no form-data name"));

        // The data runs from the empty line to the next delimiter, searched for from the data's own
        // start: it can never reach back into the headers or on past the part that follows.
        const qsizetype dataStart = pos + headersEnd + 4;
        // A delimiter right after the empty line has lost its own CR LF to the headers: the parts
        // no longer follow each other cleanly.
        if (StartsWithAt(body, dataStart, delimiter.sliced(2)))
            return Fail(QStringLiteral("a part delimiter is malformed"));
        const qsizetype end = body.indexOf(delimiter, dataStart);
        if (end < 0) return Fail(QStringLiteral("the form body ends inside a part"));
        part.data = body.mid(dataStart, end - dataStart);
        parts_.append(std::move(part));
        pos = end + delimiter.size();
    }
}

const FormPart* MultipartForm::Find(const QByteArray& name) const {
    for (const FormPart& part : parts_)
        if (part.name == name) return &part;
    return nullptr;
}

QList<QByteArray> MultipartForm::Names() const {
    QList<QByteArray> names;
    for (const FormPart& part : parts_)
        names.append(part.name);
    return names;
}
