/*
 * Judges a request by its head in a fixed order: Origin, Host, token, and for a token-less request
 * the content type and then the caller's user. The first check that fails names the refusal, and
 * nothing is kept between calls.
 */
#include "server/request_gate.hpp"

#include <openssl/crypto.h>

namespace skiff::server {
namespace {

// The types a page's form or a fetch without preflight may carry.
bool browserSendable(const QByteArray& type) {
    return type == "application/x-www-form-urlencoded" || type == "multipart/form-data" || type == "text/plain";
}

bool hasHeader(const GateRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// An empty expected token matches nothing, so an unset token cannot be met by an empty header.
// CRYPTO_memcmp takes equally long wherever the bytes differ, but needs equal lengths, hence the
// size check first.
bool tokenMatches(const QByteArray& given, const QString& token) {
    const QByteArray expected = token.toUtf8();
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

Refusal refusalOf(const GateRequest& request, quint16 port, const Access& access,
                  const std::function<bool()>& fromThisUser) {
    if (hasHeader(request, "origin")) return Refusal::Origin;
    const QByteArray host = headerValue(request, "host").toLower();
    const QByteArray portText = ':' + QByteArray::number(port);
    if (host != "127.0.0.1" + portText && host != "localhost" + portText) return Refusal::Host;
    // Presence counts, not content: an empty X-Skiff-Token fails as a wrong token and falls back
    // neither to the query nor to the same-user rule.
    const bool inHeader = hasHeader(request, "x-skiff-token");
    if (inHeader || request.query.hasQueryItem(QStringLiteral("token"))) {
        const QByteArray given = inHeader ? headerValue(request, "x-skiff-token")
                                          : request.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8();
        return tokenMatches(given, access.token) ? Refusal::None : Refusal::Token;
    }
    // A missing content type gives an empty media type, which is not in the browser list, so such
    // a request goes on to the user check.
    if (!access.sameUser || browserSendable(mediaType(headerValue(request, "content-type")))) return Refusal::Token;
    return fromThisUser() ? Refusal::None : Refusal::OtherUser;
}

}  // namespace skiff::server
