#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <thread>
#include <vector>

#include "bridge/bridge.hpp"

using namespace skiff;

namespace {

struct Reply {
    int callId;
    bool ok;
    QString json;
};

struct BridgeFixture : ::testing::Test {
    runtime::Runtime runtime;
    shell::Bridge bridge;
    commands::Registry registry{runtime, bridge};
    std::vector<Reply> replies;
    std::vector<std::pair<QString, QString>> events;

    BridgeFixture() {
        bridge.setRegistry(&registry);
        QObject::connect(&bridge, &shell::Bridge::replied,
                         [this](int id, bool ok, const QString& json) { replies.push_back({id, ok, json}); });
        QObject::connect(&bridge, &shell::Bridge::emitted,
                         [this](const QString& event, const QString& json) { events.emplace_back(event, json); });
    }

    // Runs the event loop until the condition holds; signals arrive only through it.
    bool pumpUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
};

QString errorText(const Reply& reply) { return QJsonDocument::fromJson("[" + reply.json.toUtf8() + "]")[0].toString(); }

TEST_F(BridgeFixture, RepliesCarryTheCallIdAndTheErrorText) {
    bridge.invoke(7, "R2_PING", "{}");
    bridge.invoke(8, "get_file_details", "{}");
    bridge.invoke(9, "r2_cancel_upload", R"({"fileId":5})");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 3; }));
    std::ranges::sort(replies, {}, &Reply::callId);
    for (const auto& reply : replies) EXPECT_FALSE(reply.ok);
    EXPECT_EQ(errorText(replies[0]), "command R2_PING not found");
    EXPECT_TRUE(errorText(replies[1]).contains("\"path\"") && errorText(replies[1]).contains("get_file_details"))
        << errorText(replies[1]).toStdString();
    EXPECT_TRUE(errorText(replies[2]).contains("\"fileId\"")) << errorText(replies[2]).toStdString();
}

TEST_F(BridgeFixture, EventsFromEachThreadArriveInOrder) {
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) bridge.publish("upload-progress", commands::Json{{"t", t}, {"i", i}});
        });
    for (auto& sender : senders) sender.join();
    ASSERT_TRUE(pumpUntil([&] { return events.size() == kThreads * kEach; }));
    std::vector<int> next(kThreads, 0);
    for (const auto& [name, json] : events) {
        EXPECT_EQ(name, "upload-progress");
        const auto payload = QJsonDocument::fromJson(json.toUtf8());
        const int t = payload["t"].toInt();
        ASSERT_EQ(payload["i"].toInt(), next[t]) << "thread " << t << " out of order";
        ++next[t];
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
