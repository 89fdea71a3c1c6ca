// The two process-wide registries through which r2_cancel_upload reaches an
// item: the upload registry (each item's stop handle and, once known, its
// multipart upload id) and the multipart registry (what aborting needs).
// Both are maps split into shards; every access locks one shard, briefly.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "s3/bucket.hpp"
#include "s3/cancel.hpp"

namespace skiff::transfer {

// Whatever an item reports once stopped, the item task replaces it with the
// "cancelled" status; this text never reaches the user.
inline constexpr std::string_view kStopped = "stopped";

// Tells one item to stop. The token aborts the item's request in flight and
// is looked at by the item between steps; the hook takes an item that waits
// for a slot out of its queue, so that it ends without ever starting.
class StopHandle {
public:
    void stop();
    bool stopped() const { return token_.cancelled(); }
    s3::CancelToken& token() { return token_; }

    // The hook is run once by stop(); setting it after the stop runs nothing.
    void setHook(std::function<void()> hook);
    void clearHook();

private:
    s3::CancelToken token_;
    std::mutex mutex_;
    std::function<void()> hook_;
};

template <class Value>
class ShardedMap {
public:
    void put(const std::string& key, Value value) {
        Shard& s = shard(key);
        std::lock_guard lock(s.mutex);
        s.map.insert_or_assign(key, std::move(value));
    }

    std::optional<Value> get(const std::string& key) const {
        const Shard& s = shard(key);
        std::lock_guard lock(s.mutex);
        auto it = s.map.find(key);
        if (it == s.map.end()) return std::nullopt;
        return it->second;
    }

    // Calls change(value) on the entry under the key, if there is one; its result is returned.
    template <class Change>
    bool update(const std::string& key, Change change) {
        Shard& s = shard(key);
        std::lock_guard lock(s.mutex);
        auto it = s.map.find(key);
        return it != s.map.end() && change(it->second);
    }

    template <class Predicate>
    void eraseIf(const std::string& key, Predicate predicate) {
        Shard& s = shard(key);
        std::lock_guard lock(s.mutex);
        auto it = s.map.find(key);
        if (it != s.map.end() && predicate(it->second)) s.map.erase(it);
    }

    void erase(const std::string& key) {
        eraseIf(key, [](const Value&) { return true; });
    }

    // Calls visit(key, value) for every entry, one shard locked at a time.
    template <class Visit>
    void forEach(Visit visit) const {
        for (const Shard& s : shards_) {
            std::lock_guard lock(s.mutex);
            for (const auto& [key, value] : s.map) visit(key, value);
        }
    }

private:
    static constexpr std::size_t kShards = 16;
    struct Shard {
        mutable std::mutex mutex;
        std::unordered_map<std::string, Value> map;
    };
    Shard& shard(std::string_view key) { return shards_[std::hash<std::string_view>{}(key) % kShards]; }
    const Shard& shard(std::string_view key) const { return shards_[std::hash<std::string_view>{}(key) % kShards]; }

    std::array<Shard, kShards> shards_;
};

struct UploadEntry {
    std::shared_ptr<StopHandle> handle;
    std::optional<std::string> uploadId;
    // The item has completed its upload; until then a stopped item aborts its upload itself.
    bool completed = false;
};

struct MultipartEntry {
    std::shared_ptr<const s3::BucketClient> bucket;
    std::string key;
};

ShardedMap<UploadEntry>& uploadRegistry();
ShardedMap<MultipartEntry>& multipartRegistry();

// Records a created multipart upload for the item that owns `handle`. An item
// whose entry was taken over by a later item with the same id records nothing:
// the id now stands for the later item.
void registerMultipart(const std::string& id, const StopHandle& handle, const std::string& uploadId,
                       std::shared_ptr<const s3::BucketClient> bucket, const std::string& key);

// Forgets the upload id of the item that owns `handle`, once that item has
// discarded or kept the upload itself: a later cancel then has nothing to abort.
void forgetMultipart(const std::string& id, const StopHandle& handle);

// The upload ids this process's items hold for the object key in the bucket.
std::set<std::string> uploadIdsInProcess(const std::string& bucketName, const std::string& key);

// Marks the upload of the item that owns `handle` completed.
void settleMultipart(const std::string& id, const StopHandle& handle);

// r2_cancel_upload: stops the item and forgets the id. A running item aborts
// its multipart upload itself once stopped (and keeps its journal record when
// the service cannot be told); for an item that has completed its upload the
// abort is sent from here. Does nothing for an id that is not registered.
void cancelUpload(const std::string& id);

}  // namespace skiff::transfer
