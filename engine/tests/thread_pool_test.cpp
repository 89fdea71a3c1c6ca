#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "runtime/thread_pool.hpp"

#ifdef __linux__
#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using skiff::runtime::ThreadPool;
using namespace std::chrono_literals;

namespace {

// What std::latch does. MinGW's libstdc++ 12 (the Windows build) waits on a
// latch without futexes and, under Wine, was seen to miss the last count and
// wait for ever; a mutex and a condition variable never do.
class Countdown {
public:
    explicit Countdown(int count) : count_(count) {}
    void count_down() {
        std::lock_guard lock(mutex_);
        if (--count_ == 0) zero_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        zero_.wait(lock, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable zero_;
    int count_;
};

}  // namespace

TEST(ThreadPool, BlockedTaskDoesNotHoldUpTheNext) {
    ThreadPool pool("test-pool", 8);
    std::promise<void> release;
    auto released = release.get_future().share();
    pool.spawn([released] { released.wait(); });
    std::promise<void> second;
    pool.spawn([&second] { second.set_value(); });
    // The second task finishes while the first is still blocked.
    EXPECT_EQ(second.get_future().wait_for(10s), std::future_status::ready);
    release.set_value();
}

TEST(ThreadPool, RunsEveryTaskWhenAtItsLimit) {
    std::atomic<int> done{0};
    {
        ThreadPool pool("test-pool", 2);
        Countdown all(200);
        for (int i = 0; i < 200; ++i) pool.spawn([&] { ++done; all.count_down(); });
        all.wait();
        EXPECT_LE(pool.threadCount(), 2u);
    }
    EXPECT_EQ(done, 200);
}

TEST(ThreadPool, IdleThreadsExit) {
    ThreadPool pool("test-pool", 4, 50ms);
    Countdown ran(3);
    std::promise<void> go;
    auto gate = go.get_future().share();
    for (int i = 0; i < 3; ++i) pool.spawn([&ran, gate] { ran.count_down(); gate.wait(); });
    ran.wait();
    EXPECT_EQ(pool.threadCount(), 3u);
    go.set_value();
    for (int i = 0; i < 200 && pool.threadCount() > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(pool.threadCount(), 0u);
}

#ifdef __linux__
namespace {

int niceOfThisThread() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

int niceOfATaskOn(ThreadPool& pool) {
    std::promise<int> seen;
    pool.spawn([&seen] { seen.set_value(niceOfThisThread()); });
    return seen.get_future().get();
}

}  // namespace

// The window's pools give way to the page; the command line's keep the caller's priority.
TEST(ThreadPool, BackgroundThreadsRunBelowTheCallerAndNormalOnesAtIt) {
    const int caller = niceOfThisThread();
    if (caller >= 19) GTEST_SKIP() << "already at the lowest priority";
    ThreadPool normal("test-normal", 2, 10s, skiff::runtime::ThreadPriority::Normal);
    ThreadPool background("test-background", 2, 10s, skiff::runtime::ThreadPriority::Background);
    EXPECT_EQ(niceOfATaskOn(normal), caller);
    EXPECT_GT(niceOfATaskOn(background), caller);
    // The caller itself is left as it was.
    EXPECT_EQ(niceOfThisThread(), caller);
}
#endif
