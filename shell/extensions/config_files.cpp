/*
 * Finds the rclone and AWS settings files where those programs look for them and answers their
 * text in one JSON object. invoke works out the paths, fileAt turns each into a path and text
 * pair, and replyLater queues the answer. A file that cannot be read does not fail the call: its
 * text is null and the other entries stand.
 */
#include "extensions/config_files.hpp"

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include "extensions/call_reply.hpp"

namespace skiff::shell {
namespace {

constexpr qint64 kMaxConfigBytes = 1024 * 1024;

QString fromEnvironment(const char* name) { return qEnvironmentVariable(name); }

// rclone: $RCLONE_CONFIG, else rclone.conf in the user's configuration folder, else ~/.rclone.conf.
QString rclonePath() {
    if (const QString set = fromEnvironment("RCLONE_CONFIG"); !set.isEmpty()) return set;
#ifdef Q_OS_WIN
    const QString base = fromEnvironment("APPDATA");
#else
    QString base = fromEnvironment("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".config"));
#endif
    const QString usual = QDir(base).filePath(QStringLiteral("rclone/rclone.conf"));
    const QString old = QDir::home().filePath(QStringLiteral(".rclone.conf"));
    // The old place counts only when it alone holds a file. With neither there, the usual path is
    // answered, so the reply still names a place.
    return !QFile::exists(usual) && QFile::exists(old) ? old : usual;
}

QString awsPath(const char* variable, const char* name) {
    if (const QString set = fromEnvironment(variable); !set.isEmpty()) return set;
    return QDir::home().filePath(QStringLiteral(".aws/") + QLatin1String(name));
}

// Null text means too large or not opened; an empty file gives an empty string. The limit is
// inclusive: 1,048,576 bytes pass, one more does not.
QJsonObject fileAt(const QString& path) {
    QFile file(path);
    QJsonValue text(QJsonValue::Null);
    if (file.size() <= kMaxConfigBytes && file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.read(kMaxConfigBytes));
    return {{QStringLiteral("path"), QDir::toNativeSeparators(path)}, {QStringLiteral("text"), text}};
}

}  // namespace

ConfigFiles::ConfigFiles(QObject* parent) : QObject(parent) {}

void ConfigFiles::invoke(int callId, const QString& operation, const QString&) {
    if (operation != QStringLiteral("read"))
        return replyLater(this, callId,
                          std::expected<QJsonValue, QString>(
                              std::unexpected(QStringLiteral("unknown configFiles operation: %1").arg(operation))));
    // replyLater deduces its error type from a std::expected argument, so the type is spelled out;
    // a bare QJsonObject would not match.
    replyLater(this, callId,
               std::expected<QJsonValue, QString>(QJsonObject{
                   {QStringLiteral("rclone"), fileAt(rclonePath())},
                   {QStringLiteral("awsCredentials"), fileAt(awsPath("AWS_SHARED_CREDENTIALS_FILE", "credentials"))},
                   {QStringLiteral("awsConfig"), fileAt(awsPath("AWS_CONFIG_FILE", "config"))},
               }));
}

}  // namespace skiff::shell
