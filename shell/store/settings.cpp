/*
 * Keeps the pages' settings as one JSON record and the store's own values as name and value rows.
 * Writes replace the whole row, so a caller that changes one field must pass all the others as
 * well.
 */
#include "store/settings.hpp"

#include "store/sql.hpp"

namespace skiff::store {

Outcome Settings::get() {
    Statement st(db_, "SELECT record FROM appSettings WHERE id = 1");
    return firstRecord(st);
}

Outcome Settings::put(const Json& record) {
    // Only record 1 exists: id first, then every other field as given.
    Json stored = Json::object();
    stored["id"] = 1;
    // An id in the given record is ignored: {"id": 7} is stored as {"id": 1}.
    for (auto it = record.begin(); it != record.end(); ++it)
        if (it.key() != "id") stored[it.key()] = it.value();
    Statement st(db_, "INSERT OR REPLACE INTO appSettings (id, record) VALUES (1, ?)");
    st.bind(1, stored.dump());
    return change(st);
}

std::optional<std::string> StoreMeta::get(std::string_view name) {
    Statement st(db_, "SELECT value FROM meta WHERE name = ?");
    st.bind(1, name);
    // No row and a failed read both end in nullopt here.
    if (st.step()) return st.text(0);
    return std::nullopt;
}

std::expected<void, std::string> StoreMeta::set(std::string_view name, std::string_view value) {
    Statement st(db_, "INSERT OR REPLACE INTO meta (name, value) VALUES (?, ?)");
    st.bind(1, name).bind(2, value);
    st.step();
    if (!st.ok()) return std::unexpected(st.error());
    return {};
}

}  // namespace skiff::store
