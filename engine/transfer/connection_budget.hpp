// The requests one batch keeps in flight at most, shared by its items, and
// the body buffers those requests fill. Every request of an item (a PUT, a
// part, the creation and completion of a multipart upload) first takes a
// lease. A freed lease goes to the waiting item that holds the fewest, so a
// big file alone takes the whole budget, several files share it evenly, and
// a small file waits at most for one request of a big one to end. Buffers are
// kept for the next lease and never number more than the leases, so the
// batch's memory stays within leases × part size. Parts' bodies are filled
// (buffer mapped, file read into it) as many at once as the machine has
// cores: all at once, they would share the cores and a big file's first part
// would start only when nearly every part of the first round was ready.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "s3/cancel.hpp"
#include "transfer/part_buffer.hpp"

namespace skiff::transfer {

class ConnectionBudget {
public:
    // `bufferSize` is the least size of a kept buffer (the usual part size).
    ConnectionBudget(std::size_t connections, std::size_t bufferSize);
    ConnectionBudget(const ConnectionBudget&) = delete;
    ConnectionBudget& operator=(const ConnectionBudget&) = delete;

    class Claimant;

    // A turn at filling a body, given back when destroyed.
    class FillTurn {
    public:
        FillTurn(FillTurn&& other) noexcept : budget_(std::exchange(other.budget_, nullptr)) {}
        FillTurn& operator=(FillTurn&&) = delete;
        ~FillTurn();

    private:
        friend class ConnectionBudget;
        explicit FillTurn(ConnectionBudget& budget) : budget_(&budget) {}
        ConnectionBudget* budget_;
    };

    // One request's place in the budget, given back when destroyed.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        // A buffer of at least `size` bytes for this request's body; null when
        // the memory could not be had. The same buffer on every call.
        PartBuffer* buffer(std::size_t size);
        // Waits for a turn at filling this request's body; hold it while
        // taking the buffer and reading into it.
        [[nodiscard]] FillTurn fillTurn();

    private:
        friend class Claimant;
        explicit Lease(Claimant& claimant) : claimant_(&claimant) {}
        Claimant* claimant_;
        std::unique_ptr<PartBuffer> buffer_;
    };

    // One item's share: at most `cap` leases at once.
    class Claimant {
    public:
        Claimant(ConnectionBudget& budget, std::size_t cap) : budget_(budget), cap_(cap == 0 ? 1 : cap) {}
        Claimant(const Claimant&) = delete;
        Claimant& operator=(const Claimant&) = delete;

        // Waits for a lease; none once `stop` is cancelled.
        std::optional<Lease> acquire(s3::CancelToken& stop);

    private:
        friend class ConnectionBudget;
        friend class Lease;
        ConnectionBudget& budget_;
        const std::size_t cap_;
        std::size_t held_ = 0;  // under the budget's lock
    };

    std::size_t connections() const { return connections_; }
    // Leases held now, the most held at once, claimants waiting, and buffers
    // spare or lent; for tests and figures.
    std::size_t inUse() const;
    std::size_t peakInUse() const;
    std::size_t waiting() const;
    std::size_t buffers() const;
    // Bodies being filled now, and the most filled at once; for tests.
    std::size_t filling() const;
    std::size_t peakFilling() const;
    std::size_t fillLimit() const { return fillLimit_; }

private:
    struct Waiter {
        Claimant* claimant;
    };

    // Whether the waiter is the one the next free lease goes to.
    bool isNext(std::list<Waiter>::const_iterator waiter) const;
    void release(Claimant& claimant, std::unique_ptr<PartBuffer> buffer);
    std::unique_ptr<PartBuffer> takeBuffer(std::size_t size);
    void keep(std::unique_ptr<PartBuffer> buffer);

    const std::size_t connections_;
    const std::size_t bufferSize_;
    const std::size_t fillLimit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable fillEnded_;
    std::size_t filling_ = 0;
    std::size_t peakFilling_ = 0;
    std::size_t held_ = 0;
    std::size_t peak_ = 0;
    std::list<Waiter> waiting_;  // in order of arrival
    std::vector<std::unique_ptr<PartBuffer>> spare_;
    std::size_t buffers_ = 0;  // spare and lent
};

}  // namespace skiff::transfer
