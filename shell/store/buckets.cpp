/*
 * Keeps bucket records as JSON rows and their secret keys sealed inside them. put() seals a plain
 * secret before it writes; list() and get() open it again in the copy they return, so callers see
 * text where the table holds an object. Opening and sealing both need box_, the session's master
 * key: without it reads still work with an empty secret, while saving a plain one is refused.
 * markUnreadableSecrets() brings the stored marks in line with the current key.
 */
#include "store/buckets.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "store/sql.hpp"

namespace skiff::store {
namespace {

constexpr char kSealedMember[] = "sealed";
// Beside "sealed": the value did not open with the master key in use when the
// store last looked. The sealed text stays, in case the old key turns up.
constexpr char kUnreadableMember[] = "unreadable";
// What a read adds to a record whose saved secret must be entered again.
constexpr char kUnreadableFlag[] = "secretKeyUnreadable";

}  // namespace

// Works on its own copy of the record, so nothing here reaches the table. A secret that cannot be
// opened comes back as an empty string rather than an error, which keeps one bad record from
// failing a whole list.
Json Buckets::revealSecret(Json record) const {
    auto it = record.find("secretKey");
    if (it == record.end() || !it->is_object() || !it->contains(kSealedMember)) return record;  // plain: as stored
    // A marked value is not tried again, so no warning is logged for it on each read; the flag
    // tells the caller why the secret is empty.
    if (it->contains(kUnreadableMember)) {
        *it = "";
        record[kUnreadableFlag] = true;
        return record;
    }
    const Json& sealed = (*it)[kSealedMember];
    // This error stands when there is no box; the branches below replace it when there is one.
    std::expected<std::string, std::string> plain = std::unexpected(std::string("no master key in this session"));
    if (box_ && sealed.is_string()) plain = box_->open(sealed.get<std::string>());
    else if (box_) plain = std::unexpected(std::string("the sealed value is not text"));
    if (!plain) {
        // The key that sealed it is gone; the user can enter the secret again.
        warn(fmt::format("the secret key of bucket {} cannot be opened: {}", record.value("id", Json()).dump(),
                         plain.error()));
        *it = "";
    } else {
        *it = std::move(*plain);
    }
    return record;
}

Outcome Buckets::list() {
    Statement st(db_, "SELECT id, record FROM buckets ORDER BY id");
    return recordList(st, "bucket", [this](Json record) -> Outcome { return revealSecret(std::move(record)); });
}

Outcome Buckets::get(std::int64_t id) {
    Statement st(db_, "SELECT record FROM buckets WHERE id = ?");
    st.bind(1, id);
    Outcome record = firstRecord(st);
    // An error or a null result is passed on as it is, since there is no record to open.
    if (!record || record->is_null()) return record;
    return revealSecret(std::move(*record));
}

// Tries each sealed secret with the current key and returns how many do not open, counting those
// marked earlier. Rows that do not parse and secrets that are not sealed are passed over.
Outcome Buckets::markUnreadableSecrets() {
    // Without a key no secret would open, and all of them would be marked, so the scan does not
    // start.
    if (!box_) return std::unexpected(std::string("no master key in this session"));
    std::vector<std::pair<std::int64_t, Json>> changed;
    std::int64_t unreadable = 0;
    {
        Statement st(db_, "SELECT id, record FROM buckets ORDER BY id");
        while (st.step()) {
            auto record = parseRecord(st.text(1));
            if (!record) continue;
            auto it = record->find("secretKey");
            if (it == record->end() || !it->is_object() || !it->contains(kSealedMember)) continue;
            const Json& sealed = (*it)[kSealedMember];
            const bool opens = sealed.is_string() && box_->open(sealed.get<std::string>()).has_value();
            const bool marked = it->contains(kUnreadableMember);
            if (!opens) ++unreadable;
            // Skips records whose mark is already right: one that opens and has no mark, or one
            // that does not open and has it. Only the other two cases are written back.
            if (opens == !marked) continue;
            if (opens) it->erase(kUnreadableMember);
            else (*it)[kUnreadableMember] = true;
            // Changes are collected here and written after the select's scope has ended, so no row
            // is updated while the table is being stepped through.
            changed.emplace_back(st.integer(0), std::move(*record));
        }
        if (!st.ok()) return std::unexpected(st.error());
    }
    auto written = inTransaction(db_, [&]() -> Outcome {
        for (const auto& [id, record] : changed) {
            Statement put(db_, "UPDATE buckets SET record = ? WHERE id = ?");
            put.bind(1, record.dump()).bind(2, id);
            // A failed update ends the transaction with its error, and the count is then not
            // returned.
            if (auto done = change(put); !done) return done;
        }
        return nullptr;
    });
    if (!written) return written;
    return unreadable;
}

Outcome Buckets::put(Json record) {
    // The store's own mark on a read, never part of what is kept.
    record.erase(kUnreadableFlag);
    std::optional<std::int64_t> id;
    if (auto it = record.find("id"); it != record.end() && !it->is_null()) {
        // A missing or null id means a new bucket; any other id must be a whole number and is used
        // as the row's key.
        id = integerMember(record, "id");
        if (!id) return std::unexpected(std::string("buckets.put: a bucket's \"id\" must be a whole number"));
    }
    // Only a string is sealed; a secret that is already an object is stored as given. Sealing
    // comes before the transaction, so a failure here leaves the table untouched.
    if (auto it = record.find("secretKey"); it != record.end() && it->is_string()) {
        if (!box_)
            return std::unexpected(std::string(
                "buckets.put: secret keys cannot be protected in this session (no master key), nothing was saved"));
        auto sealed = box_->seal(it->get<std::string>());
        if (!sealed) return std::unexpected("buckets.put: " + sealed.error());
        *it = Json{{kSealedMember, std::move(*sealed)}};
    }
    // The name is copied into its own column beside the JSON; a missing or non-text name is stored
    // there as an empty string.
    const std::string name = record.contains("bucketName") && record["bucketName"].is_string()
                                 ? record["bucketName"].get<std::string>()
                                 : std::string();

    return inTransaction(db_, [&]() -> Outcome {
        std::int64_t key = 0;
        if (id) {
            key = *id;
        } else {
            // A new record: the table's counter gives the id, which the record then carries.
            Statement insert(db_, "INSERT INTO buckets (id, bucketName, record) VALUES (NULL, ?, '{}')");
            insert.bind(1, name);
            if (auto done = change(insert); !done) return done;
            key = sqlite3_last_insert_rowid(db_);
            record["id"] = key;
        }
        // Replaces the whole row, so members absent from the given record are dropped and not
        // merged with the old ones.
        Statement put(db_, "INSERT OR REPLACE INTO buckets (id, bucketName, record) VALUES (?, ?, ?)");
        put.bind(1, key).bind(2, name).bind(3, record.dump());
        if (auto done = change(put); !done) return done;
        return key;
    });
}

Outcome Buckets::remove(std::int64_t id) {
    Statement st(db_, "DELETE FROM buckets WHERE id = ?");
    st.bind(1, id);
    return change(st);
}

}  // namespace skiff::store
