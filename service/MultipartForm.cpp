#include "service/MultipartForm.h"

namespace {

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
    if (!HeaderParameter(contentType.mid(semi + 1), "boundary", &boundary) || boundary.isEmpty() ||
        boundary.size() > 200)
        return Fail(QStringLiteral("the form has no usable boundary"));

    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0) return Fail(QStringLiteral("the form body holds no part"));
    pos += delimiter.size();
    const QByteArray nextDelimiter = "\r\n" + delimiter;
    for (;;) {
        if (body.mid(pos, 2) == "--") return true; // closing delimiter
        if (body.mid(pos, 2) != "\r\n") return Fail(QStringLiteral("a part delimiter is malformed"));
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        const qsizetype end = body.indexOf(nextDelimiter, pos);
        if (end < 0) return Fail(QStringLiteral("the form body ends inside a part"));
        FormPart part;
        qsizetype dataStart;
        if (body.mid(pos, 2) == "\r\n") { // a part without headers
            dataStart = pos + 2;
        } else {
            if (headersEnd < 0 || headersEnd > end)
                return Fail(QStringLiteral("a part's headers are malformed"));
            bool disposition = false;
            for (const QByteArray& line : body.mid(pos, headersEnd - pos).split('\n')) {
                const QByteArray trimmed = line.endsWith('\r') ? line.chopped(1) : line;
                const qsizetype colon = trimmed.indexOf(':');
                if (colon <= 0) return Fail(QStringLiteral("a part's headers are malformed"));
                const QByteArray key = trimmed.left(colon).trimmed().toLower();
                const QByteArray value = trimmed.mid(colon + 1).trimmed();
                if (key == "content-disposition") {
                    const qsizetype s = value.indexOf(';');
                    if (s < 0 || value.left(s).trimmed().toLower() != "form-data" ||
                        !HeaderParameter(value.mid(s + 1), "name", &part.name))
                        return Fail(QStringLiteral("a part has no form-data name"));
                    part.hasFileName = HeaderParameter(value.mid(s + 1), "filename", &part.fileName);
                    disposition = true;
                } else if (key == "content-type") {
                    part.contentType = value;
                }
            }
            if (!disposition) return Fail(QStringLiteral("a part has no form-data name"));
            dataStart = headersEnd + 4;
        }
        part.data = body.mid(dataStart, end - dataStart);
        parts_.append(std::move(part));
        pos = end + nextDelimiter.size();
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
