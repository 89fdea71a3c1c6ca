// A screenshot through the desktop portal (org.freedesktop.portal.Screenshot,
// interactive), the only way to capture on Wayland: the desktop's own picker
// chooses the screen, window or region. The call answers with a request
// object; its Response signal carries the result, a file:// URI of the
// picture, which is read here.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace skiff::capture {

class PortalScreenshot : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // One request at a time; exactly one of the signals answers it.
    void start();

Q_SIGNALS:
    void taken(const QImage& picture);
    void cancelled();
    void failed(const QString& reason);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results);

private:
    void listen(const QString& requestPath);
    void stopListening();

    QString requestPath_;
    int requests_ = 0;
};

}  // namespace skiff::capture
