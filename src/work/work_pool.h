// A bounded pool of worker threads that knows nothing of what its tasks
// do: tasks run lowest key first, whatever order they came in, so that
// the work the consumer needs next is done first. Cancelling drops every
// task not yet begun and lets the workers go once their task is done.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <vector>

#if defined(__has_feature)
#define TANDOSCAN_HAS_FEATURE(x) __has_feature(x)
#else
#define TANDOSCAN_HAS_FEATURE(x) 0
#endif

namespace tandoscan {

// Thrown when a thread the work cannot do without does not start.
class thread_start_error : public std::runtime_error {
public:
    thread_start_error() : std::runtime_error("cannot start a thread") {}
};

// A thread on a stack of `STACK_BYTES`: the default of 8 MiB a thread
// counts in full against a limit of the address space (ulimit -v). Joined
// when destroyed.
class lean_thread {
public:
#if defined(__SANITIZE_THREAD__) || TANDOSCAN_HAS_FEATURE(thread_sanitizer)
    static constexpr std::size_t STACK_BYTES = std::size_t{4} << 20;  // the runtime's own frames
#else
    static constexpr std::size_t STACK_BYTES = std::size_t{1} << 20;
#endif

    lean_thread() = default;
    lean_thread(lean_thread&& other) noexcept;
    lean_thread& operator=(lean_thread&& other) noexcept;
    ~lean_thread() { join(); }

    // Runs `body` on a new thread; false when the system cannot start one.
    bool start(std::function<void()> body);
    void join();

private:
    pthread_t id_{};
    bool running_ = false;
};

class work_pool {
public:
    // A pool without workers yet: tasks wait for start().
    work_pool() = default;
    // Starts `threads` workers (at least one); see start().
    explicit work_pool(int threads) { start(threads); }
    ~work_pool();  // cancels, then waits for every worker
    work_pool(const work_pool&) = delete;
    work_pool& operator=(const work_pool&) = delete;

    // Starts up to `threads` more workers (at least one). A thread the
    // system cannot start is no failure while one worker runs: the pool
    // works on those that did. Returns how many run; throws
    // thread_start_error when none does.
    int start(int threads);
    int workers() const { return static_cast<int>(workers_.size()); }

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
    void stop();

    std::mutex m_;
    std::condition_variable cv_;
    std::priority_queue<task, std::vector<task>, std::greater<task>> tasks_;
    bool cancelled_ = false;
    std::vector<lean_thread> workers_;
};

// The number of cores this process may run on.
int available_cores();

}  // namespace tandoscan
