// Other programs' storage settings, read for Add Bucket's Import… only when
// the user asks; published on the web channel as "configFiles". The one
// operation, "read", answers each file where that program looks for it:
//   {rclone: {path, text}, awsCredentials: {path, text}, awsConfig: {path, text}}
// where text is null for a file that is not there. A file that was not read
// says why in "refused": "tooLarge" (more than "limit" bytes, larger than any
// real one), "notAFile" (a FIFO, a socket, a device), "timedOut" (not read
// within "seconds") or "unreadable" (with the system's "reason"). The pages
// parse them; nothing here is logged.
//
// The files are read on a thread of this object's own, "skiff-config-read",
// so that nothing they do can hold the window; the answer comes within the
// time limit whatever the files do.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace skiff::shell {

class ConfigFiles : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;
    static constexpr int kDefaultSeconds = 5;

    explicit ConfigFiles(QObject* parent = nullptr, int seconds = kDefaultSeconds);
    ~ConfigFiles() override;

    Q_INVOKABLE void invoke(int callId, const QString& operation, const QString& argsJson);

    // The answer to "read", made on the calling thread.
    static QJsonObject read();

Q_SIGNALS:
    void replied(int callId, bool ok, const QString& json);

private:
    void answer(int callId, const QJsonObject& files);

    struct Reader;

    int seconds_;
    std::unique_ptr<Reader> reader_;
    QSet<int> pending_;  // calls not answered yet; touched on this object's thread only
};

}  // namespace skiff::shell
