/*
 * Takes a multipart body apart by byte offsets. The boundary is first read out of the
 * Content-Type, then handed in with the body; one pass walks from delimiter to delimiter, reads
 * each part's Content-Disposition and copies out the bytes of file parts. No state is kept between
 * calls, and one malformed part fails the whole body, so files found before it are not returned.
 */
#include "server/form_data.hpp"

#include <QRegularExpression>

#include <algorithm>

namespace skiff::server {
namespace {

// A parameter of a header value such as `form-data; name="f"; filename="a b.png"`.
QByteArray parameter(const QByteArray& value, const char* name) {
    // The name must follow the start or a semicolon, so a search for "name" does not match the
    // tail of "filename".
    const QRegularExpression pattern(
        QStringLiteral(R"re((?:^|;)\s*%1\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;\s]*)))re").arg(QLatin1String(name)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(value));
    if (!match.hasMatch()) return {};
    // Group 1 is the quoted form and group 2 the bare one; a start of -1 means the value was not
    // quoted.
    if (match.capturedStart(1) < 0) return match.captured(2).toUtf8();
    QByteArray text = match.captured(1).toUtf8();
    return text.replace("\\\"", "\"").replace("\\\\", "\\");
}

// Tells an empty file name from an absent one, which parameter() returns alike as empty bytes.
bool hasParameter(const QByteArray& value, const char* name) {
    return QRegularExpression(QStringLiteral(R"((?:^|;)\s*%1\s*=)").arg(QLatin1String(name)),
                              QRegularExpression::CaseInsensitiveOption)
        .match(QString::fromUtf8(value))
        .hasMatch();
}

}  // namespace

QByteArray formBoundary(const QByteArray& contentType) {
    const qsizetype start = contentType.indexOf(';');
    return start < 0 ? QByteArray() : parameter(contentType.mid(start + 1), "boundary");
}

std::expected<QList<FormFile>, QString> formFiles(const QByteArray& body, const QByteArray& boundary) {
    if (boundary.isEmpty() || boundary.size() > 70) return std::unexpected(QStringLiteral("no valid boundary"));
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
    if (at < 0) return std::unexpected(QStringLiteral("the boundary is not in the body"));
    // At each turn of the loop `at` is just behind a delimiter. With boundary "x" and two bytes of
    // preamble, the line break is found at 2 and `at` becomes 2 + 3 + 2 = 7.
    at += body.startsWith(delimiter) ? delimiter.size() : delimiter.size() + 2;
    QList<FormFile> files;
    while (true) {
        if (body.mid(at, 2) == "--") return files;  // the closing delimiter
        const qsizetype lineEnd = body.indexOf("\r\n", at);
        if (lineEnd < 0) return std::unexpected(QStringLiteral("a part is cut off"));
        // The search starts at lineEnd itself so that a part without headers is found too; its
        // header length comes to -2, which the max below turns into 0.
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", lineEnd);
        if (headersEnd < 0) return std::unexpected(QStringLiteral("a part has no end of headers"));
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
        if (next < 0) return std::unexpected(QStringLiteral("a part has no closing boundary"));
        QByteArray disposition;
        for (const QByteArray& line : body.mid(lineEnd + 2, std::max<qsizetype>(0, headersEnd - lineEnd - 2)).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare("content-disposition", Qt::CaseInsensitive) == 0)
                disposition = line.mid(colon + 1).trimmed();
        }
        if (!disposition.toLower().startsWith("form-data"))
            return std::unexpected(QStringLiteral("a part is not form-data"));
        if (hasParameter(disposition, "filename"))
            files.append({QString::fromUtf8(parameter(disposition, "name")),
                          QString::fromUtf8(parameter(disposition, "filename")),
                          body.mid(headersEnd + 4, next - headersEnd - 4)});
        at = next + 2 + delimiter.size();
    }
}

}  // namespace skiff::server
