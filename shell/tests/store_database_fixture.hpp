// A database on a real SQLite file in a temporary folder, the raw SQL an
// older or foreign writer would run against it, and the records the
// database tests store.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace skiff::fixtures {

using store::Database;
using store::Json;
using store::MasterKeyBytes;
using store::SecretBox;

// Supplies the shared pieces of the database tests: a master key filled with one byte, a test
// class that owns a temporary folder, and builders for the JSON records that go in. Tests write
// through the Database that open returns and then look behind it with rawExec, rawColumn or
// allBytesOnDisk, which go to the same path without it. Two different fill bytes give two
// different keys, so a test can seal under keyOf(1) and reopen with keyOf(2).
inline MasterKeyBytes keyOf(std::uint8_t fill) {
    MasterKeyBytes key{};
    key.fill(fill);
    return key;
}

struct DatabaseTest : ::testing::Test {
    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it. GoogleTest makes a new fixture object for
    // each test, so no rows carry over between tests.
    std::string path = QDir(dir.path()).filePath("AppDatabase.sqlite").toStdString();

    // Each call opens another connection to the same file, so a test can hold several with
    // different keys. Passing std::nullopt leaves the database without a key.
    Database open(std::optional<SecretBox> box = SecretBox(keyOf(7))) {
        auto db = Database::open(path);
        EXPECT_TRUE(db.has_value()) << db.error();
        db->setSecretBox(box);
        return std::move(*db);
    }

    // Runs raw SQL against the file, as an older or foreign writer would.
    void rawExec(const std::string& sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        char* error = nullptr;
        // One call may hold several statements split by semicolons. The error pointer stays null
        // on success, and sqlite3_free accepts null.
        EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(raw);
    }

    std::vector<std::string> rawColumn(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3* raw = nullptr;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns a vector.
        EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // SQLite converts numbers to text here, so a count arrives as "0". An SQL NULL gives a
            // null pointer and is stored as an empty string.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out.emplace_back(text ? text : "");
        }
        // The statement has to go first: sqlite3_close refuses to close a connection that still
        // has one.
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return out;
    }

    // Every byte SQLite keeps for this database: the file, its WAL and shared memory.
    QByteArray allBytesOnDisk() {
        QByteArray all;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            QFile file(QString::fromStdString(path) + suffix);
            // A companion file that does not exist right now fails to open and adds nothing.
            if (file.open(QIODevice::ReadOnly)) all += file.readAll();
        }
        return all;
    }
};

// Carries no id, so putBucket hands one out.
inline Json bucket(const std::string& name, const std::string& secret = "secret") {
    return Json{{"type", "r2"},       {"bucketName", name},  {"accountId", "acc"}, {"accessKey", "key"},
                {"secretKey", secret}, {"customDomain", ""}, {"s3Api", ""}};
}

inline Json finished(const std::string& fileId, std::int64_t timestamp, Json status = "success") {
    return Json{{"fileId", fileId},
                {"filename", fileId + ".txt"},
                {"url", "https://files.example.com/" + fileId + ".txt"},
                {"status", std::move(status)},
                {"timestamp", timestamp}};
}

inline Json keyed(const std::string& fileId, const std::string& key, std::int64_t timestamp, Json status = "success") {
    Json record = finished(fileId, timestamp, std::move(status));
    record["filename"] = key;
    return record;
}

inline const Json kFailed = Json{{"error", {{"message", "service error"}, {"code", "UPLOAD_ERROR"}}}};

inline std::vector<std::string> fileIds(const Json& records) {
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r["fileId"].get<std::string>());
    return ids;
}

// The size is exactly four parts: 4 * 5242880 = 20971520. The modified time is text because a
// number that large, above 2^53, would lose digits as a double.
inline Json uploadRecord(const std::string& fileId, const std::string& uploadId) {
    return Json{{"fileId", fileId}, {"bucketId", 2},      {"key", "k/" + fileId}, {"path", "/tmp/" + fileId},
                {"size", 20971520}, {"modified", "1700000000123456789"}, {"partSize", 5242880}, {"uploadId", uploadId}};
}

inline Json withParts(Json record, Json parts) {
    record["parts"] = std::move(parts);
    return record;
}

}  // namespace skiff::fixtures
