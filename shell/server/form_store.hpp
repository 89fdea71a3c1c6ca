// A form upload stored as it arrives: each file part in a folder of its own
// under `folder` (so that two files of one name keep it), named as the client
// sent it, cut to its last path segment. Nothing of it is held in memory.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <expected>

#include "server/form_data.hpp"
#include "server/http_connection.hpp"
#include "server/server_texts.hpp"

namespace skiff::server {

class FormStore final : public BodySink, private FormFiles {
public:
    FormStore(const QString& folder, const QByteArray& contentType, const ServerTexts& texts);

    // Errors are the server's messages: a malformed form, or a file that could not be stored.
    std::expected<void, QString> take(QByteArrayView bytes) override;
    // The stored files in body order, once the body has ended.
    std::expected<QStringList, QString> finish();

private:
    std::expected<void, QString> open(const QString& field, const QString& fileName) override;
    std::expected<void, QString> write(QByteArrayView bytes) override;
    std::expected<void, QString> close() override;
    QString messageOf(const FormReader::Error& error) const;

    QString folder_;
    ServerTexts texts_;
    FormReader reader_;
    QFile file_;
    QStringList paths_;
};

}  // namespace skiff::server
