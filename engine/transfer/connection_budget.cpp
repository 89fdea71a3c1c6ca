/*
 * Queues claimants for a fixed number of leases, lends each lease a body buffer, and limits
 * separately how many bodies are filled at once. A claimant puts itself in waiting_, sleeps on
 * changed_ until a lease is free and isNext picks it, and gives the lease back through the Lease
 * destructor, which also returns the buffer to spare_. Turns at filling use their own condition
 * variable, fillEnded_, but all the counts, both queues of waiters and the spare buffers are
 * guarded by the one mutex_.
 */
#include "transfer/connection_budget.hpp"

#include <algorithm>
#include <thread>
#include <utility>

namespace skiff::transfer {

// Both limits are at least 1: hardware_concurrency may answer 0, and a limit of 0 would leave
// every waiter asleep for ever.
ConnectionBudget::ConnectionBudget(std::size_t connections, std::size_t bufferSize)
    : connections_(connections == 0 ? 1 : connections),
      bufferSize_(bufferSize),
      fillLimit_(std::max(1u, std::thread::hardware_concurrency())) {}

std::size_t ConnectionBudget::inUse() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::size_t ConnectionBudget::peakInUse() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

std::size_t ConnectionBudget::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::size_t ConnectionBudget::buffers() const {
    std::lock_guard lock(mutex_);
    return buffers_;
}

std::size_t ConnectionBudget::filling() const {
    std::lock_guard lock(mutex_);
    return filling_;
}

std::size_t ConnectionBudget::peakFilling() const {
    std::lock_guard lock(mutex_);
    return peakFilling_;
}

// Call with mutex_ held. The strict comparison keeps the earliest arrival on a tie: waiters
// holding 2, 1 and 1 leases yield the second. Claimants at their cap are passed over.
bool ConnectionBudget::isNext(std::list<Waiter>::const_iterator waiter) const {
    auto best = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        const Claimant& claimant = *it->claimant;
        if (claimant.held_ >= claimant.cap_) continue;
        if (best == waiting_.end() || claimant.held_ < best->claimant->held_) best = it;
    }
    return best == waiter;
}

std::optional<ConnectionBudget::Lease> ConnectionBudget::Claimant::acquire(s3::CancelToken& stop) {
    ConnectionBudget& budget = budget_;
    // The waker takes the budget's lock so that its notice cannot fall between a check and the wait.
    const auto waker = stop.addWaker([&budget] {
        std::lock_guard lock(budget.mutex_);
        budget.changed_.notify_all();
    });
    if (!waker) return std::nullopt;
    bool granted = false;
    {
        std::unique_lock lock(budget.mutex_);
        const auto me = budget.waiting_.insert(budget.waiting_.end(), Waiter{this});
        budget.changed_.wait(lock, [&] {
            return stop.cancelled() || (budget.held_ < budget.connections_ && budget.isNext(me));
        });
        // The entry goes whether the lease was granted or the wait cancelled; left behind, it
        // could be picked by isNext and block the others.
        budget.waiting_.erase(me);
        // Cancellation wins even when a lease is free at the same moment.
        granted = !stop.cancelled();
        if (granted) {
            ++held_;
            budget.peak_ = std::max(budget.peak_, ++budget.held_);
        }
        // Whoever waited behind this claimant may be next now.
        budget.changed_.notify_all();
    }
    stop.removeWaker(*waker);
    if (!granted) return std::nullopt;
    return Lease(*this);
}

ConnectionBudget::Lease::Lease(Lease&& other) noexcept
    : claimant_(std::exchange(other.claimant_, nullptr)), buffer_(std::move(other.buffer_)) {}

ConnectionBudget::Lease::~Lease() {
    if (claimant_) claimant_->budget_.release(*claimant_, std::move(buffer_));
}

// Asking for more than the held buffer's size swaps the buffer, so pointers from earlier calls end
// there. The old one is kept first, which lets takeBuffer drop it when the budget is at its limit.
PartBuffer* ConnectionBudget::Lease::buffer(std::size_t size) {
    if (!buffer_ || buffer_->size() < size) {
        if (buffer_) claimant_->budget_.keep(std::move(buffer_));
        buffer_ = claimant_->budget_.takeBuffer(size);
    }
    return buffer_.get();
}

ConnectionBudget::FillTurn ConnectionBudget::Lease::fillTurn() {
    ConnectionBudget& budget = claimant_->budget_;
    std::unique_lock lock(budget.mutex_);
    budget.fillEnded_.wait(lock, [&] { return budget.filling_ < budget.fillLimit_; });
    budget.peakFilling_ = std::max(budget.peakFilling_, ++budget.filling_);
    return FillTurn(budget);
}

ConnectionBudget::FillTurn::~FillTurn() {
    if (!budget_) return;
    std::lock_guard lock(budget_->mutex_);
    --budget_->filling_;
    // One ended turn makes room for one filler, and any waiting filler can take it.
    budget_->fillEnded_.notify_one();
}

void ConnectionBudget::release(Claimant& claimant, std::unique_ptr<PartBuffer> buffer) {
    std::lock_guard lock(mutex_);
    --held_;
    --claimant.held_;
    if (buffer) spare_.push_back(std::move(buffer));
    // Wakes everyone, because only the waiter that isNext picks can go on; a single notice might
    // reach another.
    changed_.notify_all();
}

void ConnectionBudget::keep(std::unique_ptr<PartBuffer> buffer) {
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(buffer));
}

std::unique_ptr<PartBuffer> ConnectionBudget::takeBuffer(std::size_t size) {
    std::unique_ptr<PartBuffer> dropped;
    {
        std::lock_guard lock(mutex_);
        auto fits = std::find_if(spare_.begin(), spare_.end(), [&](const auto& b) { return b->size() >= size; });
        if (fits != spare_.end()) {
            auto taken = std::move(*fits);
            spare_.erase(fits);
            return taken;
        }
        // Lent buffers never outnumber leases, so at the limit one is spare.
        if (buffers_ >= connections_ && !spare_.empty()) {
            dropped = std::move(spare_.back());
            spare_.pop_back();
            --buffers_;
        }
        // Counted before the allocation, while the lock is held, so that concurrent callers see
        // it; a failed allocation takes it back below.
        ++buffers_;
    }
    // Frees the dropped buffer outside the lock and before the new one is allocated, so the two do
    // not add up.
    dropped.reset();
    auto buffer = std::make_unique<PartBuffer>(std::max(size, bufferSize_));
    if (buffer->ok()) {
        buffer->prefault(size);
        return buffer;
    }
    std::lock_guard lock(mutex_);
    --buffers_;
    return nullptr;
}

}  // namespace skiff::transfer
