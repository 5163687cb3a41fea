#pragma once
// A multipart/form-data body taken apart into its named parts (RFC 7578).
#include <QByteArray>
#include <QList>
#include <QString>

struct FormPart {
    QByteArray name;
    QByteArray fileName; // raw bytes of the filename parameter; empty for a text field
    bool hasFileName = false;
    QByteArray contentType;
    QByteArray data;
};

class MultipartForm {
public:
    // Parses body under the request's Content-Type value; false (and Error()) on anything malformed.
    bool Parse(const QByteArray& contentType, const QByteArray& body);
    const QString& Error() const { return error_; }
    const QList<FormPart>& Parts() const { return parts_; }
    // The first part of that name, or nullptr.
    const FormPart* Find(const QByteArray& name) const;
    // Names of the parts in the order they arrived.
    QList<QByteArray> Names() const;

private:
    bool Fail(const QString& message);
    QList<FormPart> parts_;
    QString error_;
};
