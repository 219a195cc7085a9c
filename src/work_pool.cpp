/*
 * Runs queued tasks on threads that share one priority queue, a cancelled flag and a condition
 * variable, under one mutex.
 */
#include "work_pool.h"

#include <sched.h>

#include <algorithm>

namespace tandoscan {

int available_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask goes first: a process held to 2 cores of 16 gets 2. The fallback may
    // report 0, hence the least of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

work_pool::work_pool(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i) workers_.emplace_back([this] { work_loop(); });
}

work_pool::~work_pool() {
    cancel();
    for (std::thread& t : workers_) t.join();
}

void work_pool::cancel() {
    {
        std::lock_guard lock(m_);
        cancelled_ = true;
        tasks_ = {};
    }
    cv_.notify_all();
}

void work_pool::submit(std::uint64_t major, std::uint64_t minor, std::function<void()> run) {
    {
        std::lock_guard lock(m_);
        if (cancelled_) return;
        tasks_.push({major, minor, std::move(run)});
    }
    cv_.notify_one();
}

void work_pool::work_loop() {
    for (;;) {
        task t;
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [&] { return cancelled_ || !tasks_.empty(); });
            if (cancelled_) return;
            t = tasks_.top();
            tasks_.pop();
        }
        // Run with the lock released, so that a task may itself submit or cancel and other workers
        // can take theirs meanwhile.
        t.run();
    }
}

}  // namespace tandoscan
