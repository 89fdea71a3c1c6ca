// The upload server's refusals and its reading of form uploads, without a
// socket (the end-to-end test sends real requests with curl).
#include <gtest/gtest.h>

#include "server/form_data.hpp"
#include "server/request_gate.hpp"

using namespace skiff::server;

namespace {

// The Host headers below spell this port out as text, so a change here has to be made in them too.
constexpr quint16 kPort = 36677;
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef");

// Header names are passed on exactly as written, so the rows can mix "Host" and "host". Without a
// second argument the query is empty and holds no token.
GateRequest request(QList<QPair<QByteArray, QByteArray>> headers, const QString& query = {}) {
    return {std::move(headers), QUrlQuery(query)};
}

}  // namespace

TEST(RequestGate, RefusesWhatAWebPageCouldSend) {
    struct Case {
        const char* what;
        GateRequest request;
        Refusal refusal;
    };
    const QByteArray host = "127.0.0.1:36677";
    // Each refused row breaks one rule and would pass otherwise, so the refusal names the rule
    // under test; the order of the checks is not pinned. JSON, or no Content-Type at all, passes
    // without a token, while the three form types need one.
    const Case cases[] = {
        {"the plugin's JSON list", request({{"Host", host}, {"Content-Type", "application/json"}}), Refusal::None},
        {"localhost, any case", request({{"host", "LocalHost:36677"}, {"content-type", "application/json; charset=utf-8"}}), Refusal::None},
        {"the empty clipboard POST", request({{"Host", host}}), Refusal::None},
        {"any Origin", request({{"Host", host}, {"Origin", "https://evil.example"}, {"Content-Type", "application/json"}}), Refusal::Origin},
        {"an empty Origin", request({{"Host", host}, {"origin", ""}}), Refusal::Origin},
        {"a rebound name", request({{"Host", "evil.example:36677"}, {"Content-Type", "application/json"}}), Refusal::Host},
        {"another port", request({{"Host", "127.0.0.1:80"}}), Refusal::Host},
        {"no port", request({{"Host", "127.0.0.1"}}), Refusal::Host},
        {"no Host", request({{"Content-Type", "application/json"}}), Refusal::Host},
        {"a form without token", request({{"Host", host}, {"Content-Type", "multipart/form-data; boundary=x"}}), Refusal::Token},
        {"text/plain without token", request({{"Host", host}, {"Content-Type", "Text/Plain"}}), Refusal::Token},
        {"url-encoded without token", request({{"Host", host}, {"Content-Type", "application/x-www-form-urlencoded"}}), Refusal::Token},
        {"a wrong token", request({{"Host", host}, {"Content-Type", "multipart/form-data"}, {"X-Skiff-Token", "0123"}}), Refusal::Token},
        {"the token in the header", request({{"Host", host}, {"Content-Type", "multipart/form-data"}, {"x-skiff-token", kToken.toUtf8()}}), Refusal::None},
        {"the token in the query", request({{"Host", host}, {"Content-Type", "multipart/form-data"}}, "token=" + kToken), Refusal::None},
        // A header given wins over the query, so a wrong one is not saved by a right query.
        {"a wrong header, a right query", request({{"Host", host}, {"Content-Type", "text/plain"}, {"X-Skiff-Token", "bad"}}, "token=" + kToken), Refusal::Token},
    };
    // The port and token are arguments, so the same request can be judged under other settings, as
    // the last check does with an empty token.
    for (const Case& c : cases) EXPECT_EQ(refusalOf(c.request, kPort, kToken), c.refusal) << c.what;
    // Without a token in Settings no form passes, not even one with an empty token.
    EXPECT_EQ(refusalOf(request({{"Host", host}, {"Content-Type", "text/plain"}}, "token="), kPort, {}), Refusal::Token);
}

TEST(FormData, ReadsTheFileFieldsInOrder) {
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
    // The parameter name is matched in any case, and the quotes around a value are not part of it.
    EXPECT_EQ(formBoundary("multipart/form-data; boundary=----BoundaryAbC"), "----BoundaryAbC");
    EXPECT_EQ(formBoundary("multipart/form-data; charset=utf-8; Boundary=\"a b\""), "a b");
    // The boundary is passed without the two dashes that start a delimiter line: four dashes here,
    // six in the body. Two of the three parts come back, because "note" has no filename.
    const auto files = formFiles(body, "----BoundaryAbC");
    ASSERT_TRUE(files.has_value()) << files.error().toStdString();
    ASSERT_EQ(files->size(), 2);
    EXPECT_EQ(files->at(0).field, QStringLiteral("list"));
    EXPECT_EQ(files->at(0).fileName, QStringLiteral("/home/u/shot one.png"));
    // The CRLF before a delimiter belongs to the delimiter, so the data ends at "boundary". The
    // line break inside the data stays, and so does the line that merely begins with two dashes.
    EXPECT_EQ(files->at(0).data, QByteArray("first\r\n--not the boundary"));
    EXPECT_EQ(files->at(1).fileName, QStringLiteral("say \"hi\".txt"));
    // An empty file is still returned: after its blank line only the delimiter's own CRLF follows,
    // which leaves zero bytes of data.
    EXPECT_EQ(files->at(1).data, QByteArray());
}

TEST(FormData, SaysWhatIsMalformed) {
    // Each body is read with the boundary "b", so its delimiter is "--b". The texts are compared
    // whole, and rewording a message means changing it here.
    const std::pair<QByteArray, const char*> cases[] = {
        {"--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a\"\r\n\r\ncut off", "a part has no closing boundary"},
        {"--b\r\nContent-Disposition: form-data; name=\"f\"", "a part has no end of headers"},
        {"--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--\r\n", "a part is not form-data"},
        {"no boundary here", "the boundary is not in the body"},
    };
    for (const auto& [body, problem] : cases) {
        const auto files = formFiles(body, "b");
        // This has to stop the test on failure, since error() may only be read when there is no
        // value.
        ASSERT_FALSE(files.has_value()) << body.toStdString();
        EXPECT_EQ(files.error().toStdString(), problem);
    }
    // With an empty boundary the delimiter would be just "--", which this body does start with, so
    // the empty boundary itself has to be refused.
    EXPECT_FALSE(formFiles("--\r\n", "").has_value());
}
