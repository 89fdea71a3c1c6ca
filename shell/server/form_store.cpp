/*
 * Writes the file parts of one form to disk while its body is being received. take passes the
 * bytes to the reader, which calls back into open, write and close on this same object; finish
 * then gives the paths. Files already written stay on disk after an error, as nothing here removes
 * them.
 */
#include "server/form_store.hpp"

#include <QDir>
#include <QFileInfo>

namespace skiff::server {
namespace {

// The client's file name as one safe segment of a path of ours.
QString safeName(const QString& sent) {
    // Backslashes count as separators on every platform: `C:\pics\a.png` becomes `a.png`. A name
    // ending in a separator leaves nothing and becomes `upload`.
    QString name = QFileInfo(QString(sent).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    name.remove(QLatin1Char('\0'));
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return QStringLiteral("upload");
    return name;
}

}  // namespace

// The reader gets this object before file_ and paths_ are built, which works because its
// constructor only keeps the reference.
FormStore::FormStore(const QString& folder, const QByteArray& contentType, const ServerTexts& texts)
    : folder_(folder), texts_(texts), reader_(formBoundary(contentType), *this) {}

std::expected<void, QString> FormStore::take(QByteArrayView bytes) {
    if (auto fed = reader_.feed(bytes); !fed) return std::unexpected(messageOf(fed.error()));
    return {};
}

std::expected<QStringList, QString> FormStore::finish() {
    if (auto done = reader_.finish(); !done) return std::unexpected(messageOf(done.error()));
    // A well-formed form with only plain fields ends here.
    if (paths_.isEmpty()) return std::unexpected(texts_.noFiles);
    return paths_;
}

std::expected<void, QString> FormStore::open(const QString&, const QString& fileName) {
    // The count of files so far names the folder: 0, then 1. Each FormStore starts again at 0, so
    // forms under one `folder` would share these.
    const QString dir = QDir(folder_).filePath(QString::number(paths_.size()));
    file_.setFileName(QDir(dir).filePath(safeName(fileName)));
    if (!QDir().mkpath(dir)) return std::unexpected(QStringLiteral("cannot create %1").arg(dir));
    if (!file_.open(QIODevice::WriteOnly)) return std::unexpected(file_.errorString());
    paths_.append(file_.fileName());
    return {};
}

std::expected<void, QString> FormStore::write(QByteArrayView bytes) {
    // A short write counts as a failure too.
    if (file_.write(bytes.data(), bytes.size()) != bytes.size()) return std::unexpected(file_.errorString());
    return {};
}

std::expected<void, QString> FormStore::close() {
    // Written out now, so that a full disk is said here and not found by the upload.
    const bool flushed = file_.flush();
    file_.close();
    if (!flushed || file_.error() != QFileDevice::NoError) return std::unexpected(file_.errorString());
    return {};
}

QString FormStore::messageOf(const FormReader::Error& error) const {
    return error.fault == FormReader::Fault::Malformed ? texts_.badRequest.arg(error.text) : texts_.notSaved.arg(error.text);
}

}  // namespace skiff::server
