// Other programs' storage settings, read for Add Bucket's Import… only when
// the user asks; published on the web channel as "configFiles". The one
// operation, "read", answers each file where that program looks for it:
//   {rclone: {path, text}, awsCredentials: {path, text}, awsConfig: {path, text}}
// where text is null for a file that is not there (or larger than any real
// one). The pages parse them; nothing here is logged.
#pragma once

#include <QObject>
#include <QString>

namespace skiff::shell {

class ConfigFiles : public QObject {
    Q_OBJECT

public:
    explicit ConfigFiles(QObject* parent = nullptr);

    Q_INVOKABLE void invoke(int callId, const QString& operation, const QString& argsJson);

Q_SIGNALS:
    void replied(int callId, bool ok, const QString& json);
};

}  // namespace skiff::shell
