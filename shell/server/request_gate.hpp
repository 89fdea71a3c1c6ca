// Who may use the local upload server. It listens on loopback, but a web page
// in the user's browser can still reach loopback, and so can every other user
// of the computer: each request is judged on its head alone, before its body
// is read.
//
//   - any Origin header (browsers send it with every cross-origin POST and
//     with every preflight);
//   - a Host other than 127.0.0.1:<port> or localhost:<port> (a DNS name
//     rebound to 127.0.0.1 still carries its own name);
//   - the token from Settings, in the X-Skiff-Token header or as ?token=;
//     a header given wins over the query.
//
// Without a token, and only while Settings allow it, a request from a program
// of the user who runs Skiff is taken, unless a page could have sent it
// without a preflight (form posts and text/plain): the user's browser runs as
// that user too.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>

namespace skiff::server {

enum class Refusal { None, Origin, Host, Token, OtherUser };

struct GateRequest {
    QList<QPair<QByteArray, QByteArray>> headers;  // as received, names in any case
    QUrlQuery query;
};

struct Access {
    QString token;          // the one kept in Settings; an empty one lets nothing through
    bool sameUser = false;  // token-less requests from the user's own programs are taken
};

// The header's value, the name compared without case; empty when absent.
QByteArray headerValue(const GateRequest& request, const QByteArray& name);
// "multipart/form-data" of "Multipart/Form-Data; boundary=x": lower case, without parameters.
QByteArray mediaType(const QByteArray& contentType);

// `fromThisUser` is asked only for a token-less request that `access` may let through.
Refusal refusalOf(const GateRequest& request, quint16 port, const Access& access,
                  const std::function<bool()>& fromThisUser);

}  // namespace skiff::server
