// The master key that seals the buckets' secret keys. It lives in the
// system's keychain (QtKeychain: Credential Store on Windows, Keychain on
// macOS, Secret Service on Linux). Where no keychain answers, a random key in
// a file that only the user may read, in the data folder, stands in for it.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <expected>
#include <future>
#include <optional>
#include <string>

#include "store/secret_box.hpp"

namespace skiff::store {

struct KeychainReply {
    enum Kind { Done, NotFound, Unavailable };
    Kind kind = Unavailable;
    QByteArray data;  // what was read
    QString error;
};

// Keychain access; each call answers once, possibly never (a hung service),
// so callers bound their wait.
class Keychain {
public:
    virtual ~Keychain() = default;
    virtual std::future<KeychainReply> read() = 0;
    virtual std::future<KeychainReply> write(const QByteArray& data) = 0;
};

// The system keychain through QtKeychain, under the service "Skiff". Its jobs
// run on one thread of their own ("skiff-keychain") for the whole process.
class SystemKeychain : public Keychain {
public:
    std::future<KeychainReply> read() override;
    std::future<KeychainReply> write(const QByteArray& data) override;
};

enum class KeySource { Keychain, File };

inline constexpr char kKeySourceMeta[] = "masterKeySource";
inline constexpr char kMasterKeyFileName[] = "master.key";

const char* keySourceName(KeySource source);
std::optional<KeySource> keySourceFromName(const std::string& name);

struct MasterKey {
    MasterKeyBytes bytes{};
    KeySource source = KeySource::File;
    // Where a key file that held no key was moved before this key replaced it; empty otherwise.
    QString damagedCopy;
};

// Finds or makes the master key. `recorded` is where an earlier run kept it:
// a key that lived in the keychain is not replaced by a file key just because
// the keychain does not answer now (that would strand the sealed secrets).
// Once the fallback file exists it is used from then on; a file that holds no
// 32-byte key is moved aside and replaced by a new key. Never waits longer
// than about `timeout` for each keychain call.
std::expected<MasterKey, QString> obtainMasterKey(const QString& folder, std::optional<KeySource> recorded,
                                                  Keychain& keychain, std::chrono::milliseconds timeout);

}  // namespace skiff::store
