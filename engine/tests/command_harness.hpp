// Running a command handler as the registry does, with a fresh runtime and no
// page listening, and setting the process environment a handler reads
// (AWS_ENDPOINT_URL_S3 and the like) for one scope.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "commands/registry.hpp"

namespace skiff::commandtest {

struct NullSink : commands::EventSink {
    void publish(std::string_view, const commands::Json&) noexcept override {}
};

// Calls the handler registered under exactly this name.
inline commands::Result callCommand(std::string_view name, const commands::Json& args) {
    auto it = std::ranges::find(commands::kCommands, name, &commands::Command::name);
    if (it == commands::kCommands.end()) {
        ADD_FAILURE() << "no command is registered as " << name;
        return std::unexpected(std::string("not registered"));
    }
    runtime::Runtime runtime;
    NullSink sink;
    commands::Context context{runtime, sink};
    return it->handler(args, context);
}

// Sets a process environment variable for one scope.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> old;
    ScopedEnv(std::string n, const std::string& value) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) old = v;
        set(name, value);
    }
    ~ScopedEnv() { set(name, old); }

    static void set(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
        // Windows keeps no empty variables: an empty value removes it, which the engine reads the same way.
        ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
#endif
    }
};

}  // namespace skiff::commandtest
