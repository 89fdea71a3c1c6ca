// The upload server on loopback, with real sockets as clients: what it refuses
// on the head alone, the limits of what it holds, its form files on disk as
// they arrive, how many connections it keeps, and who the peer of a
// connection is.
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
#include "server_fixture.hpp"

using namespace skiff::server;
using namespace skiff::fixtures;
using namespace std::chrono_literals;

namespace {

// A client that sends what it is told and keeps whatever comes back.
class Client {
public:
    // The handlers are connected before the connection starts, so no signal is missed. The
    // constructor returns while still connecting, and everything after that needs the event loop
    // to run.
    explicit Client(quint16 port) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received_ += socket_.readAll(); });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed_ = true; });
        // A connection that fails counts as closed too, so a wait for closed() ends early instead
        // of running into its time limit.
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) { closed_ = true; });
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    bool closed() const { return closed_; }
    // Only queues the bytes, which is also allowed while still connecting. The event loop sends
    // them.
    void send(const QByteArray& bytes) { socket_.write(bytes); }
    // Lets a test wait until its data has left before it queues more.
    qint64 unsent() const { return socket_.bytesToWrite(); }
    const QByteArray& received() const { return received_; }
    // The status and JSON body of a complete answer; 0 while there is none.
    std::pair<int, QJsonObject> answer() const {
        // Only the end of the head is looked for, not the length of the body, so the tests wait
        // for closed() before they read the answer.
        const qsizetype end = received_.indexOf("\r\n\r\n");
        if (!received_.startsWith("HTTP/1.1 ") || end < 0) return {0, {}};
        // "HTTP/1.1 " is nine characters long, so the status is the three from index 9. A body
        // that is not a JSON object gives an empty object.
        return {received_.mid(9, 3).toInt(), QJsonDocument::fromJson(received_.mid(end + 4)).object()};
    }
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
    QByteArray received_;
    bool closed_ = false;
};

// The body the server sends with a refusal, and also the form in which a test reports a failed
// upload.
QJsonObject failure(const QString& message) {
    return {{QStringLiteral("success"), false}, {QStringLiteral("message"), message}};
}

// Runs the server and its clients in one thread, so neither side moves unless the event loop runs.
// Each test gets a new server, port and work folder.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        ServerLimits limits;
        // 8 MiB: the 4 MiB form below fits, and the refusal text for a larger one names the 8.
        limits.formBytes = 8 << 20;
        // Short enough that the test of slow connections does not take long, but every test has to
        // send its head within this time.
        limits.patience = 1500ms;
        server_.setLimits(limits);
        // A port of its own: listen on any free one, then hand that one over.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port_ = probe.serverPort();
        // The port has to be free again before the server can listen on it.
        probe.close();
        // With false here, a request without a token is refused even though it comes from this
        // same user.
        ASSERT_EQ(server_.configure(true, port_, {kToken, false}, texts_).state, UploadServer::State::Listening);
        // Requests are only recorded. A test has to call server_.answer() with the recorded id, or
        // the client gets no reply.
        QObject::connect(&server_, &UploadServer::uploadAsked, [this](int id, const QJsonObject& work) { asked_.push_back({id, work}); });
    }

    // Each header passed in ends with its own line break; the one added last makes the empty line
    // that ends the head.
    QByteArray head(const QByteArray& requestLine, const QByteArray& headers) const {
        return requestLine + "\r\nHost: 127.0.0.1:" + QByteArray::number(port_) + "\r\n" + headers + "\r\n";
    }
    QByteArray withToken(const QByteArray& headers) const { return "X-Skiff-Token: " + kToken.toUtf8() + "\r\n" + headers; }

    QTemporaryDir work_;
    ServerTexts texts_;
    UploadServer server_{work_.path()};
    quint16 port_ = 0;
    // The id and work of each accepted request, in order of arrival. A test that sends several in
    // turn clears it in between, as it reads the first entry.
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
    // 8 GiB is 2^33, which cut to 32 bits would be 0, so a length kept in too small a type would
    // not be refused as too large.
    const QByteArray huge = "Content-Length: 8589934592\r\n";
    // The cases for path, method and size carry the right token, so that their own check is what
    // refuses them. 1048577 is 1 MiB plus one byte, the smallest length over the limit.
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
    // Clients and cases share their index. All requests are sent before the first wait, so the
    // server has them open side by side.
    for (std::size_t i = 0; i < clients.size(); ++i) {
        ASSERT_TRUE(spinUntil([&] { return clients[i]->closed(); })) << cases[i].what;
        const auto [status, body] = clients[i]->answer();
        EXPECT_EQ(status, cases[i].status) << cases[i].what;
        EXPECT_EQ(body, failure(cases[i].message)) << cases[i].what;
    }
    // A refused request must never be handed on as an upload.
    EXPECT_TRUE(asked_.empty());
}

TEST_F(ServerTest, HoldsAtMostItsLimitsOfHeadAndBody) {
    // Headers that never end: refused once past 64 KiB, whatever else is sent.
    Client flood(port_);
    flood.send("POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // Each line is a little over 1000 bytes, so the limit is passed after about 65 of them. The
    // count of 4096 only ends the loop if the server never closes.
    for (int i = 0; i < 4096 && !flood.closed(); ++i) {
        flood.send("X-Filler-" + QByteArray::number(i) + ": " + QByteArray(1000, 'a') + "\r\n");
        // Running the loop here lets the server read and refuse, and keeps the client from queuing
        // much more than 1 MiB.
        spinUntil([&] { return flood.closed() || flood.unsent() < (1 << 20); });
    }
    ASSERT_TRUE(spinUntil([&] { return flood.closed(); }));
    EXPECT_EQ(flood.answer(), std::make_pair(431, failure(texts_.headersTooLarge)));

    // A chunked JSON body without a length: refused as it passes 1 MiB.
    Client chunked(port_);
    chunked.send(head("POST /upload HTTP/1.1", withToken("Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n")));
    // The chunk size is hexadecimal: 10000 is 65536 bytes. Sixteen chunks make exactly 1 MiB, so
    // the seventeenth is the first to pass the limit.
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
    // The file name is a full path, but the file is stored under its last part, shot.png.
    const QByteArray partHead = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"list\"; filename=\"/home/u/shot.png\"\r\n\r\n";
    const QByteArray piece(256 * 1024, 'p');
    const QByteArray tail = "\r\n--" + boundary + "--\r\n";
    // The announced length has to match what is sent to the byte. The sixteen pieces make 4 MiB.
    const qsizetype length = partHead.size() + 16 * piece.size() + tail.size();
    Client client(port_);
    // Here the token comes in the query, while the other tests send it as a header.
    client.send(head("POST /upload?token=" + kToken.toUtf8() + " HTTP/1.1",
                     "Content-Type: multipart/form-data; boundary=" + boundary + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n") +
                partHead);
    for (int i = 0; i < 8; ++i) client.send(piece);
    // Half the body sent: the file is already on disk, growing, though the request is not complete.
    const QString file = QDir(work_.path()).filePath(QStringLiteral("server/1/0/shot.png"));
    // The 64 KiB of slack allow for bytes still on their way or held back by the reader. A missing
    // file has size 0, so the wait can start before it exists. The path is fixed because server
    // and folder are new in this test.
    ASSERT_TRUE(spinUntil([&] { return QFile(file).size() >= 8 * piece.size() - 64 * 1024; })) << QFile(file).size();
    EXPECT_TRUE(asked_.empty());
    for (int i = 0; i < 8; ++i) client.send(piece);
    client.send(tail);
    ASSERT_TRUE(spinUntil([&] { return !asked_.empty(); }));
    const QJsonObject work{{QStringLiteral("from"), QStringLiteral("paths")}, {QStringLiteral("paths"), QJsonArray{file}}};
    EXPECT_EQ(asked_[0].second, work);
    EXPECT_EQ(QFile(file).size(), 16 * piece.size());
    const QJsonObject reply{{QStringLiteral("success"), true}, {QStringLiteral("result"), QJsonArray{QStringLiteral("https://cdn.example.com/shot.png")}}};
    // The answer ends the request: the client is closed and the stored file deleted, so work on
    // the file has to be finished before this call.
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
    // The first two cases send the same list, once with a length and once as a chunk with its size
    // in hexadecimal and a closing chunk of 0. The last two have no content, which means the
    // clipboard.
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
        // All cases share one server, so the request before has to be dropped for the first entry
        // to be this one.
        asked_.clear();
        Client client(port_);
        client.send(c.request);
        ASSERT_TRUE(spinUntil([&] { return !asked_.empty(); })) << c.what;
        EXPECT_EQ(asked_[0].second, c.work) << c.what;
        server_.answer(asked_[0].first, failure(QStringLiteral("done")));
        ASSERT_TRUE(spinUntil([&] { return client.closed(); })) << c.what;
        // The status stays 200 for a failed upload; only the body tells the outcome.
        EXPECT_EQ(client.answer(), std::make_pair(200, failure(QStringLiteral("done")))) << c.what;
    }
}

TEST_F(ServerTest, KeepsAtMost32ConnectionsAndClosesThoseThatWaitTooLong) {
    std::vector<std::unique_ptr<Client>> idle;
    // Eight more than the limit of 32, none of which sends anything.
    for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<Client>(port_));
    const auto closedCount = [&] { return std::count_if(idle.begin(), idle.end(), [](const auto& c) { return c->closed(); }); };
    // The eight that came first, still without a head, made room for the last.
    ASSERT_TRUE(spinUntil([&] { return closedCount() >= 8; }));
    // Not an exact count, as some may already have reached their deadline. Clients still
    // connecting are left out.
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
    // Over 4000 bytes at 20 ms each would take more than 80 s, so the deadline of 1.5 s passes
    // after about 75 of them, long before the head is complete.
    const QByteArray trickle = head("POST /upload HTTP/1.1", withToken(QByteArray(4000, 'x')));
    for (qsizetype at = 0; at < trickle.size() && !slow.closed(); ++at) {
        slow.send(trickle.mid(at, 1));
        // The pause runs the event loop, which sends the byte and also lets the server's timers
        // fire.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_TRUE(slow.closed());
    // Status 0 means that no HTTP answer came before the close.
    EXPECT_EQ(slow.answer().first, 0);
    // And every idle one is gone by then.
    ASSERT_TRUE(spinUntil([&] { return closedCount() == 40; }));
}

// Needs no upload server: a plain listener and a client in this process make a connection whose
// two ends both belong to this user.
TEST(PeerUser, FindsThisUserAtTheOtherEndOfARealConnection) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    struct Case {
        const char* what;
        // Binding to Any before connecting gives the client a dual-stack socket, which is what the
        // second case needs.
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
        // The listener is the parent of this socket. Deleting it here first removes it from the
        // parent, so it is not deleted twice.
        std::unique_ptr<QTcpSocket> accepted(listener.nextPendingConnection());
        // Makes sure the case really covers the address family it is meant for.
        EXPECT_EQ(client.localAddress().protocol(), c.protocol) << c.what;
        // Seen from the accepting side: local is the listener and peer is the client whose owner
        // is looked up.
        const TcpEnds ends{accepted->localAddress(), accepted->localPort(), accepted->peerAddress(), accepted->peerPort()};
        EXPECT_TRUE(peerIsThisUser(ends)) << c.what;
        // No connection has that peer port: nobody is found, so nobody is this user.
        TcpEnds nobody = ends;
        // Port 1, or 2 if the client really has port 1, so it always differs from the true one.
        nobody.peerPort = static_cast<quint16>(ends.peerPort == 1 ? 2 : 1);
        EXPECT_FALSE(peerIsThisUser(nobody)) << c.what;
    }
}
