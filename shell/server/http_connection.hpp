// One client connection of the upload server, read with http-parser: one
// request, then its one answer, then the connection closes. What is held is
// bounded at every step:
//
//   - the head: at most kMaxHead bytes, complete within `patience` of the
//     connection's start, or the connection is closed;
//   - the body: read only once the server has judged the head and taken the
//     request, into the sink it gives, at most the limit it sets; a body that
//     stalls for `patience` closes the connection;
//   - nothing more is read after the body, nor after a refusal. A refusal
//     that comes before the client has sent everything is left to it for
//     kLinger: its sending is held back by TCP (nothing is read), it reads
//     the answer, and then the connection is cut.
//
// Qt's socket buffers at most kReadBuffer bytes of what the client sends.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QUrlQuery>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

struct http_parser;

class QTcpSocket;

namespace skiff::server {

struct RequestHead {
    QByteArray method;  // "POST"
    QString path;       // "/upload"
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;  // as received, names in any case
    std::optional<quint64> contentLength;          // when the client gave one
    bool chunked = false;

    bool hasBody() const { return chunked || contentLength.value_or(0) > 0; }
};

// Where a taken body goes as it arrives; an error is the message to answer 400 with.
class BodySink {
public:
    virtual ~BodySink() = default;
    virtual std::expected<void, QString> take(QByteArrayView bytes) = 0;
};

class HttpConnection : public QObject {
    Q_OBJECT

public:
    static constexpr quint32 kMaxHead = 64 * 1024;
    static constexpr qint64 kReadBuffer = 256 * 1024;
    static constexpr std::chrono::milliseconds kLinger{2000};

    enum class Fault {
        HeadTooLarge,  // over kMaxHead
        BodyTooLarge,  // over the limit given to takeBody
        Malformed,     // not HTTP/1.x as http-parser reads it; detail says why
        BodyRefused,   // the sink's error; detail is the message
    };

    // Takes `socket` over; it is deleted with the connection.
    HttpConnection(QTcpSocket* socket, std::chrono::milliseconds patience, QObject* parent = nullptr);
    ~HttpConnection() override;

    QTcpSocket* socket() const { return socket_; }
    // Still waiting for its head: the first to go when the server is full.
    bool awaitingHead() const { return stage_ == Stage::Head; }

    // Answers of headReceived: go on with the body, or answer at once.
    void takeBody(qint64 limit, BodySink* sink);
    // Writes the one answer (JSON, as Qt's HTTP server wrote it) and closes.
    void reply(int status, const QJsonObject& body);
    // Closes at once, unanswered.
    void drop();

Q_SIGNALS:
    // Handlers call takeBody or reply before they return.
    void headReceived(const RequestHead& head);
    // The whole body is in the sink; `blank`: it held nothing but white space.
    void bodyReceived(bool blank);
    // Handlers reply; a connection without an answer after this is dropped.
    void failed(HttpConnection::Fault fault, const QString& detail);
    // Gone: answered and closed, dropped, or closed by the client. Deleted later.
    void finished();

private:
    enum class Stage { Head, Body, Waiting, Closing, Closed };

    struct Parser;
    friend struct Parser;

    void readSome();
    void fail(Fault fault, const QString& detail);
    void finish();
    void timedOut();

    QTcpSocket* socket_;
    std::chrono::milliseconds patience_;
    std::unique_ptr<http_parser> parser_;
    Stage stage_ = Stage::Head;
    QTimer timer_;  // the head's deadline, then the body's idle time, then the close's

    // The head as it arrives, bounded by http-parser's limit.
    QByteArray url_;
    RequestHead head_;
    bool inValue_ = false;

    qint64 limit_ = 0;
    qint64 received_ = 0;
    bool blank_ = true;
    BodySink* sink_ = nullptr;
};

}  // namespace skiff::server
