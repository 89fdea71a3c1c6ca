// One Skiff per user and data folder, on real local sockets and lock files in
// a private runtime folder: the message, the running instance and later
// starts, a start whose owner was killed, and the prepared pictures' folders
// that several processes share. Killed owners are this binary run again as a
// "holder" (see main), so their locks and sockets are left as a crash leaves them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <future>
#include <thread>

#include "extensions/work_folder.hpp"
#include "instance/hand_over.hpp"
#include "instance/instance_platform.hpp"
#include "instance/single_instance.hpp"

using namespace skiff;
using instance::Delivery;
using instance::HandOver;

namespace {

// Plays both sides of a start that finds another one running, over local sockets and lock files,
// and checks which work folders survive. becomeRunning() takes the running place in this process,
// and its server answers from this thread's event loop; a hand-over that blocks must therefore go
// through whileServing(), or it would wait for itself. Holder starts this binary again with this
// variable set, which leads main into hold() instead of the tests, and reads one line telling what
// was taken. Holders inherit the runtime folder that main sets, so both processes look for sockets
// and locks in the same place.
const char* const kHolderVariable = "SKIFF_TEST_HOLDER";

// Runs `work` on a thread of its own while this thread answers on the event loop.
template <typename Work>
auto whileServing(Work work) {
    // The async policy forces a real thread. A deferred task would start only in get(), after the
    // loop had run out its time with nothing to serve.
    auto result = std::async(std::launch::async, std::move(work));
    QElapsedTimer timer;
    timer.start();
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Waits for the work even if the time ran out, though without serving events any more, and
    // throws again here what the work threw.
    return result.get();
}

std::unique_ptr<instance::RunningInstance> becomeRunning(const QString& dataFolder) {
    auto place = instance::runOrHandOver(dataFolder, HandOver{});
    // The other outcome is a delivery to an instance that already runs; it becomes null, so
    // callers check the pointer before they ask for the server.
    if (!std::holds_alternative<std::unique_ptr<instance::RunningInstance>>(place)) return nullptr;
    return std::get<std::unique_ptr<instance::RunningInstance>>(std::move(place));
}

// This binary as another process holding `what` ("instance" or "work-folder")
// on `path` until it is killed; started once it printed its line.
struct Holder {
    QProcess process;
    QString line;

    Holder(const QString& what, const QString& path) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The copy of the environment also carries XDG_RUNTIME_DIR as main set it, which puts the
        // holder's socket and lock where this process looks.
        environment.insert(QString::fromLatin1(kHolderVariable), what + QLatin1Char(':') + path);
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {});
        // Once the line is there, the holder has taken its lock or folder. If nothing comes in
        // time the line stays empty, and the test's check on it fails.
        process.waitForReadyRead(10000);
        line = QString::fromUtf8(process.readLine()).trimmed();
    }
    // As a crash ends it: nothing cleaned up.
    void kill() {
        process.kill();
        // Waits for the process to be really gone; looked at too early, its lock would still
        // belong to a living owner.
        process.waitForFinished(10000);
    }
    // Also runs after a test has killed the holder itself; a process that has ended is not waited
    // for again.
    ~Holder() { kill(); }
};

TEST(HandOverMessage, CarriesItsVersionActionAndPaths) {
    // A space and a letter outside ASCII show that names pass through the encoding unchanged.
    const HandOver upload{.action = HandOver::Action::Upload, .paths = {"/home/a/b c.png", "/tmp/ü/d"}};
    const QByteArray line = instance::encodeHandOver(upload);
    ASSERT_TRUE(line.endsWith('\n'));
    // The newline ends the message, so there may be just one. The decoders take the line without
    // it, hence chopped(1).
    EXPECT_EQ(line.count('\n'), 1);
    const auto decoded = instance::decodeHandOver(line.chopped(1));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().toStdString();
    EXPECT_EQ(decoded->action, HandOver::Action::Upload);
    EXPECT_EQ(decoded->paths, upload.paths);
    // A HandOver with nothing set asks the running one to show itself; other tests rely on this
    // default.
    EXPECT_EQ(instance::decodeHandOver(instance::encodeHandOver({}).chopped(1))->action, HandOver::Action::Show);
    const HandOver capture{.action = HandOver::Action::Capture, .paths = {}};
    EXPECT_EQ(instance::decodeHandOver(instance::encodeHandOver(capture).chopped(1))->action, HandOver::Action::Capture);

    const auto refused = instance::decodeReply(instance::encodeReply({false, "why"}).chopped(1));
    ASSERT_TRUE(refused.has_value());
    EXPECT_FALSE(refused->taken);
    EXPECT_EQ(refused->reason, "why");
    EXPECT_TRUE(instance::decodeReply(instance::encodeReply({true, {}}).chopped(1))->taken);
}

TEST(HandOverMessage, RefusesWhatItDoesNotUnderstand) {
    // The texts are compared exactly because the running instance sends them back to the sender as
    // its reason.
    const std::pair<const char*, const char*> cases[] = {
        {"", "not a JSON object"},
        {"[1]", "not a JSON object"},
        {R"({"action":"show"})", "no version"},
        {R"({"skiff":2,"action":"show"})", "version 2 is not understood"},
        {R"({"skiff":1,"action":"record"})", "unknown action \"record\""},
        {R"({"skiff":1,"action":"upload"})", "upload needs \"paths\", a list of file names"},
        {R"({"skiff":1,"action":"upload","paths":[]})", "upload needs \"paths\", a list of file names"},
        // The sender's working folder is not the running Skiff's.
        {R"({"skiff":1,"action":"upload","paths":["photo.png"]})", "\"paths\" must hold absolute file names"},
        {R"({"skiff":1,"action":"upload","paths":[3]})", "\"paths\" must hold absolute file names"},
    };
    for (const auto& [text, error] : cases) {
        const auto decoded = instance::decodeHandOver(text);
        ASSERT_FALSE(decoded.has_value()) << text;
        EXPECT_EQ(decoded.error().toStdString(), error) << text;
    }
}

// A data folder of its own gives each test its own key, and so its own socket and lock, although
// they share one runtime folder. The "Skiff" folder itself is not created here.
class SingleInstance : public testing::Test {
protected:
    QTemporaryDir data;
    QString dataFolder = data.filePath("Skiff");
};

TEST_F(SingleInstance, ALaterStartHandsItsWorkToTheRunningOneAndIsTaken) {
    auto running = becomeRunning(dataFolder);
    ASSERT_TRUE(running && running->server());
    std::vector<HandOver> heard;
    QObject::connect(running->server(), &instance::InstanceServer::handedOver,
                     [&heard](const HandOver& work) { heard.push_back(work); });

    // If this start became the running one instead, std::get throws on the worker, and
    // whileServing() throws it again here.
    const Delivery shown = whileServing([this] {
        return std::get<Delivery>(instance::runOrHandOver(dataFolder, HandOver{}));
    });
    EXPECT_EQ(shown.outcome, Delivery::Outcome::Taken);
    const HandOver files{.action = HandOver::Action::Upload, .paths = {"/tmp/one.png", "/tmp/two"}};
    const Delivery uploaded = whileServing([this, files] { return instance::handOver(dataFolder, files); });
    EXPECT_EQ(uploaded.outcome, Delivery::Outcome::Taken);

    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].action, HandOver::Action::Show);
    EXPECT_EQ(heard[1].action, HandOver::Action::Upload);
    EXPECT_EQ(heard[1].paths, files.paths);

    // Only this user may reach the socket.
    const QFileInfo socket(running->server()->fullName());
    // Without this check a missing file would pass below, since it has no permissions at all.
    ASSERT_TRUE(socket.exists());
    EXPECT_EQ(socket.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST_F(SingleInstance, EachDataFolderIsAnInstanceOfItsOwn) {
    QTemporaryDir other;
    auto first = becomeRunning(dataFolder);
    auto second = becomeRunning(other.filePath("Skiff"));
    ASSERT_TRUE(first && first->server());
    ASSERT_TRUE(second && second->server());
    EXPECT_NE(first->server()->fullName(), second->server()->fullName());
    // Another spelling of the same folder, with "." and a slash at the end, must give the same
    // key, or two instances could run on one folder.
    EXPECT_EQ(instance::instanceKey(dataFolder), instance::instanceKey(data.path() + "/./Skiff/"));
}

TEST_F(SingleInstance, WithNoneRunningAHandOverIsNotTakenAndLeavesNothingBehind) {
    EXPECT_EQ(instance::handOver(dataFolder, HandOver{}).outcome, Delivery::Outcome::NotRunning);
    const QString key = instance::instanceKey(dataFolder);
    // Asking alone must not create a socket or lock that a later start would stumble over.
    EXPECT_FALSE(QFileInfo::exists(instance::socketName(key)));
    EXPECT_FALSE(QFileInfo::exists(instance::lockPath(key)));
    // Ending the running one frees the place for the next start.
    becomeRunning(dataFolder).reset();
    EXPECT_FALSE(QFileInfo::exists(instance::lockPath(key)));
    EXPECT_TRUE(becomeRunning(dataFolder) != nullptr);
}

TEST_F(SingleInstance, TheSocketAndLockOfAKilledSkiffDoNotStopTheNextStart) {
    // It takes another process to leave these files behind, because destroying a running instance
    // in this one cleans up after itself.
    Holder holder("instance", dataFolder);
    ASSERT_EQ(holder.line, "running");
    // The holder answers from its own event loop, so the hand-over below can block this thread
    // without whileServing().
    const QString key = instance::instanceKey(dataFolder);
    // While it lives, a start goes to it.
    EXPECT_EQ(instance::handOver(dataFolder, HandOver{}).outcome, Delivery::Outcome::Taken);
    holder.kill();
    // The leftovers have to be there, or the rest would only repeat an ordinary first start.
    ASSERT_TRUE(QFileInfo::exists(instance::socketName(key)));
    ASSERT_TRUE(QFileInfo::exists(instance::lockPath(key)));
    // A socket file that nobody listens on counts as nothing running, not as a failed delivery.
    EXPECT_EQ(instance::handOver(dataFolder, HandOver{}).outcome, Delivery::Outcome::NotRunning);
    auto running = becomeRunning(dataFolder);
    ASSERT_TRUE(running && running->server());
    const Delivery again = whileServing([this] { return instance::handOver(dataFolder, HandOver{}); });
    EXPECT_EQ(again.outcome, Delivery::Outcome::Taken);
}

TEST_F(SingleInstance, TheRunningOneRefusesWhatItCannotTakeAndSaysWhy) {
    auto running = becomeRunning(dataFolder);
    ASSERT_TRUE(running && running->server());
    int heard = 0;
    QObject::connect(running->server(), &instance::InstanceServer::handedOver, [&heard] { ++heard; });
    // Speaks to the socket directly, since encodeHandOver() writes neither another version nor a
    // line without an end.
    const auto ask = [this](QByteArray request) {
        return whileServing([this, request] {
            // Made inside the worker, because the socket belongs to the thread that creates it and
            // its waits block there while the server answers on this one.
            QLocalSocket socket;
            socket.connectToServer(instance::socketName(instance::instanceKey(dataFolder)));
            if (!socket.waitForConnected(2000)) return QByteArray("no connection");
            socket.write(request);
            // Replies may come in pieces, so they are gathered up to the newline. A closed
            // connection or five seconds of silence ends the loop with what has arrived.
            QByteArray reply;
            while (!reply.endsWith('\n') && socket.waitForReadyRead(5000)) reply += socket.readAll();
            return reply;
        });
    };
    // The newline is a literal of its own because raw strings don't read escapes. The keys of the
    // reply are in alphabetical order, as QJsonObject keeps them, so the whole line can be
    // compared.
    EXPECT_EQ(ask(R"({"skiff":2,"action":"show"})" "\n"),
              R"({"reason":"version 2 is not understood","skiff":1,"taken":false})" "\n");
    // A line that never ends is cut off where no request is that long.
    EXPECT_EQ(ask(QByteArray(instance::kMaxMessageBytes + 10, 'x')),
              R"({"reason":"the request is too long","skiff":1,"taken":false})" "\n");
    // Refused requests must not reach the rest of the program as work.
    EXPECT_EQ(heard, 0);
}

TEST(WorkFolders, AFolderIsRemovedOnlyOnceItsProcessHasEnded) {
    QTemporaryDir cache;
    const QDir parent(cache.filePath("images"));
    // Both holders share one parent folder, where each gets a folder of its own and prints its
    // path.
    Holder live("work-folder", parent.path());
    Holder killed("work-folder", parent.path());
    ASSERT_TRUE(QFileInfo(live.line).isDir());
    ASSERT_TRUE(QFileInfo(killed.line).isDir());
    // The temporary QFile creates an empty file and closes it at once; it stands for a picture
    // still in use.
    QFile(live.line + "/prepared.webp").open(QIODevice::WriteOnly);
    QFile(killed.line + "/prepared.webp").open(QIODevice::WriteOnly);
    killed.kill();
    // A loose file straight in the parent has no process that owns it, so the next start clears it
    // away.
    QFile(parent.filePath("from-an-earlier-version.webp")).open(QIODevice::WriteOnly);

    {
        // Making a WorkFolder does the cleaning: what belongs to the killed holder goes with its
        // lock file, and what the living one uses stays.
        shell::WorkFolder mine(parent.path());
        ASSERT_TRUE(QFileInfo(mine.path()).isDir());
        EXPECT_EQ(QFileInfo(mine.path()).dir().path(), parent.path());
        EXPECT_TRUE(QFileInfo::exists(live.line + "/prepared.webp"));
        EXPECT_FALSE(QFileInfo::exists(killed.line));
        EXPECT_FALSE(QFileInfo::exists(killed.line + ".lock"));
        EXPECT_FALSE(QFileInfo::exists(parent.filePath("from-an-earlier-version.webp")));
        // A second folder in this very process keeps the first.
        shell::WorkFolder another(parent.path());
        // The second one cleans the parent as well, and must see that the first is in use although
        // both have the same process id.
        EXPECT_TRUE(QFileInfo(mine.path()).isDir());
        EXPECT_NE(another.path(), mine.path());
    }
    const QStringList left = QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Both folders of this process went at the end of the block, with their locks. What is left is
    // the living holder's folder and, beside it, its lock named after it; the listing is sorted by
    // name, so the folder comes first.
    EXPECT_EQ(left, QStringList({QFileInfo(live.line).fileName(), QFileInfo(live.line).fileName() + ".lock"}));
    EXPECT_EQ(QFileInfo(parent.path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

// The holder's side: takes what it is told to, says so, and waits to be killed.
int hold(const QString& what) {
    // Takes everything after the first colon, so a path may hold colons itself:
    // "instance:/tmp/a:b" gives "/tmp/a:b".
    const QString path = what.section(QLatin1Char(':'), 1);
    // Declared outside the branches so that what was taken is still held while the event loop
    // runs.
    std::unique_ptr<instance::RunningInstance> running;
    std::unique_ptr<shell::WorkFolder> folder;
    if (what.startsWith(QStringLiteral("instance:"))) {
        running = becomeRunning(path);
        std::puts(running && running->server() ? "running" : "not running");
    } else {
        folder = std::make_unique<shell::WorkFolder>(path);
        std::puts(qUtf8Printable(folder->path()));
    }
    // Output to a pipe is buffered, so without the flush the parent would wait in vain for the
    // line.
    std::fflush(stdout);
    // The loop lets an instance answer hand-overs. A work folder needs no events, but the process
    // has to stay alive.
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    // Sockets and locks in a runtime folder of the test's own, never the user's.
    const QByteArray holder = qgetenv(kHolderVariable);
    // Outlives the application and the tests, and takes the folder with it at the end. In a holder
    // it stays null, since the folder belongs to the parent.
    std::unique_ptr<QTemporaryDir> runtime;
    if (holder.isEmpty()) {
        runtime = std::make_unique<QTemporaryDir>();
        // Qt expects a runtime folder to be open to its owner alone, so the mode is set to 0700
        // before the variable names it.
        QFile::setPermissions(runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime->path().toUtf8());
    }
    QCoreApplication app(argc, argv);
    // Comes before the tests are set up, so a holder runs none and can't start holders of its own.
    if (!holder.isEmpty()) return hold(QString::fromUtf8(holder));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
