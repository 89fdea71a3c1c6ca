// The saved buckets, each a record the pages hand over with its id from the
// table's counter (never given twice). A bucket's secretKey is sealed on disk
// with the secret box and opened again on every read; a secret that no longer
// opens reads as "" with "secretKeyUnreadable": true beside it.
#pragma once

#include <cstdint>
#include <optional>

#include "store/record.hpp"
#include "store/secret_box.hpp"

struct sqlite3;

namespace skiff::store {

class Buckets {
public:
    // Without a box, writes that carry a secret fail and sealed secrets read as "".
    Buckets(sqlite3* db, const std::optional<SecretBox>& box) : db_(db), box_(box) {}

    Outcome list();
    Outcome get(std::int64_t id);  // the record, or null
    Outcome put(Json record);      // the record's id
    Outcome remove(std::int64_t id);  // null
    // Marks every sealed secret that does not open with the current key (and
    // unmarks those that do again); answers how many are unreadable. A marked
    // secret reads as "" with "secretKeyUnreadable": true beside it, until a
    // new secret is put.
    Outcome markUnreadableSecrets();

private:
    Json revealSecret(Json record) const;

    sqlite3* db_;
    const std::optional<SecretBox>& box_;
};

}  // namespace skiff::store
