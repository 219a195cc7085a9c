// Threads of the program: started on small stacks, with the signals that
// end a run left to the thread that started them; and how many cores the
// process may run on.
#pragma once

#include <pthread.h>

#include <functional>
#include <stdexcept>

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
#elif defined(__SANITIZE_ADDRESS__) || TANDOSCAN_HAS_FEATURE(address_sanitizer)
    static constexpr std::size_t STACK_BYTES = std::size_t{1} << 20;  // frames with red zones
#else
    // The deepest frame is a compressor's state (80 KiB) on a writer's
    // stack; nothing recurses deeper than a sort does.
    static constexpr std::size_t STACK_BYTES = std::size_t{256} << 10;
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

// The number of cores this process may run on.
int available_cores();

}  // namespace tandoscan
