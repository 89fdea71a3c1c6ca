/*
 * Drives a real Bridge and command registry and checks what comes out: replies to calls, events
 * one by one and in batches, and the watch that follows running uploads. The fixture's connections
 * collect signals in vectors; a test makes its calls, pumps the event loop until the expected
 * number has arrived, then compares. The last test feeds an UploadWatch directly and needs no
 * event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    // Declared after runtime and bridge because it is built from both; members are destroyed in
    // reverse order, so it also goes before them.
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
        // After ten seconds the wait gives up, so a signal that never comes fails the test instead
        // of hanging it.
        timer.start();
        while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asked once more, since the last round of events may have met the condition just as time
        // ran out.
        return done();
    }
};

// The error is a bare JSON string, while QJsonDocument is given an array or object at the top: "x"
// is wrapped as ["x"] and element 0 taken. A reply that is not a string gives empty text.
QString errorText(const Reply& reply) { return QJsonDocument::fromJson("[" + reply.json.toUtf8() + "]")[0].toString(); }

// Three ways to fail: a name that is not registered, a missing argument, and an argument of the
// wrong type.
TEST_F(BridgeFixture, RepliesCarryTheCallIdAndTheErrorText) {
    bridge.invoke(7, "R2_PING", "{}");
    bridge.invoke(8, "get_file_details", "{}");
    bridge.invoke(9, "r2_cancel_upload", R"({"fileId":5})");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 3; }));
    // Replies are matched by callId, so the test does not depend on the order in which the
    // commands finish.
    std::ranges::sort(replies, {}, &Reply::callId);
    for (const auto& reply : replies) EXPECT_FALSE(reply.ok);
    EXPECT_EQ(errorText(replies[0]), "command R2_PING not found");
    EXPECT_TRUE(errorText(replies[1]).contains("\"path\"") && errorText(replies[1]).contains("get_file_details"))
        << errorText(replies[1]).toStdString();
    EXPECT_TRUE(errorText(replies[2]).contains("\"fileId\"")) << errorText(replies[2]).toStdString();
}

TEST_F(BridgeFixture, StagedArgumentsAreJoinedPerCallBeforeTheCall) {
    // Two calls staged in turns, each cut inside its JSON text; a third call
    // whose staging is abandoned by a call to no command frees its text.
    const QString folder = QDir::temp().filePath("skiff-bridge-staged");
    // Clears what an interrupted earlier run may have left.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder + "/文件"));
    QFile inside(folder + "/文件/a.txt");
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    bridge.stage(1, R"({"fileId")");
    bridge.stage(2, R"({"pa)");
    bridge.stage(1, R"(:"tail-)");
    bridge.stage(2, R"(th":")" + folder + R"(/\u6587\u4ef6"})");
    bridge.stage(1, "中\"}");
    bridge.stage(3, R"({"path":)");
    bridge.invokeStaged(3, "");
    bridge.invokeStaged(2, "get_file_details");
    bridge.invokeStaged(1, "r2_cancel_upload");
    bridge.invokeStaged(4, "get_file_details");  // nothing staged: empty arguments
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 4; }));
    std::ranges::sort(replies, {}, &Reply::callId);
    // fileId arrived whole: cancelling an unknown upload is no error.
    EXPECT_TRUE(replies[0].ok) << errorText(replies[0]).toStdString();
    EXPECT_TRUE(replies[1].ok) << errorText(replies[1]).toStdString();
    // The file is found only if the path was joined and decoded correctly.
    EXPECT_TRUE(replies[1].json.contains("文件/a.txt")) << replies[1].json.toStdString();
    // The two spaces enclose the empty command name.
    EXPECT_EQ(errorText(replies[2]), "command  not found");
    EXPECT_FALSE(replies[3].ok);
    // Empty text is not taken as {}: the call fails at parsing, before any missing "path" could be
    // reported.
    EXPECT_TRUE(errorText(replies[3]).contains("not valid JSON")) << errorText(replies[3]).toStdString();
    QDir(folder).removeRecursively();
}

// Order is promised within a thread only; events of different threads may be mixed in any way.
TEST_F(BridgeFixture, EventsFromEachThreadArriveInOrder) {
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([this, t] {
            for (int i = 0; i < kEach; ++i) bridge.publish("upload-progress", commands::Json{{"t", t}, {"i", i}});
        });
    // The loop has not run yet, so publish() must return without waiting for its event to be
    // delivered.
    for (auto& sender : senders) sender.join();
    ASSERT_TRUE(pumpUntil([&] { return events.size() == kThreads * kEach; }));
    // next[t] is the number expected from thread t. If its event 5 came before 4, next[t] would
    // still be 4 and the check would fail. Together with the total of 2000, this also rules out
    // lost and repeated events.
    std::vector<int> next(kThreads, 0);
    for (const auto& [name, json] : events) {
        EXPECT_EQ(name, "upload-progress");
        const auto payload = QJsonDocument::fromJson(json.toUtf8());
        const int t = payload["t"].toInt();
        ASSERT_EQ(payload["i"].toInt(), next[t]) << "thread " << t << " out of order";
        ++next[t];
    }
}

// Each event must reach emittedTogether as well as emitted, in the same order and with the same
// content.
TEST_F(BridgeFixture, PagesGetTheEventsTogetherInFewMessages) {
    std::vector<QString> messages;
    QObject::connect(&bridge, &shell::Bridge::emittedTogether, [&](const QString& json) { messages.push_back(json); });
    constexpr int kEvents = 1203;
    std::thread sender([this] {
        // The second event name shows that a message may mix names without reordering. The text
        // holds a quote, a non-ASCII character and a newline, which must survive being nested in
        // the message's JSON.
        for (int i = 0; i < kEvents; ++i)
            bridge.publish(i % 100 == 0 ? "drag-leave" : "upload-progress", commands::Json{{"i", i}, {"text", "\"中\n"}});
    });
    sender.join();
    ASSERT_TRUE(pumpUntil([&] { return events.size() == kEvents; }));
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
    // Everything was published before the first delivery: full messages, then the rest.
    constexpr std::size_t kFull = shell::Bridge::kEventsPerMessage;
    // The division rounds up: if kFull were 500, 1203 events would need (1203 + 499) / 500 = 3
    // messages.
    ASSERT_EQ(messages.size(), (kEvents + kFull - 1) / kFull);
    int next = 0;
    for (const QString& message : messages) {
        const QJsonArray items = QJsonDocument::fromJson(message.toUtf8()).array();
        // A message is one flat array of name, payload, name, payload, so its length is even and
        // the loop below steps by two.
        ASSERT_EQ(items.size() % 2, 0);
        EXPECT_LE(items.size() / 2, static_cast<qsizetype>(shell::Bridge::kEventsPerMessage));
        for (qsizetype at = 0; at < items.size(); at += 2, ++next) {
            EXPECT_EQ(items[at].toString(), next % 100 == 0 ? "drag-leave" : "upload-progress");
            EXPECT_EQ(items[at + 1]["i"].toInt(), next);
            EXPECT_EQ(items[at + 1]["text"].toString(), "\"中\n");
            // The shell's own listeners saw the same event with the same text.
            EXPECT_EQ(QJsonDocument::fromJson(events[next].second.toUtf8()).object(), items[at + 1].toObject());
        }
    }
    // next runs on across messages, so this fails if an event is missing or repeated.
    EXPECT_EQ(next, kEvents);
}

commands::Json report(const std::string& id, commands::Json status) {
    // nlohmann makes an object of a brace list whose elements are all pairs starting with a
    // string. The status may itself be a string or an object.
    return {{"fileId", id}, {"filename", id}, {"url", "u/" + id}, {"status", std::move(status)}, {"timestamp", 1}};
}

const commands::Json kRunning = {{"uploading", {{"progress", 0.5}, {"bytesUploaded", 1}, {"totalBytes", 2}, {"speed", nullptr}}}};

TEST_F(BridgeFixture, TheUploadWatchFollowsTheReportsThePagesGet) {
    // Announced items run; any other status ends them, whatever its form.
    for (const char* id : {"a", "b", "c", "d"}) bridge.publish("upload-progress", report(id, kRunning));
    bridge.publish("upload-progress", report("b", "success"));
    bridge.publish("upload-progress", commands::Json{{"status", "success"}});  // no fileId: not an item
    bridge.publish("drag-drop", report("c", "cancelled"));                      // another event: not a report
    // Four running reports and the three that follow.
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 7; }));
    // Only b has ended: the report without a fileId names no item, and the "cancelled" for c came
    // under another event name.
    EXPECT_EQ(bridge.uploads().running(), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_TRUE(bridge.uploads().takeKept().isEmpty()) << "nothing is kept unless asked";

    // While the window is being closed, final reports are kept as sent.
    bridge.uploads().startKeeping();
    // This final status is an object, as the running one is, so the form alone cannot tell whether
    // an item has ended.
    bridge.publish("upload-progress", report("a", commands::Json{{"error", {{"message", "x"}, {"code", "UPLOAD_ERROR"}}}}));
    bridge.publish("upload-progress", report("c", kRunning));
    bridge.publish("upload-progress", report("d", "cancelled"));
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 10; }));
    EXPECT_EQ(bridge.uploads().running(), (std::vector<std::string>{"c"}));
    const QStringList kept = bridge.uploads().takeKept();
    ASSERT_EQ(kept.size(), 2);
    // The first seven events hold indexes 0 to 6, so a, c and d are at 7, 8 and 9. The report at 8
    // is missing from the kept ones because c was still running.
    EXPECT_EQ(kept[0], events[7].second);
    EXPECT_EQ(kept[1], events[9].second);

    // Kept reports are forgotten when the user keeps the window.
    bridge.publish("upload-progress", report("c", "success"));
    ASSERT_TRUE(pumpUntil([&] { return events.size() == 11; }));
    // Keeping was still on when c ended, so its report is there to be dropped; the running list is
    // updated all the same.
    bridge.uploads().stopKeeping();
    EXPECT_TRUE(bridge.uploads().takeKept().isEmpty());
    EXPECT_TRUE(bridge.uploads().running().empty());
}

TEST(UploadWatch, RunningItemsKeepTheOrderOfTheirFirstReport) {
    shell::UploadWatch watch;
    const auto seen = [&](int n, bool running) { watch.observe({"item-" + std::to_string(n), running}, QString()); };
    for (int n = 0; n < 5000; ++n) seen(n, true);
    for (int n = 0; n < 5000; ++n) seen(n, true);  // later reports keep the place
    for (int n = 0; n < 5000; n += 2) seen(n, false);
    seen(0, true);  // an ended item that runs again goes to the end
    // Ending the even numbers leaves 2500 odd ones, and item-0 running again makes 2501.
    ASSERT_EQ(watch.runningCount(), 2501u);
    const std::vector<std::string> running = watch.running();
    EXPECT_EQ(running.front(), "item-1");
    EXPECT_EQ(running[1], "item-3");
    // The odd items kept their places, so index k holds item 2k + 1: 2 * 2499 + 1 = 4999.
    EXPECT_EQ(running[2499], "item-4999");
    EXPECT_EQ(running.back(), "item-0");
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before the tests run, since pumpUntil() processes events through it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
