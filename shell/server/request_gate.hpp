// Who may use the local upload server. It listens on loopback, but a web page
// in the user's browser can still reach loopback: every request a browser
// could send on a page's behalf is refused before anything is read or done.
//
//   - any Origin header (browsers send it with every cross-origin POST and
//     with every preflight);
//   - a Host other than 127.0.0.1:<port> or localhost:<port> (a DNS name
//     rebound to 127.0.0.1 still carries its own name);
//   - the content types a page may send without a preflight (form posts and
//     text/plain) unless the request carries the token from Settings, in the
//     X-Skiff-Token header or as ?token=.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace skiff::server {

enum class Refusal { None, Origin, Host, Token };

struct GateRequest {
    QList<QPair<QByteArray, QByteArray>> headers;  // as received, names in any case
    QUrlQuery query;
};

// The header's value, the name compared without case; empty when absent.
QByteArray headerValue(const GateRequest& request, const QByteArray& name);
// "multipart/form-data" of "Multipart/Form-Data; boundary=x": lower case, without parameters.
QByteArray mediaType(const QByteArray& contentType);

// `token` is the one kept in Settings; an empty one lets no form through.
Refusal refusalOf(const GateRequest& request, quint16 port, const QString& token);

}  // namespace skiff::server
