// An ordered, bounded pool of worker threads that knows nothing of what its
// tasks make. Tasks are keyed; each makes results one after the other, and
// the consumer takes the results of every task in key order, a task's
// results in the order it made them, whatever thread made them and when.
//
// Keys: the producer submits tasks in rising key order; a task may submit
// further tasks whose keys lie above its own (and below every key the
// producer submits after it). The consumer is at the lowest key present
// (submitted and not yet taken in full), the head.
//
// Bounds: the results made and not yet taken, and what tasks say they hold
// (hold), count against a budget of bytes. The task at the head never waits
// for the budget: it waits only while the consumer has `backlog_results` of
// its results (or `backlog_bytes`) not yet taken. Every other task waits
// before making a result while the budget is full. The head's results are
// always taken, so no wait lasts for good; tasks run lowest key first.
#pragma once

#include <compare>
#include <cstdint>
#include <exception>
#include <functional>

namespace tandoscan {

struct task_key {
    std::uint64_t major = 0, minor = 0, piece = 0;
    auto operator<=>(const task_key&) const = default;
};

// Thrown inside a task (by make_room, emit, hold) once the pool is
// cancelled: the task ends there; the pool catches it.
struct pool_cancelled {};

template <class Result>
class ordered_pool {
public:
    class emitter;
    using task = std::function<void(emitter&)>;

    // What a running task sees of the pool.
    class emitter {
    public:
        const task_key& key() const;
        // Waits until this task may make a result (see the bounds above).
        void make_room();
        // Hands a result of `bytes` on to the consumer; waits for room
        // first unless make_room() was called since the last result.
        void emit(Result&& result, std::uint64_t bytes);
        // Memory the task holds besides its results (a table it sorts, the
        // hits it keeps for later tasks): waits for room as make_room does,
        // then counts `bytes` against the budget until let_go().
        void hold(std::uint64_t bytes);
        void let_go(std::uint64_t bytes);
        // A further task, of a key above this one's.
        void submit(task_key key, task work);
        // Whether the pool is cancelled (a long task may stop early).
        bool cancelled() const;
    };

    ordered_pool(std::uint64_t budget_bytes, std::size_t backlog_results,
                 std::uint64_t backlog_bytes);
    ~ordered_pool();  // cancels, then waits for every worker
    ordered_pool(const ordered_pool&) = delete;
    ordered_pool& operator=(const ordered_pool&) = delete;

    // Starts up to `threads` workers (at least one); a thread the system
    // does not start is no failure while one runs. Returns how many run;
    // throws thread_start_error when none does.
    int start(int threads);

    // The producer's: a task of a key above every key it submitted before.
    void submit(task_key key, task work);
    // The producer submits no more.
    void close();

    // The consumer's: the next result in key order; false once the pool is
    // closed and every result is taken, or once it is cancelled. A task
    // that ended by an exception (other than pool_cancelled) cancels the
    // pool, and next() rethrows that exception.
    bool next(Result& out);

    // Drops every task not begun, wakes every waiter; tasks end at their
    // next wait. Any thread may call it.
    void cancel();
};

}  // namespace tandoscan
