#include "extensions/clipboard.hpp"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMimeData>
#include <QUrl>

#include "extensions/call_reply.hpp"
#include "extensions/local_paths.hpp"

namespace skiff::shell {
namespace {

QStringList localFiles(const QMimeData& mime) {
    QStringList paths = localWirePaths(mime);
    for (QString& path : paths) path = QDir::toNativeSeparators(path);
    return paths;
}

// Copied files also come with their names as plain text; that text is only
// another view of the files (Windows offers none), so it does not count.
bool holdsText(const QMimeData& mime) { return mime.hasText() && localFiles(mime).isEmpty(); }

const QString kPng = QStringLiteral("image/png");

bool holdsImage(const QMimeData& mime) { return mime.hasImage() || mime.hasFormat(kPng); }

std::expected<QJsonValue, QString> readImage(const QMimeData& mime) {
    // A PNG on the clipboard goes out byte for byte; anything else is re-encoded.
    if (mime.hasFormat(kPng)) {
        const QByteArray png = mime.data(kPng);
        if (!png.isEmpty()) return QString::fromLatin1(png.toBase64());
    }
    const QImage image = qvariant_cast<QImage>(mime.imageData());
    if (image.isNull()) return std::unexpected(QStringLiteral("the clipboard holds no readable image"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::unexpected(QStringLiteral("the clipboard image cannot be encoded as PNG"));
    return QString::fromLatin1(png.toBase64());
}

}  // namespace

Clipboard::Clipboard(QClipboard* clipboard, QObject* parent)
    : QObject(parent), clipboard_(clipboard ? clipboard : QGuiApplication::clipboard()) {}

std::expected<QJsonValue, QString> Clipboard::run(const QString& operation, const QString& argsJson) {
    if (operation == QStringLiteral("writeText")) {
        const QJsonValue text = QJsonDocument::fromJson(argsJson.toUtf8()).object().value("text");
        if (!text.isString()) return std::unexpected(QStringLiteral("writeText needs the argument \"text\", a string"));
        clipboard_->setText(text.toString());
        // Qt reports nothing when the system keeps the clipboard from us (no
        // display connection, another owner taking it at once); reading back
        // tells whether the link is really there to paste.
        if (clipboard_->text() != text.toString())
            return std::unexpected(QStringLiteral("the clipboard did not take the text"));
        return QJsonValue(QJsonValue::Null);
    }

    const QMimeData* mime = clipboard_->mimeData();
    if (!mime) return std::unexpected(QStringLiteral("the clipboard cannot be read"));
    if (operation == QStringLiteral("hasText")) return holdsText(*mime);
    if (operation == QStringLiteral("hasImage")) return holdsImage(*mime);
    if (operation == QStringLiteral("hasFiles")) return !localFiles(*mime).isEmpty();
    if (operation == QStringLiteral("readText")) {
        if (!holdsText(*mime)) return std::unexpected(QStringLiteral("the clipboard holds no text"));
        return mime->text();
    }
    if (operation == QStringLiteral("readImage")) return readImage(*mime);
    if (operation == QStringLiteral("readFiles")) return QJsonArray::fromStringList(localFiles(*mime));
    return std::unexpected(QStringLiteral("unknown clipboard operation: %1").arg(operation));
}

void Clipboard::invoke(int callId, const QString& operation, const QString& argsJson) {
    replyLater(this, callId, run(operation, argsJson));
}

}  // namespace skiff::shell
