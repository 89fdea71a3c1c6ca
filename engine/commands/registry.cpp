#include "commands/registry.hpp"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "contract/encode.hpp"

namespace skiff::commands {
namespace {

Result run(const Command& command, const std::string& argsJson, Context& context) {
    Json args = Json::parse(argsJson, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded())
        return std::unexpected(fmt::format("invalid arguments of command \"{}\": not valid JSON", command.name));
    // Handlers report failures as values; an exception here is a defect, and it
    // still must end as an error reply rather than take the program down.
    try {
        return command.handler(args, context);
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("command \"{}\" failed: {}", command.name, error.what()));
    } catch (...) {
        return std::unexpected(fmt::format("command \"{}\" failed", command.name));
    }
}

Registry::Outcome serialised(Result result) {
    if (!result) return std::unexpected(std::move(result.error()));
    if (auto* text = std::get_if<JsonText>(&*result)) return std::move(text->text);
    return contract::dump(std::get<Json>(*result));
}

}  // namespace

bool Registry::call(std::string_view name, std::string argsJson, Reply reply) {
    auto it = std::ranges::find(kCommands, name, &Command::name);
    if (it == kCommands.end()) return false;
    context_.runtime.workers().spawn(
        [command = *it, args = std::move(argsJson), reply = std::move(reply), this]() mutable {
            reply(serialised(run(command, args, context_)));
        });
    return true;
}

}  // namespace skiff::commands
