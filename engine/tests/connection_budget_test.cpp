// The connection budget on its own: who a freed lease goes to, the cap of one
// claimant, a stop while waiting, the buffers it keeps and how many bodies
// are filled at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "transfer/connection_budget.hpp"

namespace skiff {
namespace {

using transfer::ConnectionBudget;
using Lease = std::optional<ConnectionBudget::Lease>;

// Waits (without a time limit that could fail a slow run) until `count` claimants wait.
void waitForWaiters(const ConnectionBudget& budget, std::size_t count) {
    while (budget.waiting() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool ready(const std::future<Lease>& lease) { return lease.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

TEST(ConnectionBudget, AFreedLeaseGoesToTheWaitingClaimantThatHoldsFewest) {
    ConnectionBudget budget(3, 1024);
    ConnectionBudget::Claimant big(budget, 16), small(budget, 16);
    s3::CancelToken token;
    std::vector<ConnectionBudget::Lease> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::move(*big.acquire(token)));

    // The big claimant asks first, the small one after; both wait.
    auto bigNext = std::async(std::launch::async, [&] { return big.acquire(token); });
    waitForWaiters(budget, 1);
    auto smallNext = std::async(std::launch::async, [&] { return small.acquire(token); });
    waitForWaiters(budget, 2);

    held.pop_back();
    Lease smallLease = smallNext.get();
    ASSERT_TRUE(smallLease) << "the claimant holding none goes first";
    EXPECT_FALSE(ready(bigNext));
    EXPECT_EQ(budget.inUse(), 3u);

    held.pop_back();
    EXPECT_TRUE(bigNext.get());
    EXPECT_EQ(budget.peakInUse(), 3u) << "never more than the budget";
}

TEST(ConnectionBudget, AClaimantNeverHoldsMoreThanItsCap) {
    ConnectionBudget budget(8, 1024);
    ConnectionBudget::Claimant capped(budget, 2);
    s3::CancelToken token;
    Lease first = capped.acquire(token), second = capped.acquire(token);
    auto third = std::async(std::launch::async, [&] { return capped.acquire(token); });
    waitForWaiters(budget, 1);
    EXPECT_EQ(budget.inUse(), 2u) << "six leases free, none for this claimant";
    first.reset();
    EXPECT_TRUE(third.get());
}

TEST(ConnectionBudget, AStopEndsTheWaitWithoutALease) {
    ConnectionBudget budget(1, 1024);
    ConnectionBudget::Claimant holder(budget, 1), waiter(budget, 1);
    s3::CancelToken holderToken, waiterToken;
    Lease held = holder.acquire(holderToken);
    auto waited = std::async(std::launch::async, [&] { return waiter.acquire(waiterToken); });
    waitForWaiters(budget, 1);
    waiterToken.cancel();
    EXPECT_FALSE(waited.get());
    EXPECT_EQ(budget.waiting(), 0u);
    EXPECT_FALSE(waiter.acquire(waiterToken)) << "a stopped token gets no lease even when one is free";
    held.reset();
    EXPECT_EQ(budget.inUse(), 0u);
}

TEST(ConnectionBudget, BuffersAreReusedAndNeverOutnumberTheLeases) {
    constexpr std::size_t kPart = 64 * 1024;
    ConnectionBudget budget(3, kPart);
    ConnectionBudget::Claimant claimant(budget, 16);
    s3::CancelToken token;
    // Sizes below, at and above the kept size, as small files and larger parts ask.
    const std::size_t sizes[] = {10, kPart, kPart + 1, 0, kPart * 2};
    for (int round = 0; round < 20; ++round) {
        std::vector<ConnectionBudget::Lease> leases;
        for (int i = 0; i < 3; ++i) {
            leases.push_back(std::move(*claimant.acquire(token)));
            const std::size_t size = sizes[(round + i) % std::size(sizes)];
            transfer::PartBuffer* buffer = leases.back().buffer(size);
            ASSERT_NE(buffer, nullptr);
            EXPECT_GE(buffer->size(), size);
            EXPECT_EQ(leases.back().buffer(size), buffer) << "the same buffer for the same lease";
            buffer->data()[size ? size - 1 : 0] = 'x';
        }
        EXPECT_LE(budget.buffers(), 3u);
    }
    EXPECT_LE(budget.buffers(), 3u);
    EXPECT_GE(budget.buffers(), 1u) << "kept for the next lease";
}

TEST(ConnectionBudget, BodiesAreFilledNoMoreAtOnceThanTheMachineHasCores) {
    constexpr std::size_t kPart = 256 * 1024;
    ConnectionBudget budget(16, kPart);
    ConnectionBudget::Claimant claimant(budget, 16);
    s3::CancelToken token;
    std::vector<ConnectionBudget::Lease> leases;
    for (int i = 0; i < 16; ++i) leases.push_back(std::move(*claimant.acquire(token)));
    // Sixteen requests fill their bodies at once, each a while, the way the parts of a big file start.
    std::vector<std::thread> fillers;
    for (auto& lease : leases) {
        fillers.emplace_back([&lease] {
            const auto turn = lease.fillTurn();
            transfer::PartBuffer* buffer = lease.buffer(kPart);
            ASSERT_NE(buffer, nullptr);
            std::fill_n(buffer->data(), kPart, 'x');
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    }
    for (auto& filler : fillers) filler.join();
    EXPECT_EQ(budget.filling(), 0u) << "every turn given back";
    EXPECT_GE(budget.peakFilling(), 1u);
    EXPECT_LE(budget.peakFilling(), budget.fillLimit());
    EXPECT_EQ(budget.fillLimit(), std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(budget.inUse(), 16u) << "filling takes no lease of its own";
}

}  // namespace
}  // namespace skiff
