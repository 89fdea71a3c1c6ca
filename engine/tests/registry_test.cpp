/*
 * Checks how the command registry accepts names and delivers replies. A fixture turns the
 * asynchronous reply into a return value by blocking on a future, and keeps the thread it arrived
 * on so that tests can tell a worker from the caller.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "commands/registry.hpp"

using namespace skiff;
using Outcome = commands::Registry::Outcome;

namespace {

struct NullSink : commands::EventSink {
    void publish(std::string_view, const commands::Json&) noexcept override {}
};

// Members are destroyed in reverse order, so the registry goes before the sink and the runtime it
// was given.
struct Fixture : ::testing::Test {
    runtime::Runtime runtime;
    NullSink sink;
    commands::Registry registry{runtime, sink};

    // Calls a command and waits for its one reply, noting the thread it came on.
    std::pair<Outcome, std::thread::id> call(std::string_view name, std::string args) {
        // The name must be a known command: without a reply, get() would wait forever. A second
        // reply would make set_value throw.
        std::promise<std::pair<Outcome, std::thread::id>> done;
        auto reply = done.get_future();
        EXPECT_TRUE(registry.call(name, std::move(args), [&done](Outcome result) {
            done.set_value({std::move(result), std::this_thread::get_id()});
        }));
        return reply.get();
    }
};

TEST_F(Fixture, OnlyExactNamesAreCommands) {
    for (std::string_view name : {"R2_PING", "r2_Ping", "r2_ping ", "", "r2-ping", "upload", "r2_upload\n"})
        EXPECT_FALSE(registry.call(name, "{}", [](Outcome) { FAIL() << "unknown commands never reply"; }))
            << name;
}

TEST_F(Fixture, EveryCommandRepliesOnceOnAWorker) {
    for (const auto& command : commands::kCommands) {
        // An empty object lacks required arguments, so every command must fail with an error that
        // names it.
        auto [result, thread] = call(command.name, "{}");
        ASSERT_FALSE(result.has_value()) << command.name;
        EXPECT_NE(result.error().find(command.name), std::string::npos) << result.error();
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

TEST_F(Fixture, ArgumentsThatAreNotJsonAreAnErrorReply) {
    auto [result, thread] = call("get_file_details", "{\"path\":");
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find("get_file_details"), std::string::npos);
}

}  // namespace
