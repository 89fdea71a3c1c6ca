// The file fields of a multipart/form-data body (RFC 7578): each part's
// headers, its field name and file name, and its bytes. Fields without a file
// name (plain values) are read but not files.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>

namespace skiff::server {

struct FormFile {
    QString field;
    QString fileName;  // as the client sent it: only its last path segment is to be used
    QByteArray data;
};

// The boundary parameter of a Content-Type, unquoted; empty when it has none.
QByteArray formBoundary(const QByteArray& contentType);

// The files in body order; the error says what is malformed.
std::expected<QList<FormFile>, QString> formFiles(const QByteArray& body, const QByteArray& boundary);

}  // namespace skiff::server
