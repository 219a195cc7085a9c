// A bounded pool of worker threads that knows nothing of what its tasks
// do: tasks run lowest key first, whatever order they came in, so that
// the work the consumer needs next is done first. Cancelling drops every
// task not yet begun and lets the workers go once their task is done.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace tandoscan {

class work_pool {
public:
    // Starts `threads` workers (at least one).
    explicit work_pool(int threads);
    ~work_pool();  // cancels, then waits for every worker
    work_pool(const work_pool&) = delete;
    work_pool& operator=(const work_pool&) = delete;

    // Queues `task` under the key (major, minor); dropped once cancelled.
    void submit(std::uint64_t major, std::uint64_t minor, std::function<void()> task);
    void cancel();

private:
    struct task {
        std::uint64_t major, minor;
        std::function<void()> run;
        bool operator>(const task& other) const {
            return major != other.major ? major > other.major : minor > other.minor;
        }
    };

    void work_loop();

    std::mutex m_;
    std::condition_variable cv_;
    std::priority_queue<task, std::vector<task>, std::greater<task>> tasks_;
    bool cancelled_ = false;
    std::vector<std::thread> workers_;
};

// The number of cores this process may run on.
int available_cores();

}  // namespace tandoscan
