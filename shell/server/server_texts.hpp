// The messages of the upload server's own answers, in the language of Settings
// (the pages send them with `configure`; these English ones stand in until then).
#pragma once

#include <QString>

namespace skiff::server {

struct ServerTexts {
    QString origin = QStringLiteral("Refused: requests from web pages are not accepted.");
    QString host = QStringLiteral("Refused: the Host must be 127.0.0.1 or localhost with the server's port.");
    QString token = QStringLiteral("Refused: requests need the token shown in Skiff's Settings.");
    QString otherUser = QStringLiteral("Refused: the request comes from another user of this computer.");
    QString notFound = QStringLiteral("Not found: uploads go to POST /upload.");
    QString badRequest = QStringLiteral("The request cannot be read: %1");
    QString headersTooLarge = QStringLiteral("Refused: the request's headers are over 64 KiB.");
    QString jsonTooLarge = QStringLiteral("Refused: a JSON request is at most 1 MiB.");
    QString formTooLarge = QStringLiteral("Refused: form uploads are at most %1 MiB (Settings → Integrations).");
    QString noFiles = QStringLiteral("The request names no file to upload.");
    QString notAbsolute = QStringLiteral("Not an absolute path: %1");
    QString missing = QStringLiteral("No such file or folder: %1");
    QString unsupported = QStringLiteral("Send JSON {\"list\": [...]}, an empty body or multipart/form-data.");
    QString notSaved = QStringLiteral("The uploaded file could not be stored for upload: %1");
};

}  // namespace skiff::server
