/*
 * Lets a cancel from one thread reach an item running on another, through two maps keyed by the
 * same item id. The upload id is stored, marked completed or cleared only while the entry still
 * holds the caller's own stop handle, so an item whose id was reused leaves the newer entry alone.
 * Cancelling stops the item first and then looks again at how far it got.
 */
#include "transfer/registries.hpp"

#include <vector>

namespace skiff::transfer {

void StopHandle::stop() {
    // The token goes first: setHook tests it under the mutex, so a hook is either stored in time
    // to be taken below or refused, never stored and missed.
    token_.cancel();
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        hook = std::move(hook_);
        hook_ = nullptr;
    }
    // Runs with the mutex free, so a hook that calls back into this handle does not deadlock.
    if (hook) hook();
}

void StopHandle::setHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    if (!stopped()) hook_ = std::move(hook);
}

void StopHandle::clearHook() {
    // Declared before the lock and so destroyed after it: what the hook captured is released with
    // the mutex free.
    std::function<void()> dropped;
    std::lock_guard lock(mutex_);
    dropped = std::move(hook_);
    hook_ = nullptr;
}

ShardedMap<UploadEntry>& uploadRegistry() {
    static ShardedMap<UploadEntry> registry;
    return registry;
}

ShardedMap<MultipartEntry>& multipartRegistry() {
    static ShardedMap<MultipartEntry> registry;
    return registry;
}

void registerMultipart(const std::string& id, const StopHandle& handle, const std::string& uploadId,
                       std::shared_ptr<const s3::BucketClient> bucket, const std::string& key) {
    const bool owned = uploadRegistry().update(id, [&](UploadEntry& entry) {
        if (entry.handle.get() != &handle) return false;
        entry.uploadId = uploadId;
        return true;
    });
    if (owned) multipartRegistry().put(id, MultipartEntry{std::move(bucket), key});
}

void forgetMultipart(const std::string& id, const StopHandle& handle) {
    uploadRegistry().update(id, [&](UploadEntry& entry) {
        if (entry.handle.get() != &handle) return false;
        entry.uploadId.reset();
        return true;
    });
}

std::set<std::string> uploadIdsInProcess(const std::string& bucketName, const std::string& key) {
    std::vector<std::string> items;
    multipartRegistry().forEach([&](const std::string& id, const MultipartEntry& entry) {
        if (entry.key == key && entry.bucket->bucketName == bucketName) items.push_back(id);
    });
    // Looked up only after the walk, so no shard of one registry is locked while the other's is
    // taken. Items whose upload id was cleared are skipped.
    std::set<std::string> ids;
    for (const std::string& id : items)
        if (auto entry = uploadRegistry().get(id); entry && entry->uploadId) ids.insert(*entry->uploadId);
    return ids;
}

void settleMultipart(const std::string& id, const StopHandle& handle) {
    uploadRegistry().update(id, [&](UploadEntry& entry) {
        if (entry.handle.get() != &handle) return false;
        entry.completed = true;
        return true;
    });
}

void cancelUpload(const std::string& id) {
    auto entry = uploadRegistry().get(id);
    if (!entry) return;
    entry->handle->stop();
    // Read after the stop: an item that has not completed its upload by now
    // sees the stop and discards the upload itself.
    auto now = uploadRegistry().get(id);
    // An id taken over since the first read has a different handle and gives no upload id here.
    const std::optional<std::string> uploadId =
        now && now->handle == entry->handle && now->completed ? now->uploadId : std::nullopt;
    auto multipart = multipartRegistry().get(id);
    if (uploadId && multipart) {
        // Its failure changes nothing: the entries go all the same.
        (void)multipart->bucket->s3->abortMultipartUpload(multipart->bucket->bucketName, multipart->key, *uploadId);
    }
    // A later item may have taken the id while the abort was on its way; its entry stays.
    uploadRegistry().eraseIf(id, [&](const UploadEntry& now) { return now.handle == entry->handle; });
    multipartRegistry().erase(id);
}

}  // namespace skiff::transfer
