#include "extensions/dialogs.hpp"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace skiff::shell {
namespace {

QString jsonText(const QJsonValue& value) {
    // QJsonDocument holds only arrays and objects: wrap, then cut the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Qt's own folder dialog, switched to several selections. Native folder
// pickers offer one folder only.
void allowSeveralFolders(QFileDialog& dialog) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    for (auto* view : dialog.findChildren<QAbstractItemView*>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto* view : dialog.findChildren<QAbstractItemView*>(QStringLiteral("treeView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

}  // namespace

Dialogs::Dialogs(QObject* parent) : QObject(parent) {}

void Dialogs::reply(int callId, bool ok, const QString& json) {
    // Always after the call returns, like every other reply on the channel.
    QMetaObject::invokeMethod(
        this, [this, callId, ok, json] { Q_EMIT replied(callId, ok, json); }, Qt::QueuedConnection);
}

void Dialogs::invoke(int callId, const QString& operation, const QString& argsJson) {
    if (operation != QStringLiteral("open")) {
        reply(callId, false, jsonText(QStringLiteral("unknown dialog operation: %1").arg(operation)));
        return;
    }
    const bool directory = QJsonDocument::fromJson(argsJson.toUtf8()).object().value("directory").toBool();

    // Window-modal and not exec(): the page's other calls keep their replies
    // coming while the dialog is open.
    auto* dialog = new QFileDialog(window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (directory) allowSeveralFolders(*dialog);
    else dialog->setFileMode(QFileDialog::ExistingFiles);
    connect(dialog, &QFileDialog::finished, this, [this, dialog, callId](int result) {
        if (result != QDialog::Accepted) {
            reply(callId, true, QStringLiteral("null"));
            return;
        }
        QJsonArray paths;
        for (const QString& path : dialog->selectedFiles())
            paths.append(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
        reply(callId, true, jsonText(paths));
    });
    dialog->open();
}

}  // namespace skiff::shell
