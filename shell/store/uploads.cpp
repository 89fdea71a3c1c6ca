/*
 * Keeps upload records and their confirmed parts in two tables joined by fileId. start() writes
 * the record and clears its parts, putPart() adds parts one at a time, end() deletes from both
 * tables, and list() puts the parts back into each record. putPart() does not look for a record,
 * and list() goes from records to parts, so parts without a record are not listed.
 */
#include "store/uploads.hpp"

#include <string>

#include "store/sql.hpp"

namespace skiff::store {

Outcome Uploads::start(const Json& record) {
    auto fileId = record.find("fileId");
    if (fileId == record.end() || !fileId->is_string())
        return std::unexpected(std::string("an upload record needs a text \"fileId\""));
    const std::string id = fileId->get<std::string>();
    return inTransaction(db_, [&]() -> Outcome {
        // If an earlier upload under this id had parts 1 to 5 and the new one has sent only 1 and
        // 2, list() would otherwise give 3 to 5 as done too.
        Statement forget(db_, "DELETE FROM uploadParts WHERE fileId = ?");
        forget.bind(1, id);
        if (auto done = change(forget); !done) return done;
        // REPLACE inserts a new row, so a record written again moves to the end of the rowid order
        // list() uses.
        Statement put(db_, "INSERT OR REPLACE INTO uploads (fileId, record) VALUES (?, ?)");
        put.bind(1, id).bind(2, record.dump());
        return change(put);
    });
}

Outcome Uploads::putPart(std::string_view fileId, std::int64_t partNumber, std::string_view etag) {
    Statement st(db_, "INSERT OR REPLACE INTO uploadParts (fileId, partNumber, etag) VALUES (?, ?, ?)");
    st.bind(1, fileId).bind(2, partNumber).bind(3, etag);
    return change(st);
}

Outcome Uploads::end(std::string_view fileId) {
    return deleteByFileId(db_, {"DELETE FROM uploadParts WHERE fileId = ?", "DELETE FROM uploads WHERE fileId = ?"}, fileId);
}

Outcome Uploads::list() {
    Statement st(db_, "SELECT fileId, record FROM uploads ORDER BY rowid");
    // st still stands on the record's row while this runs, so its column 0 is the fileId the parts
    // are looked up by.
    return recordList(st, "upload record", [&](Json record) -> Outcome {
        Statement parts(db_, "SELECT partNumber, etag FROM uploadParts WHERE fileId = ? ORDER BY partNumber");
        parts.bind(1, st.text(0));
        // Starts as an array, so an upload with no parts yet gets [] and not null.
        Json done = Json::array();
        while (parts.step()) done.push_back(Json{{"partNumber", parts.integer(0)}, {"etag", parts.text(1)}});
        // step() also returns false on an error; without this check a partial list would pass for
        // a whole one.
        if (!parts.ok()) return std::unexpected(parts.error());
        record["parts"] = std::move(done);
        return record;
    });
}

}  // namespace skiff::store
