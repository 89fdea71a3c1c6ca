/*
 * Asks the desktop portal for a screenshot over D-Bus and turns its answer into one of three
 * signals. start works out the request's path, listens there and then sends the call; the call's
 * reply merely confirms the path or reports an error, while the picture comes later in the
 * Response signal, handled by onResponse. requestPath_ is the shared state: it names the one path
 * listened to and is empty when there is none.
 */
#include "capture/portal_screenshot.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

namespace skiff::capture {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// Where the portal puts the request for this token: it can be listened to before the call goes out.
QString requestPathFor(const QString& token) {
    // The bus name ":1.42" loses its colon and becomes "1_42", so the first request's path ends in
    // "/request/1_42/skiff_capture_1".
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/request/%2/%3").arg(kPath, sender, token);
}

}  // namespace

void PortalScreenshot::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // This failure is emitted before start returns, so the signals must be connected before the
    // call.
    if (!bus.isConnected()) return Q_EMIT failed(QStringLiteral("no session bus"));
    // The counter gives each request from this object its own path, so a late answer to an earlier
    // one is not taken for this one.
    const QString token = QStringLiteral("skiff_capture_%1").arg(++requests_);
    // Listening comes before the call: a Response sent before the subscription stands would be
    // lost.
    listen(requestPathFor(token));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    // handle_token makes the portal use the path worked out above; interactive lets the user
    // choose what to capture.
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), true},
                                     {QStringLiteral("modal"), true}};
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        // The watcher is freed once control is back in the event loop, as it is still emitting
        // this signal.
        done->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (reply.isError()) {
            // A failed call brings no Response, so the subscription is dropped before the failure
            // is reported.
            stopListening();
            return Q_EMIT failed(reply.error().message());
        }
        // Older portals choose the request's path themselves.
        if (reply.value().path() != requestPath_) listen(reply.value().path());
    });
}

void PortalScreenshot::listen(const QString& requestPath) {
    // Drops the former path first, so at most one is listened to and one answer cannot arrive
    // twice.
    stopListening();
    requestPath_ = requestPath;
    QDBusConnection::sessionBus().connect(QString(), requestPath_, kRequest, QStringLiteral("Response"), this,
                                          SLOT(onResponse(uint, QVariantMap)));
}

void PortalScreenshot::stopListening() {
    if (requestPath_.isEmpty()) return;
    // These arguments must match those in listen, or the subscription stays in place.
    QDBusConnection::sessionBus().disconnect(QString(), requestPath_, kRequest, QStringLiteral("Response"), this,
                                             SLOT(onResponse(uint, QVariantMap)));
    requestPath_.clear();
}

void PortalScreenshot::onResponse(uint response, const QVariantMap& results) {
    // A request answers once. Letting go of it before any signal goes out also lets a receiver
    // call start again straight away.
    stopListening();
    // 0: done; 1: the user cancelled; anything else: the desktop ended it.
    if (response == 1) return Q_EMIT cancelled();
    if (response != 0) return Q_EMIT failed(QStringLiteral("the desktop ended the screenshot (%1)").arg(response));
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    const QImage picture(uri.toLocalFile());
    // A missing uri ends here too: it gives an empty URL, which is not a local file.
    if (!uri.isLocalFile() || picture.isNull())
        return Q_EMIT failed(QStringLiteral("the desktop's picture could not be read: %1").arg(uri.toString()));
    Q_EMIT taken(picture);
}

}  // namespace skiff::capture
