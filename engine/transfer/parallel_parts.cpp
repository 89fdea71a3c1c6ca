/*
 * Spreads the missing parts over part threads and gathers their ETags into one ordered list. The
 * calling thread takes a lease for each part and spawns flyPart, which runs sendPart and records
 * the result in a shared Flight. The calling thread then waits until no part is in flight, on
 * failure too, because the part threads use the caller's PartsRun by reference. The abandon token
 * ties a stop of the item and a failed part together.
 */
#include "transfer/parallel_parts.hpp"

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "files/system_error.hpp"

namespace skiff::transfer {

namespace {

// What the part threads of one upload share with the item's thread.
struct Flight {
    // Guards inFlight, failure and etags while part threads run; abandon is used without it.
    std::mutex mutex;
    std::condition_variable landed;
    std::size_t inFlight = 0;
    std::optional<Failure> failure;  // the first part that failed for a reason of its own
    std::map<int, std::string> etags;
    // Stops every part at once, for a stop of the item or a failed part.
    s3::CancelToken abandon;
};

// Fills the buffer from the offset; "early eof" when the file ends first.
std::expected<void, std::string> readPart(const files::SourceFile& file, std::uint64_t offset, char* buffer,
                                          std::size_t length) {
    while (length > 0) {
        auto got = file.readAt(offset, buffer, length);
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got == 0) return std::unexpected(std::string("early eof"));
        buffer += *got;
        offset += *got;
        length -= *got;
    }
    return {};
}

// Reads one part into the lease's buffer and sends it; its ETag, or the error.
std::expected<std::string, Failure> sendPart(const PartsRun& run, Flight& flight,
                                                 ConnectionBudget::Lease& lease, int number) {
    // Part numbers start at 1: with 11 MiB in parts of 5 MiB, part 3 starts at 10 MiB and is 1 MiB
    // long.
    const std::uint64_t offset = static_cast<std::uint64_t>(number - 1) * run.partSize;
    const auto length = static_cast<std::size_t>(std::min(run.partSize, run.file.size() - offset));
    PartBuffer* buffer = nullptr;
    {
        // The turn covers taking the buffer and reading the file, and ends before the upload, so a
        // slow send does not hold it.
        const auto turn = lease.fillTurn();
        buffer = lease.buffer(length);
        if (!buffer) return std::unexpected(files::systemDescription(ENOMEM));
        if (auto read = readPart(run.file, offset, buffer->data(), length); !read) return std::unexpected(read.error());
    }
    if (flight.abandon.cancelled()) return std::unexpected(std::string(kStopped));
    auto sent = run.bucket.s3->uploadPart(run.bucket.bucketName, run.key, run.uploadId, number,
                                          std::string_view(buffer->data(), length), &flight.abandon,
                                          [&](std::uint64_t bytes) { run.tally.sent(number, bytes); });
    if (!sent) return std::unexpected(failureOf(sent.error()));
    if (!sent->etag) return std::unexpected(std::string("Failed to get ETag"));
    run.journal.partDone(run.fileId, number, *sent->etag);
    run.tally.done(number, length);
    return std::move(*sent->etag);
}

// Runs on a part thread; the lease is given back before the item's thread can see the part land.
void flyPart(const PartsRun& run, Flight& flight, ConnectionBudget::Lease& held, int number) {
    std::expected<std::string, Failure> outcome;
    {
        // Moved into this block so that the lease ends with it, not whenever the spawned lambda is
        // destroyed.
        ConnectionBudget::Lease lease = std::move(held);
        outcome = sendPart(run, flight, lease, number);
    }
    if (!outcome) run.tally.dropped(number);
    bool first = false;
    {
        std::lock_guard lock(flight.mutex);
        if (outcome) {
            flight.etags.emplace(number, std::move(*outcome));
        } else if (!flight.failure && !flight.abandon.cancelled()) {
            flight.failure = std::move(outcome.error());
            first = true;
        }
    }
    if (first) flight.abandon.cancel();
    std::lock_guard lock(flight.mutex);
    // Once this reaches zero sendMissingParts may return, so nothing after it may touch run.
    --flight.inFlight;
    flight.landed.notify_all();
}

}  // namespace

std::expected<std::vector<s3::CompletedPart>, Failure> sendMissingParts(const PartsRun& run) {
    const std::uint64_t size = run.file.size();
    const auto count = static_cast<int>((size + run.partSize - 1) / run.partSize);
    auto flight = std::make_shared<Flight>();
    const auto waker = run.stop.token().addWaker([flight] { flight->abandon.cancel(); });
    // Without a waker a stop could not reach the parts, so none is started and the run ends as
    // stopped.
    if (!waker) flight->abandon.cancel();

    for (int number = 1; number <= count && !flight->abandon.cancelled(); ++number) {
        if (run.held.contains(number)) continue;
        auto lease = run.claimant.acquire(flight->abandon);
        // Leaves the loop rather than the function, since parts already in flight must still be
        // waited for.
        if (!lease) break;
        {
            std::lock_guard lock(flight->mutex);
            // Counted before the spawn; otherwise a quick part could lower the count below zero,
            // or the wait could end too early.
            ++flight->inFlight;
        }
        auto held = std::make_shared<ConnectionBudget::Lease>(std::move(*lease));
        run.runtime.parts().spawn([&run, flight, held, number] { flyPart(run, *flight, *held, number); });
    }
    {
        std::unique_lock lock(flight->mutex);
        flight->landed.wait(lock, [&] { return flight->inFlight == 0; });
    }
    if (waker) run.stop.token().removeWaker(*waker);

    // Tested before the token, because a failed part cancels it too and would otherwise be
    // reported as a stop.
    if (flight->failure) return std::unexpected(std::move(*flight->failure));
    if (flight->abandon.cancelled()) return std::unexpected(std::string(kStopped));
    std::vector<s3::CompletedPart> parts;
    parts.reserve(static_cast<std::size_t>(count));
    for (int number = 1; number <= count; ++number) {
        if (auto it = run.held.find(number); it != run.held.end()) {
            parts.push_back(it->second);
        } else {
            // Relies on each part not held having landed with an ETag; at throws for a number that
            // has none.
            parts.push_back({std::move(flight->etags.at(number)), number});
        }
    }
    return parts;
}

}  // namespace skiff::transfer
