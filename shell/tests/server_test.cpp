// The upload server without a socket: its refusals, judged on the head alone,
// and its reading of form uploads in pieces. The server itself on loopback is
// in server_loopback_test.cpp; the end-to-end test sends real requests with
// curl to the program, and from another user.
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
using namespace std::chrono_literals;
using namespace skiff::fixtures;

namespace {

constexpr quint16 kPort = 36677;

// Header names are passed on exactly as written, so the rows can mix "Host" and "host". Without a
// second argument the query is empty and holds no token.
GateRequest request(QList<QPair<QByteArray, QByteArray>> headers, const QString& query = {}) {
    return {std::move(headers), QUrlQuery(query)};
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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
