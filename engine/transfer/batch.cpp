#include "transfer/batch.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

#include "runtime/crypto.hpp"
#include "s3/bucket.hpp"
#include "s3/object_key.hpp"
#include "transfer/connection_budget.hpp"
#include "transfer/object_transfer.hpp"
#include "transfer/progress.hpp"
#include "transfer/registries.hpp"

namespace skiff::transfer {

namespace {

struct Item;

// The batch's item slots (one per connection) and the queue of items waiting for one.
class Limiter {
public:
    Limiter(runtime::Runtime& runtime, std::size_t slots) : runtime_(runtime), free_(slots) {}

    void enter(std::shared_ptr<Item> item);
    // Gives the slot to the next waiting item, which the caller then runs, or frees it.
    std::shared_ptr<Item> leave();
    // Takes a waiting item out of the queue; false when it is not waiting (any more).
    bool withdraw(const Item* item);

private:
    runtime::Runtime& runtime_;
    std::mutex mutex_;
    std::size_t free_;
    std::deque<std::shared_ptr<Item>> waiting_;
};

struct Batch {
    Batch(std::shared_ptr<const s3::BucketClient> bucket, std::optional<std::int64_t> bucketId, Context& context,
          const contract::TransferLimits& limits)
        : bucket(std::move(bucket)), bucketId(bucketId), runtime(context.runtime), events(context.events),
          journal(context.journal),
          limiter(context.runtime, static_cast<std::size_t>(limits.connectionsPerBatch)),
          budget(static_cast<std::size_t>(limits.connectionsPerBatch), kPartSize),
          partsPerFile(static_cast<std::size_t>(limits.partsPerFile)) {}

    std::shared_ptr<const s3::BucketClient> bucket;
    std::optional<std::int64_t> bucketId;
    runtime::Runtime& runtime;
    EventSink& events;
    UploadJournal& journal;
    Limiter limiter;
    ConnectionBudget budget;
    std::size_t partsPerFile;
};

struct Item {
    explicit Item(std::shared_ptr<Batch> of) : batch(std::move(of)), claimant(batch->budget, batch->partsPerFile) {}

    std::shared_ptr<Batch> batch;
    contract::File file;
    ItemLabel label;
    std::shared_ptr<StopHandle> stop = std::make_shared<StopHandle>();
    ConnectionBudget::Claimant claimant;
};

Outcome transfer(Item& item) {
    const Batch& batch = *item.batch;
    // Refused here, before the file is opened or any request goes out, whoever called.
    if (auto key = s3::checkObjectKey(item.file.remoteFilename); !key) return std::unexpected(std::move(key.error()));
    if (const auto* path = std::get_if<contract::FilePath>(&item.file.source)) {
        return uploadFile({batch.bucket, item.label, path->path, *item.stop, batch.runtime, batch.events,
                           batch.journal, batch.bucketId, item.claimant});
    }
    const std::string& content = std::get<contract::FileContent>(item.file.source).content;
    if (item.file.type == "image") {
        auto bytes = decodeImage(content);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return putContent(*batch.bucket, item.file.remoteFilename, *bytes, *item.stop, item.claimant);
    }
    return putContent(*batch.bucket, item.file.remoteFilename, content, *item.stop, item.claimant);
}

// Runs the item, then in the same thread each waiting item its slot passes to.
void run(std::shared_ptr<Item> item) {
    while (item) {
        item->stop->clearHook();
        Batch& batch = *item->batch;
        const Outcome outcome =
            item->stop->stopped() ? Outcome(std::unexpected(std::string())) : transfer(*item);
        emitStatus(batch.events, item->label, finalStatus(outcome, *item->stop));
        item = batch.limiter.leave();
    }
}

void Limiter::enter(std::shared_ptr<Item> item) {
    {
        std::lock_guard lock(mutex_);
        if (free_ == 0) {
            waiting_.push_back(std::move(item));
            return;
        }
        --free_;
    }
    runtime_.workers().spawn([item = std::move(item)] { run(item); });
}

std::shared_ptr<Item> Limiter::leave() {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
        ++free_;
        return nullptr;
    }
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    return next;
}

bool Limiter::withdraw(const Item* item) {
    std::lock_guard lock(mutex_);
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->get() == item) {
            waiting_.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace

std::expected<std::string, std::string> decodeImage(std::string_view content) {
    static const std::string kUndecodable = "图片数据无法解码：不是有效的 Base64 文本";
    if (content.starts_with("data:")) {
        const auto comma = content.find(',');
        if (comma == std::string_view::npos) return std::unexpected(kUndecodable);
        content = content.substr(comma + 1);
    }
    // Decoders differ on what they skip (OpenSSL's stops quietly at a "-", a PEM boundary), so
    // anything but the alphabet, padding and blanks is refused first.
    const bool alphabet = std::ranges::all_of(content, [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=' || c == '\r' || c == '\n' || c == ' ' || c == '\t';
    });
    if (!alphabet) return std::unexpected(kUndecodable);
    auto out = runtime::crypto::base64Decode(content);
    if (!out) return std::unexpected(kUndecodable);
    return std::move(*out);
}

void startUpload(contract::UploadArgs args, Context& context, s3::RetryPolicy retry, s3::StallLimits stallLimits) {
    auto bucket = s3::buildBucketClient(args.bucket, args.domain, s3::processEnvironment(), retry, stallLimits);
    auto batch = std::make_shared<Batch>(std::move(bucket), args.bucketId, context, args.limits);
    for (contract::File& file : args.files) {
        auto item = std::make_shared<Item>(batch);
        item->label = {file.id, file.remoteFilename, batch->bucket->linkBase + "/" + file.remoteFilename};
        item->file = std::move(file);

        emitAnnouncement(batch->events, item->label);
        // A cancellation while the item waits takes it out of the queue and ends it at once.
        item->stop->setHook([weak = std::weak_ptr<Item>(item)] {
            auto waiting = weak.lock();
            if (!waiting || !waiting->batch->limiter.withdraw(waiting.get())) return;
            waiting->batch->runtime.workers().spawn([waiting] {
                emitStatus(waiting->batch->events, waiting->label, contract::StatusCancelled{});
            });
        });
        uploadRegistry().put(item->file.id, UploadEntry{item->stop, std::nullopt});
        batch->limiter.enter(std::move(item));
    }
}

}  // namespace skiff::transfer
