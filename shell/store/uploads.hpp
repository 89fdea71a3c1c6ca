// The upload journal's table: multipart uploads under way, one record each
// (by fileId, as upload_journal.cpp stores it), and every part the service
// has confirmed, so that an interrupted upload can resume. The Transfer
// screen lists them as interrupted uploads and deletes the record of one it discards.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/record.hpp"

struct sqlite3;

namespace skiff::store {

class Uploads {
public:
    explicit Uploads(sqlite3* db) : db_(db) {}

    Outcome start(const Json& record);  // null; forgets parts of an earlier record
    Outcome putPart(std::string_view fileId, std::int64_t partNumber, std::string_view etag);  // null
    Outcome end(std::string_view fileId);  // null
    Outcome list();                        // records, oldest first, each with its "parts"

private:
    sqlite3* db_;
};

}  // namespace skiff::store
