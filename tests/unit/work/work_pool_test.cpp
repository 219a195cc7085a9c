#include "work/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace tandoscan {
namespace {

// One worker held on a first task while the others queue up out of order:
// they run lowest key first once it is let go.
TEST(WorkPool, RunsLowestKeyFirst) {
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    std::promise<void> started;
    std::mutex m;
    std::vector<int> order;
    {
        work_pool pool(1);
        pool.submit(0, 0, [&] {
            started.set_value();
            gate.wait();
        });
        started.get_future().wait();
        const std::pair<std::uint64_t, std::uint64_t> keys[] = {{2, 0}, {1, 5}, {1, 2}, {3, 0}, {1, 9}};
        for (const auto& [major, minor] : keys)
            pool.submit(major, minor, [&, k = int(major * 10 + minor)] {
                std::lock_guard lock(m);
                order.push_back(k);
            });
        std::promise<void> last;
        pool.submit(9, 9, [&] { last.set_value(); });
        go.set_value();
        last.get_future().wait();
    }
    EXPECT_EQ(order, (std::vector<int>{12, 15, 19, 20, 30}));
}

// Cancelling drops what has not begun, and later tasks are not taken.
TEST(WorkPool, CancelDropsQueuedTasks) {
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    std::promise<void> started;
    std::atomic<int> ran{0};
    {
        work_pool pool(1);
        pool.submit(0, 0, [&] {
            started.set_value();
            gate.wait();
        });
        started.get_future().wait();
        for (int i = 1; i <= 5; ++i) pool.submit(1, static_cast<std::uint64_t>(i), [&] { ++ran; });
        pool.cancel();
        pool.submit(2, 0, [&] { ++ran; });
        go.set_value();
    }
    EXPECT_EQ(ran.load(), 0);
}

// A pool started late runs what was queued before, in key order; a start
// of several workers returns how many run.
TEST(WorkPool, TasksQueuedBeforeTheWorkersStartRun) {
    std::mutex m;
    std::vector<int> order;
    std::promise<void> last;
    work_pool pool;
    EXPECT_EQ(pool.workers(), 0);
    for (int k : {3, 1, 2})
        pool.submit(static_cast<std::uint64_t>(k), 0, [&, k] {
            std::lock_guard lock(m);
            order.push_back(k);
            if (order.size() == 3) last.set_value();
        });
    EXPECT_EQ(pool.start(1), 1);
    last.get_future().wait();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(pool.start(3), 4);
}

}  // namespace
}  // namespace tandoscan
