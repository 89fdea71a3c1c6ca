// The upload server: its refusals and its reading of form uploads without a
// socket, then the server itself on loopback, with real sockets as clients:
// what it refuses on the head alone, the limits of what it holds, its form
// files on disk as they arrive, how many connections it keeps, and who the
// peer of a connection is. (The end-to-end test sends real requests with curl
// to the program, and from another user.)
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "server/form_data.hpp"
#include "server/peer_user.hpp"
#include "server/request_gate.hpp"
#include "server/upload_server.hpp"

using namespace skiff::server;
using namespace std::chrono_literals;

namespace {

constexpr quint16 kPort = 36677;
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef");

GateRequest request(QList<QPair<QByteArray, QByteArray>> headers, const QString& query = {}) {
    return {std::move(headers), QUrlQuery(query)};
}

// Runs the event loop until `done`, for 20 s at most.
bool spinUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(20s);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The form's files as FormReader hands them on, each piece of bytes kept apart.
struct KeptFiles final : FormFiles {
    struct File {
        QString field, fileName;
        QByteArray data;
        int pieces = 0;
        bool closed = false;
    };
    std::vector<File> files;
    QString refuseOpen;  // when set, open fails with this

    std::expected<void, QString> open(const QString& field, const QString& fileName) override {
        if (!refuseOpen.isEmpty()) return std::unexpected(refuseOpen);
        files.push_back({field, fileName, {}, 0, false});
        return {};
    }
    std::expected<void, QString> write(QByteArrayView bytes) override {
        files.back().data.append(bytes);
        ++files.back().pieces;
        return {};
    }
    std::expected<void, QString> close() override {
        files.back().closed = true;
        return {};
    }
};

// The body fed in pieces of `piece` bytes, then finished.
std::expected<void, FormReader::Error> readForm(const QByteArray& body, const QByteArray& boundary, KeptFiles& files,
                                                qsizetype piece) {
    FormReader reader(boundary, files);
    for (qsizetype at = 0; at < body.size(); at += piece)
        if (auto fed = reader.feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at))); !fed) return fed;
    return reader.finish();
}

}  // namespace

// ---------------------------------------------------------------------------
// Who may use the server, judged on the head alone.

TEST(RequestGate, RefusesWhatAWebPageOrAnotherUserCouldSend) {
    struct Case {
        const char* what;
        GateRequest request;
        bool sameUser;    // Settings take token-less requests from the user's own programs
        bool peerIsUser;  // the peer's socket belongs to that user
        Refusal refusal;
    };
    const QByteArray host = "127.0.0.1:36677";
    const QByteArray token = kToken.toUtf8();
    const Case cases[] = {
        {"the plugin's JSON list", request({{"Host", host}, {"Content-Type", "application/json"}, {"X-Skiff-Token", token}}), false, false, Refusal::None},
        {"localhost, any case", request({{"host", "LocalHost:36677"}, {"content-type", "application/json; charset=utf-8"}}, "token=" + kToken), false, false, Refusal::None},
        {"the empty clipboard POST", request({{"Host", host}, {"X-Skiff-Token", token}}), false, false, Refusal::None},
        {"any Origin", request({{"Host", host}, {"Origin", "https://evil.example"}, {"Content-Type", "application/json"}, {"X-Skiff-Token", token}}), false, true, Refusal::Origin},
        {"an empty Origin", request({{"Host", host}, {"origin", ""}, {"X-Skiff-Token", token}}), true, true, Refusal::Origin},
        {"a rebound name", request({{"Host", "evil.example:36677"}, {"Content-Type", "application/json"}, {"X-Skiff-Token", token}}), false, false, Refusal::Host},
        {"another port", request({{"Host", "127.0.0.1:80"}, {"X-Skiff-Token", token}}), false, false, Refusal::Host},
        {"no port", request({{"Host", "127.0.0.1"}, {"X-Skiff-Token", token}}), false, false, Refusal::Host},
        {"no Host", request({{"Content-Type", "application/json"}, {"X-Skiff-Token", token}}), false, false, Refusal::Host},
        {"the JSON list without token", request({{"Host", host}, {"Content-Type", "application/json"}}), false, true, Refusal::Token},
        {"the empty POST without token", request({{"Host", host}}), false, true, Refusal::Token},
        {"a form without token", request({{"Host", host}, {"Content-Type", "multipart/form-data; boundary=x"}}), false, false, Refusal::Token},
        {"text/plain without token", request({{"Host", host}, {"Content-Type", "Text/Plain"}}), false, false, Refusal::Token},
        {"url-encoded without token", request({{"Host", host}, {"Content-Type", "application/x-www-form-urlencoded"}}), false, false, Refusal::Token},
        {"a wrong token", request({{"Host", host}, {"Content-Type", "multipart/form-data"}, {"X-Skiff-Token", "0123"}}), false, false, Refusal::Token},
        {"the token in the header", request({{"Host", host}, {"Content-Type", "multipart/form-data"}, {"x-skiff-token", token}}), false, false, Refusal::None},
        {"the token in the query", request({{"Host", host}, {"Content-Type", "multipart/form-data"}}, "token=" + kToken), false, false, Refusal::None},
        // A header given wins over the query, so a wrong one is not saved by a right query.
        {"a wrong header, a right query", request({{"Host", host}, {"Content-Type", "text/plain"}, {"X-Skiff-Token", "bad"}}, "token=" + kToken), false, false, Refusal::Token},
        // Token-less from the user's own programs, while Settings allow it.
        {"the user's JSON list, no token", request({{"Host", host}, {"Content-Type", "application/json"}}), true, true, Refusal::None},
        {"the user's empty POST, no token", request({{"Host", host}}), true, true, Refusal::None},
        {"another user's JSON list, no token", request({{"Host", host}, {"Content-Type", "application/json"}}), true, false, Refusal::OtherUser},
        {"another user's empty POST, no token", request({{"Host", host}}), true, false, Refusal::OtherUser},
        // The user's browser runs as the user: what a page can send without a preflight still needs the token.
        {"the user's form, no token", request({{"Host", host}, {"Content-Type", "multipart/form-data; boundary=x"}}), true, true, Refusal::Token},
        {"the user's text/plain, no token", request({{"Host", host}, {"Content-Type", "text/plain"}}), true, true, Refusal::Token},
        // A token given is checked, never passed over for the peer's user.
        {"the user's wrong token", request({{"Host", host}, {"X-Skiff-Token", "bad"}}), true, true, Refusal::Token},
        {"the user's empty token in the query", request({{"Host", host}}, "token="), true, true, Refusal::Token},
        {"another user with the token", request({{"Host", host}, {"X-Skiff-Token", token}}), true, false, Refusal::None},
    };
    for (const Case& c : cases) {
        int asked = 0;
        const auto peer = [&] { return ++asked, c.peerIsUser; };
        EXPECT_EQ(refusalOf(c.request, kPort, {kToken, c.sameUser}, peer), c.refusal) << c.what;
        // The peer is looked up only for a token-less request Settings may let through.
        EXPECT_LE(asked, c.sameUser ? 1 : 0) << c.what;
    }
    // Without a token in Settings nothing passes by token, not even an empty one.
    const auto never = [] { return false; };
    EXPECT_EQ(refusalOf(request({{"Host", "127.0.0.1:36677"}, {"Content-Type", "text/plain"}}, "token="), kPort, {}, never), Refusal::Token);
    EXPECT_EQ(refusalOf(request({{"Host", "127.0.0.1:36677"}, {"X-Skiff-Token", ""}}), kPort, {}, never), Refusal::Token);
}

// ---------------------------------------------------------------------------
// Form uploads read as they arrive.

TEST(FormData, ReadsTheFileFieldsInOrderWhateverPiecesTheyArriveIn) {
    // As the Obsidian plugin writes it: "----Boundary…" in the header, full paths as file names.
    const QByteArray body =
        "------BoundaryAbC\r\n"
        "Content-Disposition: form-data; name=\"list\"; filename=\"/home/u/shot one.png\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n"
        "first\r\n--not the boundary\r\n"
        "------BoundaryAbC\r\n"
        "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
        "a plain field\r\n"
        "------BoundaryAbC\r\n"
        "content-disposition: form-data; name=\"list\"; filename=\"say \\\"hi\\\".txt\"\r\n\r\n"
        "\r\n"
        "------BoundaryAbC--\r\n";
    EXPECT_EQ(formBoundary("multipart/form-data; boundary=----BoundaryAbC"), "----BoundaryAbC");
    EXPECT_EQ(formBoundary("multipart/form-data; charset=utf-8; Boundary=\"a b\""), "a b");
    for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(5), qsizetype(17), body.size()}) {
        KeptFiles kept;
        const auto read = readForm(body, "----BoundaryAbC", kept, piece);
        ASSERT_TRUE(read.has_value()) << read.error().text.toStdString() << " in pieces of " << piece;
        ASSERT_EQ(kept.files.size(), 2u) << piece;
        EXPECT_EQ(kept.files[0].field, QStringLiteral("list"));
        EXPECT_EQ(kept.files[0].fileName, QStringLiteral("/home/u/shot one.png"));
        EXPECT_EQ(kept.files[0].data, QByteArray("first\r\n--not the boundary")) << piece;
        EXPECT_EQ(kept.files[1].fileName, QStringLiteral("say \"hi\".txt"));
        EXPECT_EQ(kept.files[1].data, QByteArray()) << piece;
        EXPECT_TRUE(kept.files[0].closed && kept.files[1].closed) << piece;
    }
}

TEST(FormData, HandsAFileOnAsItArrivesNeverWhole) {
    const QByteArray head = "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"big.bin\"\r\n\r\n";
    const QByteArray piece(64 * 1024, 'x');
    KeptFiles kept;
    FormReader reader("b", kept);
    ASSERT_TRUE(reader.feed(head).has_value());
    for (int i = 1; i <= 64; ++i) {
        ASSERT_TRUE(reader.feed(piece).has_value());
        // All but what could still be the start of the closing delimiter is already out.
        ASSERT_GE(kept.files[0].data.size(), i * piece.size() - 5) << i;
    }
    ASSERT_TRUE(reader.feed("\r\n--b--\r\n").has_value());
    ASSERT_TRUE(reader.finish().has_value());
    EXPECT_EQ(kept.files[0].data.size(), 64 * piece.size());
    EXPECT_GE(kept.files[0].pieces, 64);
}

TEST(FormData, SaysWhatIsMalformed) {
    const std::pair<QByteArray, const char*> cases[] = {
        {"--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a\"\r\n\r\ncut off", "a part has no closing boundary"},
        {"--b\r\nContent-Disposition: form-data; name=\"f\"", "a part has no end of headers"},
        {"--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--\r\n", "a part is not form-data"},
        {"no boundary here", "the boundary is not in the body"},
        {"--b", "a part is cut off"},
        {"--b\r\nContent-Disposition: form-data; name=\"f\"" + QByteArray(70 * 1024, 'x'), "a part's headers are over 64 KiB"},
    };
    for (const auto& [body, problem] : cases) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(4096), body.size()}) {
            KeptFiles kept;
            const auto read = readForm(body, "b", kept, piece);
            ASSERT_FALSE(read.has_value()) << body.left(60).toStdString();
            EXPECT_EQ(read.error().fault, FormReader::Fault::Malformed);
            EXPECT_EQ(read.error().text.toStdString(), problem) << piece;
        }
    }
    KeptFiles kept;
    EXPECT_EQ(readForm("--\r\n", "", kept, 4).error().text.toStdString(), "no valid boundary");
    // A file that cannot be stored is not a malformed form.
    kept.refuseOpen = QStringLiteral("No space left on device");
    const auto unstored = readForm("--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a\"\r\n\r\nx\r\n--b--", "b", kept, 8);
    ASSERT_FALSE(unstored.has_value());
    EXPECT_EQ(unstored.error().fault, FormReader::Fault::NotStored);
    EXPECT_EQ(unstored.error().text, kept.refuseOpen);
}

// ---------------------------------------------------------------------------
// The server on loopback.

namespace {

// A client that sends what it is told and keeps whatever comes back.
class Client {
public:
    explicit Client(quint16 port) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received_ += socket_.readAll(); });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed_ = true; });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) { closed_ = true; });
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return closed_; }
    void send(const QByteArray& bytes) { socket_.write(bytes); }
    qint64 unsent() const { return socket_.bytesToWrite(); }
    const QByteArray& received() const { return received_; }
    // The status and JSON body of a complete answer; 0 while there is none.
    std::pair<int, QJsonObject> answer() const {
        const qsizetype end = received_.indexOf("\r\n\r\n");
        if (!received_.startsWith("HTTP/1.1 ") || end < 0) return {0, {}};
        return {received_.mid(9, 3).toInt(), QJsonDocument::fromJson(received_.mid(end + 4)).object()};
    }
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
    QByteArray received_;
    bool closed_ = false;
};

QJsonObject failure(const QString& message) {
    return {{QStringLiteral("success"), false}, {QStringLiteral("message"), message}};
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        ServerLimits limits;
        limits.formBytes = 8 << 20;
        limits.patience = 1500ms;
        server_.setLimits(limits);
        // A port of its own: listen on any free one, then hand that one over.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port_ = probe.serverPort();
        probe.close();
        ASSERT_EQ(server_.configure(true, port_, {kToken, false}, texts_).state, UploadServer::State::Listening);
        QObject::connect(&server_, &UploadServer::uploadAsked, [this](int id, const QJsonObject& work) { asked_.push_back({id, work}); });
    }

    QByteArray head(const QByteArray& requestLine, const QByteArray& headers) const {
        return requestLine + "\r\nHost: 127.0.0.1:" + QByteArray::number(port_) + "\r\n" + headers + "\r\n";
    }
    QByteArray withToken(const QByteArray& headers) const { return "X-Skiff-Token: " + kToken.toUtf8() + "\r\n" + headers; }

    QTemporaryDir work_;
    ServerTexts texts_;
    UploadServer server_{work_.path()};
    quint16 port_ = 0;
    std::vector<std::pair<int, QJsonObject>> asked_;
};

}  // namespace

TEST_F(ServerTest, RefusesOnTheHeadAloneAndClosesWithoutWaitingForTheBody) {
    // None of these sends its body: an answer proves it was not waited for.
    struct Case {
        const char* what;
        QByteArray request;
        int status;
        QString message;
    };
    const QByteArray huge = "Content-Length: 8589934592\r\n";
    const Case cases[] = {
        {"an Origin, 8 GiB announced", head("POST /upload HTTP/1.1", withToken("Origin: https://evil.example\r\n" + huge)), 403, texts_.origin},
        {"no token, 8 GiB announced", head("POST /upload HTTP/1.1", "Content-Type: application/json\r\n" + huge), 403, texts_.token},
        {"no token, an endless chunked body", head("POST /upload HTTP/1.1", "Transfer-Encoding: chunked\r\n"), 403, texts_.token},
        {"JSON over 1 MiB", head("POST /upload HTTP/1.1", withToken("Content-Type: application/json\r\nContent-Length: 1048577\r\n")), 413, texts_.jsonTooLarge},
        {"a form over the limit", head("POST /upload HTTP/1.1", withToken("Content-Type: multipart/form-data; boundary=b\r\n" + huge)), 413,
         texts_.formTooLarge.arg(8)},
        {"another path", head("POST /other HTTP/1.1", withToken(huge)), 404, texts_.notFound},
        {"another method", head("PUT /upload HTTP/1.1", withToken(huge)), 405, texts_.notFound},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400, texts_.badRequest.arg(QStringLiteral("invalid HTTP method"))},
    };
    std::vector<std::unique_ptr<Client>> clients;
    for (const Case& c : cases) {
        clients.push_back(std::make_unique<Client>(port_));
        clients.back()->send(c.request);
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
        ASSERT_TRUE(spinUntil([&] { return clients[i]->closed(); })) << cases[i].what;
        const auto [status, body] = clients[i]->answer();
        EXPECT_EQ(status, cases[i].status) << cases[i].what;
        EXPECT_EQ(body, failure(cases[i].message)) << cases[i].what;
    }
    EXPECT_TRUE(asked_.empty());
}

TEST_F(ServerTest, HoldsAtMostItsLimitsOfHeadAndBody) {
    // Headers that never end: refused once past 64 KiB, whatever else is sent.
    Client flood(port_);
    flood.send("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    for (int i = 0; i < 4096 && !flood.closed(); ++i) {
        flood.send("X-Filler-" + QByteArray::number(i) + ": " + QByteArray(1000, 'a') + "\r\n");
        spinUntil([&] { return flood.closed() || flood.unsent() < (1 << 20); });
    }
    ASSERT_TRUE(spinUntil([&] { return flood.closed(); }));
    EXPECT_EQ(flood.answer(), std::make_pair(431, failure(texts_.headersTooLarge)));

    // A chunked JSON body without a length: refused as it passes 1 MiB.
    Client chunked(port_);
    chunked.send(head("POST /upload HTTP/1.1", withToken("Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n")));
    const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, ' ') + "\r\n";
    for (int i = 0; i < 64 && !chunked.closed(); ++i) {
        chunked.send(chunk);
        spinUntil([&] { return chunked.closed() || chunked.unsent() == 0; });
    }
    ASSERT_TRUE(spinUntil([&] { return chunked.closed(); }));
    EXPECT_EQ(chunked.answer(), std::make_pair(413, failure(texts_.jsonTooLarge)));
    EXPECT_TRUE(asked_.empty());
}

TEST_F(ServerTest, WritesAFormUploadToDiskAsItArrivesAndAnswersAsBefore) {
    const QByteArray boundary = "----BoundaryAbC";
    const QByteArray partHead = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"list\"; filename=\"/home/u/shot.png\"\r\n\r\n";
    const QByteArray piece(256 * 1024, 'p');
    const QByteArray tail = "\r\n--" + boundary + "--\r\n";
    const qsizetype length = partHead.size() + 16 * piece.size() + tail.size();
    Client client(port_);
    client.send(head("POST /upload?token=" + kToken.toUtf8() + " HTTP/1.1",
                     "Content-Type: multipart/form-data; boundary=" + boundary + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n") +
                partHead);
    for (int i = 0; i < 8; ++i) client.send(piece);
    // Half the body sent: the file is already on disk, growing, though the request is not complete.
    const QString file = QDir(work_.path()).filePath(QStringLiteral("server/1/0/shot.png"));
    ASSERT_TRUE(spinUntil([&] { return QFile(file).size() >= 8 * piece.size() - 64 * 1024; })) << QFile(file).size();
    EXPECT_TRUE(asked_.empty());
    for (int i = 0; i < 8; ++i) client.send(piece);
    client.send(tail);
    ASSERT_TRUE(spinUntil([&] { return !asked_.empty(); }));
    const QJsonObject work{{QStringLiteral("from"), QStringLiteral("paths")}, {QStringLiteral("paths"), QJsonArray{file}}};
    EXPECT_EQ(asked_[0].second, work);
    EXPECT_EQ(QFile(file).size(), 16 * piece.size());
    const QJsonObject reply{{QStringLiteral("success"), true}, {QStringLiteral("result"), QJsonArray{QStringLiteral("https://cdn.example.com/shot.png")}}};
    server_.answer(asked_[0].first, reply);
    ASSERT_TRUE(spinUntil([&] { return client.closed(); }));
    EXPECT_EQ(client.answer(), std::make_pair(200, reply));
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ServerTest, TakesTheJsonListAndTheClipboardAsBefore) {
    QFile named(QDir(work_.path()).filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(named.open(QIODevice::WriteOnly));
    named.close();
    const QByteArray list = "{\"list\": [\"" + named.fileName().toUtf8() + "\"]}";
    struct Case {
        const char* what;
        QByteArray request;
        QJsonObject work;
    };
    const Case cases[] = {
        {"a JSON list with a length",
         head("POST /upload HTTP/1.1", withToken("Content-Type: application/json\r\nContent-Length: " + QByteArray::number(list.size()) + "\r\n")) + list,
         {{QStringLiteral("from"), QStringLiteral("paths")}, {QStringLiteral("paths"), QJsonArray{named.fileName()}}}},
        {"a chunked JSON list",
         head("POST /upload HTTP/1.1", withToken("Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n")) +
             QByteArray::number(list.size(), 16) + "\r\n" + list + "\r\n0\r\n\r\n",
         {{QStringLiteral("from"), QStringLiteral("paths")}, {QStringLiteral("paths"), QJsonArray{named.fileName()}}}},
        {"an empty POST", head("POST /upload HTTP/1.1", withToken("")), {{QStringLiteral("from"), QStringLiteral("clipboard")}}},
        {"white space only, in a form", head("POST /upload HTTP/1.1", withToken("Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 3\r\n")) + " \r\n",
         {{QStringLiteral("from"), QStringLiteral("clipboard")}}},
    };
    for (const Case& c : cases) {
        asked_.clear();
        Client client(port_);
        client.send(c.request);
        ASSERT_TRUE(spinUntil([&] { return !asked_.empty(); })) << c.what;
        EXPECT_EQ(asked_[0].second, c.work) << c.what;
        server_.answer(asked_[0].first, failure(QStringLiteral("done")));
        ASSERT_TRUE(spinUntil([&] { return client.closed(); })) << c.what;
        EXPECT_EQ(client.answer(), std::make_pair(200, failure(QStringLiteral("done")))) << c.what;
    }
}

TEST_F(ServerTest, KeepsAtMost32ConnectionsAndClosesThoseThatWaitTooLong) {
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<Client>(port_));
    const auto closedCount = [&] { return std::count_if(idle.begin(), idle.end(), [](const auto& c) { return c->closed(); }); };
    // The eight that came first, still without a head, made room for the last.
    ASSERT_TRUE(spinUntil([&] { return closedCount() >= 8; }));
    EXPECT_LE(std::count_if(idle.begin(), idle.end(), [](const auto& c) { return c->connected() && !c->closed(); }), 32);
    // Meanwhile a request is still answered.
    Client user(port_);
    user.send(head("POST /upload HTTP/1.1", withToken("")));
    ASSERT_TRUE(spinUntil([&] { return !asked_.empty(); }));
    server_.answer(asked_[0].first, failure(QStringLiteral("done")));
    ASSERT_TRUE(spinUntil([&] { return user.closed(); }));
    EXPECT_EQ(user.answer().first, 200);
    // A head that trickles in is closed at its deadline, though it never stops moving.
    Client slow(port_);
    const QByteArray trickle = head("POST /upload HTTP/1.1", withToken(QByteArray(4000, 'x')));
    for (qsizetype at = 0; at < trickle.size() && !slow.closed(); ++at) {
        slow.send(trickle.mid(at, 1));
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_TRUE(slow.closed());
    EXPECT_EQ(slow.answer().first, 0);
    // And every idle one is gone by then.
    ASSERT_TRUE(spinUntil([&] { return closedCount() == 40; }));
}

TEST(PeerUser, FindsThisUserAtTheOtherEndOfARealConnection) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    struct Case {
        const char* what;
        QHostAddress bind;
        QHostAddress target;
        QAbstractSocket::NetworkLayerProtocol protocol;  // of the client's socket
    };
    // A dual-stack client shows in the IPv6 table, with an IPv4-mapped address.
    const Case cases[] = {
        {"an IPv4 client", QHostAddress::LocalHost, QHostAddress::LocalHost, QAbstractSocket::IPv4Protocol},
        {"a dual-stack client", QHostAddress::Any, QHostAddress(QStringLiteral("::ffff:127.0.0.1")), QAbstractSocket::IPv6Protocol},
    };
    for (const Case& c : cases) {
        QTcpSocket client;
        ASSERT_TRUE(client.bind(c.bind, 0)) << c.what;
        client.connectToHost(c.target, listener.serverPort());
        ASSERT_TRUE(spinUntil([&] { return listener.hasPendingConnections(); })) << c.what;
        std::unique_ptr<QTcpSocket> accepted(listener.nextPendingConnection());
        EXPECT_EQ(client.localAddress().protocol(), c.protocol) << c.what;
        const TcpEnds ends{accepted->localAddress(), accepted->localPort(), accepted->peerAddress(), accepted->peerPort()};
        EXPECT_TRUE(peerIsThisUser(ends)) << c.what;
        // No connection has that peer port: nobody is found, so nobody is this user.
        TcpEnds nobody = ends;
        nobody.peerPort = static_cast<quint16>(ends.peerPort == 1 ? 2 : 1);
        EXPECT_FALSE(peerIsThisUser(nobody)) << c.what;
    }
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
