/*
 * Decides from a request's headers and query, and from the configured port and token, whether it
 * is refused and for which reason. The checks run in the order Origin, Host, token, and the first
 * that fails names the reason. The token is asked for only with the content types in
 * browserSendable.
 */
#include "server/request_gate.hpp"

#include <openssl/crypto.h>

namespace skiff::server {
namespace {

// The types a page's form or a fetch without preflight may carry.
bool browserSendable(const QByteArray& type) {
    return type == "application/x-www-form-urlencoded" || type == "multipart/form-data" || type == "text/plain";
}

// Asks for presence alone, so an Origin header with an empty value still counts.
bool hasHeader(const GateRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool tokenMatches(const QByteArray& given, const QString& token) {
    const QByteArray expected = token.toUtf8();
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both;
    // its time does not tell where they differ.
    return !expected.isEmpty() && given.size() == expected.size() &&
           CRYPTO_memcmp(given.constData(), expected.constData(), static_cast<size_t>(given.size())) == 0;
}

}  // namespace

QByteArray headerValue(const GateRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value.trimmed();
    return {};
}

QByteArray mediaType(const QByteArray& contentType) {
    const qsizetype end = contentType.indexOf(';');
    return (end < 0 ? contentType : contentType.left(end)).trimmed().toLower();
}

Refusal refusalOf(const GateRequest& request, quint16 port, const QString& token) {
    if (hasHeader(request, "origin")) return Refusal::Origin;
    const QByteArray host = headerValue(request, "host").toLower();
    const QByteArray portText = ':' + QByteArray::number(port);
    // The port is part of the comparison: with port 5000, "localhost:5000" passes and a bare
    // "localhost" does not.
    if (host != "127.0.0.1" + portText && host != "localhost" + portText) return Refusal::Host;
    if (!browserSendable(mediaType(headerValue(request, "content-type")))) return Refusal::None;
    const QByteArray header = headerValue(request, "x-skiff-token");
    // A token header that is present decides, even when empty; the query is read only without one.
    const QByteArray given = hasHeader(request, "x-skiff-token")
                                 ? header
                                 : request.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
    return tokenMatches(given, token) ? Refusal::None : Refusal::Token;
}

}  // namespace skiff::server
