// A multipart/form-data body (RFC 7578) read as it arrives: each file part's
// bytes are handed on as they come, so that a form of any size is never held
// whole. Fields without a file name (plain values) are read but not files.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>
#include <optional>

namespace skiff::server {

// The boundary parameter of a Content-Type, unquoted; empty when it has none.
QByteArray formBoundary(const QByteArray& contentType);

// Where the file parts go, in body order: open, then its bytes in pieces, then close.
class FormFiles {
public:
    virtual ~FormFiles() = default;
    // `fileName` as the client sent it: only its last path segment is to be used.
    virtual std::expected<void, QString> open(const QString& field, const QString& fileName) = 0;
    virtual std::expected<void, QString> write(QByteArrayView bytes) = 0;
    virtual std::expected<void, QString> close() = 0;
};

class FormReader {
public:
    enum class Fault { Malformed, NotStored };
    struct Error {
        Fault fault;
        QString text;  // what is malformed, or why FormFiles could not take a file
    };

    // A part's delimiter line and headers may take this much at most.
    static constexpr qsizetype kMaxPartHead = 64 * 1024;

    FormReader(const QByteArray& boundary, FormFiles& files);

    // The next bytes of the body; after an error nothing more is read.
    std::expected<void, Error> feed(QByteArrayView bytes);
    // The body has ended: an error unless its closing delimiter was there.
    std::expected<void, Error> finish();

private:
    enum class Stage { Preamble, AfterDelimiter, Headers, Data, Done, Failed };

    std::expected<void, Error> step(bool& progressed);
    std::expected<void, Error> beginPart(const QByteArray& headers);
    std::expected<void, Error> fail(Fault fault, const QString& text);
    std::expected<void, Error> stored(std::expected<void, QString> result);

    FormFiles& files_;
    QByteArray delimiter_;  // "--" + boundary
    QByteArray separator_;  // CRLF + delimiter: where a part's data ends
    QByteArray pending_;    // bytes not yet placed: at most a part's head or a delimiter's length
    qsizetype searched_ = 0;  // how much of pending_ is known not to hold what this stage looks for
    Stage stage_ = Stage::Preamble;
    bool atStart_ = true;   // the body may open with the delimiter itself
    bool inFile_ = false;
    std::optional<Error> error_;  // once failed, the same error for the rest
};

}  // namespace skiff::server
