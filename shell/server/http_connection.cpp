#include "server/http_connection.hpp"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

#include <http_parser.h>

namespace skiff::server {
namespace {

// As QByteArray::trimmed counts it.
bool blankBytes(QByteArrayView bytes) {
    for (const char c : bytes)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return false;
    return true;
}

bool expectsContinue(const RequestHead& head) {
    for (const auto& [name, value] : head.headers)
        if (name.compare("expect", Qt::CaseInsensitive) == 0 && value.trimmed().compare("100-continue", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// http-parser's limit is one for the whole process; only this server parses HTTP in it.
void limitHeads() {
    static const bool limited = (http_parser_set_max_header_size(HttpConnection::kMaxHead), true);
    Q_UNUSED(limited);
}

}  // namespace

// http-parser's callbacks: a non-zero return stops the parser, which is how
// nothing past an answered head or a complete body is read.
struct HttpConnection::Parser {
    static HttpConnection& of(http_parser* parser) { return *static_cast<HttpConnection*>(parser->data); }

    static int url(http_parser* parser, const char* at, size_t length) {
        of(parser).url_.append(at, static_cast<qsizetype>(length));
        return 0;
    }
    static int field(http_parser* parser, const char* at, size_t length) {
        HttpConnection& connection = of(parser);
        if (connection.inValue_ || connection.head_.headers.isEmpty()) connection.head_.headers.append(QPair<QByteArray, QByteArray>());
        connection.inValue_ = false;
        connection.head_.headers.last().first.append(at, static_cast<qsizetype>(length));
        return 0;
    }
    static int value(http_parser* parser, const char* at, size_t length) {
        HttpConnection& connection = of(parser);
        connection.inValue_ = true;
        connection.head_.headers.last().second.append(at, static_cast<qsizetype>(length));
        return 0;
    }
    static int headersComplete(http_parser* parser) {
        HttpConnection& connection = of(parser);
        RequestHead& head = connection.head_;
        const QUrl url(QString::fromUtf8(connection.url_));
        head.method = http_method_str(static_cast<http_method>(parser->method));
        head.path = url.path();
        head.query = QUrlQuery(url);
        head.chunked = (parser->flags & F_CHUNKED) != 0;
        if ((parser->flags & F_CONTENTLENGTH) != 0) head.contentLength = parser->content_length;
        connection.timer_.stop();
        Q_EMIT connection.headReceived(head);
        if (connection.stage_ == Stage::Head) connection.drop();  // nobody took it
        if (connection.stage_ != Stage::Body) return -1;
        // curl and others hold a large body back until they hear this (or a second has passed).
        if (head.hasBody() && expectsContinue(head)) connection.socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
        connection.timer_.start(connection.patience_);
        return 0;
    }
    static int body(http_parser* parser, const char* at, size_t length) {
        HttpConnection& connection = of(parser);
        const QByteArrayView bytes(at, static_cast<qsizetype>(length));
        connection.received_ += bytes.size();
        if (connection.received_ > connection.limit_) return connection.fail(Fault::BodyTooLarge, {}), -1;
        if (connection.blank_) connection.blank_ = blankBytes(bytes);
        if (auto taken = connection.sink_->take(bytes); !taken) return connection.fail(Fault::BodyRefused, taken.error()), -1;
        return 0;
    }
    static int messageComplete(http_parser* parser) {
        HttpConnection& connection = of(parser);
        connection.stage_ = Stage::Waiting;
        connection.timer_.stop();
        Q_EMIT connection.bodyReceived(connection.blank_);
        return -1;  // one request a connection: what follows is not read
    }

    static const http_parser_settings& settings() {
        static const http_parser_settings callbacks = [] {
            http_parser_settings made;
            http_parser_settings_init(&made);
            made.on_url = url;
            made.on_header_field = field;
            made.on_header_value = value;
            made.on_headers_complete = headersComplete;
            made.on_body = body;
            made.on_message_complete = messageComplete;
            return made;
        }();
        return callbacks;
    }
};

HttpConnection::HttpConnection(QTcpSocket* socket, std::chrono::milliseconds patience, QObject* parent)
    : QObject(parent), socket_(socket), patience_(patience), parser_(std::make_unique<http_parser>()) {
    limitHeads();
    http_parser_init(parser_.get(), HTTP_REQUEST);
    parser_->data = this;
    socket_->setParent(this);
    socket_->setReadBufferSize(kMaxHead);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &HttpConnection::timedOut);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readSome);
    connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::finish);
    // The whole head within this time, however it trickles in.
    timer_.start(patience_);
    // Bytes may have arrived with the connection, before readyRead was connected.
    QMetaObject::invokeMethod(this, &HttpConnection::readSome, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::takeBody(qint64 limit, BodySink* sink) {
    limit_ = limit;
    sink_ = sink;
    stage_ = Stage::Body;
    socket_->setReadBufferSize(kReadBuffer);
}

void HttpConnection::reply(int status, const QJsonObject& body) {
    if (stage_ == Stage::Closing || stage_ == Stage::Closed) return;
    const bool wholeRequestRead = stage_ == Stage::Waiting;
    const QByteArray json = QJsonDocument(body).toJson();
    socket_->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + http_status_str(static_cast<http_status>(status)) +
                   "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(json.size()) +
                   "\r\nConnection: close\r\n\r\n" + json);
    stage_ = Stage::Closing;
    if (!wholeRequestRead) {
        // Closing now, with its bytes unread, would reset the connection before
        // the client could read why. It goes when the client closes, or after kLinger.
        timer_.start(kLinger);
        return;
    }
    // A client that never takes its answer is cut off after a while.
    timer_.start(patience_);
    socket_->disconnectFromHost();
}

void HttpConnection::drop() {
    if (stage_ == Stage::Closed) return;
    stage_ = Stage::Closing;
    socket_->abort();
    finish();
}

void HttpConnection::readSome() {
    while (stage_ == Stage::Head || stage_ == Stage::Body) {
        const QByteArray data = socket_->read(kReadBuffer);
        if (data.isEmpty()) return;
        // A body may take long, but not stall.
        if (stage_ == Stage::Body) timer_.start(patience_);
        http_parser_execute(parser_.get(), &Parser::settings(), data.constData(), static_cast<size_t>(data.size()));
        const auto error = HTTP_PARSER_ERRNO(parser_.get());
        if (error != HPE_OK && (stage_ == Stage::Head || stage_ == Stage::Body))
            fail(error == HPE_HEADER_OVERFLOW ? Fault::HeadTooLarge : Fault::Malformed, QString::fromLatin1(http_errno_description(error)));
    }
}

void HttpConnection::fail(Fault fault, const QString& detail) {
    timer_.stop();
    Q_EMIT failed(fault, detail);
    if (stage_ == Stage::Head || stage_ == Stage::Body) drop();
}

void HttpConnection::finish() {
    if (stage_ == Stage::Closed) return;
    stage_ = Stage::Closed;
    timer_.stop();
    Q_EMIT finished();
    deleteLater();
}

void HttpConnection::timedOut() {
    if (stage_ == Stage::Head || stage_ == Stage::Body || stage_ == Stage::Closing) drop();
}

}  // namespace skiff::server
