#include "cli/engine_texts.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace skiff::cli {
namespace {

constexpr std::string_view kTable =
#include "engine_texts_table.inc"
    ;

struct Entry {
    std::string en;
    std::string zh;
};

bool isPrefixText(std::string_view text) { return text.ends_with("：") || text.ends_with(": "); }

struct Table {
    std::map<std::string, Entry, std::less<>> entries;
    std::vector<std::string> prefixes;  // longest first

    Table() {
        const auto json = nlohmann::json::parse(kTable, nullptr, false);
        if (!json.is_object()) return;  // a broken table shows every text as it is
        for (const auto& [text, entry] : json.items()) {
            entries.emplace(text, Entry{entry.value("en", text), entry.value("zh", text)});
            if (isPrefixText(text)) prefixes.push_back(text);
        }
        std::ranges::sort(prefixes, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    }
};

const Table& table() {
    static const Table loaded;
    return loaded;
}

}  // namespace

std::string engineText(std::string_view language, std::string_view message) {
    const Table& t = table();
    const auto shown = [&](const Entry& entry) { return language == "zh" ? entry.zh : entry.en; };
    if (const auto exact = t.entries.find(message); exact != t.entries.end()) return shown(exact->second);
    for (const std::string& prefix : t.prefixes)
        if (message.starts_with(prefix)) return shown(t.entries.find(prefix)->second) + std::string(message.substr(prefix.size()));
    return std::string(message);
}

}  // namespace skiff::cli
