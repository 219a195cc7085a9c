/*
 * Counts the cores the process may use, and starts, joins and moves threads. `running_` tells
 * whether `id_` names a thread still to be joined, so start and move assignment join the old
 * thread before `id_` is overwritten. start passes the body to the new thread through the heap.
 */
#include "base/threads.h"

#include <sched.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <thread>
#include <utility>

namespace tandoscan {

int available_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask holds only the cores allowed to this process: pinned to 2 of 16, it gives
    // 2.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The source is left not running, so its destructor joins nothing.
lean_thread::lean_thread(lean_thread&& other) noexcept
    : id_(other.id_), running_(std::exchange(other.running_, false)) {}

lean_thread& lean_thread::operator=(lean_thread&& other) noexcept {
    if (this != &other) {
        join();
        id_ = other.id_;
        running_ = std::exchange(other.running_, false);
    }
    return *this;
}

bool lean_thread::start(std::function<void()> body) {
    join();
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr,
                              std::max(STACK_BYTES, static_cast<std::size_t>(PTHREAD_STACK_MIN)));
    // The signals that end a run are taken by the thread that started the
    // work, never by a worker (the new thread starts with this mask).
    sigset_t ending, old;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &old);
    const int rc = pthread_create(
        &id_, &attr,
        [](void* arg) -> void* {
            std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(arg));
            (*run)();
            return nullptr;
        },
        owned.get());
    // Restored even when the start failed, so the caller takes these signals as before.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    // `owned` still holds the body here and frees it.
    if (rc != 0) return false;
    owned.release();  // the thread's now
    running_ = true;
    return true;
}

void lean_thread::join() {
    if (running_) pthread_join(id_, nullptr);
    running_ = false;
}

}  // namespace tandoscan
