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
// A check of growth, when given, holds every task but the head back as the
// budget does while it says no to what such tasks may yet make (those let
// go on and not done, and one more, each a result as large as the largest
// so far): memory the process may not take. Then the head alone
// makes results, as one thread would.
#pragma once

#include <algorithm>
#include <atomic>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <new>
#include <queue>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/thread_annotations.h"
#include "base/threads.h"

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
    struct entry;

public:
    class emitter;
    using task = std::function<void(emitter&)>;

    // What a running task sees of the pool.
    class emitter {
    public:
        const task_key& key() const { return key_; }
        // Waits until this task may make a result (see the bounds above).
        void make_room() EXCLUDES(pool_.m_);
        // Hands a result of `bytes` on to the consumer; waits for room
        // first unless make_room() was called since the last result.
        void emit(Result&& result, std::uint64_t bytes) EXCLUDES(pool_.m_);
        // Memory the task holds besides its results (a table it sorts, the
        // hits it keeps for later tasks): waits for room as make_room does,
        // then counts `bytes` against the budget until let_go().
        void hold(std::uint64_t bytes) EXCLUDES(pool_.m_);
        void let_go(std::uint64_t bytes) EXCLUDES(pool_.m_);
        // A further task, of a key above this one's.
        void submit(task_key key, task work) EXCLUDES(pool_.m_);
        // Whether the pool is cancelled (a long task may stop early).
        bool cancelled() const { return pool_.cancelled_.load(std::memory_order_relaxed); }

    private:
        friend class ordered_pool;
        emitter(ordered_pool& pool, entry& of) : pool_(pool), entry_(of), key_(of.key) {}
        emitter(const emitter&) = delete;
        emitter& operator=(const emitter&) = delete;

        void wait_for_room(mutex_lock& lock) REQUIRES(pool_.m_);
        void pass_room_on() REQUIRES(pool_.m_);

        ordered_pool& pool_;
        entry& entry_;
        const task_key key_;
        // Woken alone: by the consumer when this task, the head, may make
        // a result again; when it becomes the head; when the budget has
        // room and it is the lowest key that waits for it; on cancel.
        std::condition_variable cv_;
        bool room_made_ = false;  // this task's own thread only
        bool making_ = false;     // counted in the pool's making_ (its lock)
    };

    // Whether `tasks` tasks other than the head may each make a result of
    // `largest` bytes (the largest so far; 0 before the first) now; asked
    // with the pool's lock held, each time such a task would go on.
    using growth_check = std::function<bool(std::uint64_t tasks, std::uint64_t largest)>;

    ordered_pool(std::uint64_t budget_bytes, std::size_t backlog_results,
                 std::uint64_t backlog_bytes, growth_check may_grow = {});
    ~ordered_pool();  // cancels, then waits for every worker
    ordered_pool(const ordered_pool&) = delete;
    ordered_pool& operator=(const ordered_pool&) = delete;

    // Starts up to `threads` workers (at least one); a thread the system
    // does not start is no failure while one runs. Returns how many run;
    // throws thread_start_error when none does. Under a check of growth,
    // one starts now and each other once a task is queued with no worker
    // free and the check lets one more task go on: a limit that keeps the
    // work to one task at a time keeps it to one worker's stack too.
    int start(int threads) EXCLUDES(m_);

    // The producer's: a task of a key above every key it submitted before.
    void submit(task_key key, task work) EXCLUDES(m_);
    // The producer submits no more.
    void close() EXCLUDES(m_);

    // The consumer's: the next result in key order; false once the pool is
    // closed and every result is taken, or once it is cancelled. A task
    // that ended by an exception (other than pool_cancelled) cancels the
    // pool, and next() rethrows that exception.
    bool next(Result& out) EXCLUDES(m_);

    // Drops every task not begun, wakes every waiter; tasks end at their
    // next wait. Any thread may call it.
    void cancel() EXCLUDES(m_);

    // The most bytes counted against the budget at any one time so far:
    // results not yet taken and what tasks hold.
    std::uint64_t peak_bytes() const EXCLUDES(m_);

private:
    enum class phase { queued, running, finished };

    // A key present: queued, running, or finished with results not taken.
    // Read and written with the pool's lock held (an entry lives in
    // present_; the analysis cannot name the lock from here).
    struct entry {
        task_key key;
        task work;  // until it runs
        phase state = phase::queued;
        std::deque<std::pair<Result, std::uint64_t>> results;  // made, not yet taken
        std::uint64_t result_bytes = 0;
        emitter* waiter = nullptr;      // its task, while that waits for room
        bool waits_for_budget = false;  // the waiter is in budget_waiters_
        // Taken off that list by whoever freed room: the task passes the
        // room left after it on to the next waiter.
        bool handed_room = false;
    };

    // Lowest key on top.
    struct later_key {
        bool operator()(const entry* a, const entry* b) const { return a->key > b->key; }
    };

    void work_loop() EXCLUDES(m_);
    void enqueue(const task_key& key, task&& work) REQUIRES(m_);
    entry& take_queued() REQUIRES(m_);
    void run(entry& e) REQUIRES(m_);
    void finish(entry& e) REQUIRES(m_);
    void erase(entry& e) REQUIRES(m_);
    void head_moved() REQUIRES(m_);
    void fail(std::exception_ptr error) EXCLUDES(m_);
    void cancel_locked() REQUIRES(m_);
    bool start_worker() REQUIRES(m_);
    void start_one_more() REQUIRES(m_);

    bool is_head(const entry& e) const REQUIRES(m_) {
        return !present_.empty() && &present_.begin()->second == &e;
    }
    bool backlog_has_room(const entry& e) const REQUIRES(m_) {
        return e.results.size() < backlog_results_ &&
               (e.results.empty() || e.result_bytes < backlog_bytes_);
    }
    void count(std::uint64_t bytes) REQUIRES(m_) {
        used_ += bytes;
        peak_ = std::max(peak_, used_);
    }
    void add_budget_waiter(emitter& w) REQUIRES(m_);
    void drop_budget_waiter(emitter& w) REQUIRES(m_);
    void wake_budget_waiter() REQUIRES(m_);
    void room_freed() REQUIRES(m_) {
        if (used_ < budget_) wake_budget_waiter();
    }
    bool budget_has_room() const REQUIRES(m_) {
        return used_ < budget_ && (!may_grow_ || may_grow_(making_ + 1, largest_));
    }
    void made(emitter& em) REQUIRES(m_) {
        if (em.making_) --making_;
        em.making_ = false;
    }

    const std::uint64_t budget_;
    const std::size_t backlog_results_;
    const std::uint64_t backlog_bytes_;
    const growth_check may_grow_;

    mutable mutex m_;
    // The consumer's: the head has a result, or the pool ended.
    std::condition_variable consumer_cv_;
    // The idle workers': a task is queued, or the pool is cancelled.
    std::condition_variable idle_cv_;

    std::map<task_key, entry> present_ GUARDED_BY(m_);
    std::priority_queue<entry*, std::vector<entry*>, later_key> queued_ GUARDED_BY(m_);
    // The tasks that wait for the budget, highest key first, so that the
    // lowest, woken first, is the last.
    std::vector<emitter*> budget_waiters_ GUARDED_BY(m_);
    std::uint64_t used_ GUARDED_BY(m_) = 0;
    std::uint64_t peak_ GUARDED_BY(m_) = 0;
    // For the check of growth: the tasks other than the head let go on
    // that have not made their result yet, and the largest result so far.
    std::uint64_t making_ GUARDED_BY(m_) = 0;
    std::uint64_t largest_ GUARDED_BY(m_) = 0;
    bool closed_ GUARDED_BY(m_) = false;
    bool submitted_ GUARDED_BY(m_) = false;
    task_key last_submitted_ GUARDED_BY(m_);
    std::exception_ptr error_ GUARDED_BY(m_);
    // Written under m_, so that no waiter misses it; read anywhere.
    std::atomic<bool> cancelled_{false};

    std::vector<lean_thread> workers_ GUARDED_BY(m_);
    std::size_t idle_ GUARDED_BY(m_) = 0;      // workers not running a task
    std::size_t to_start_ GUARDED_BY(m_) = 0;  // workers still to start, one at a time
};

// The pool's members, in the order of the class.

template <class Result>
void ordered_pool<Result>::emitter::make_room() {
    mutex_lock lock(pool_.m_);
    wait_for_room(lock);
    room_made_ = true;
    pass_room_on();
}

template <class Result>
void ordered_pool<Result>::emitter::emit(Result&& result, std::uint64_t bytes) {
    mutex_lock lock(pool_.m_);
    if (!room_made_) {
        wait_for_room(lock);
    } else if (pool_.cancelled_) {
        throw pool_cancelled{};
    }
    room_made_ = false;
    pool_.made(*this);
    pool_.largest_ = std::max(pool_.largest_, bytes);
    entry_.results.emplace_back(std::move(result), bytes);
    entry_.result_bytes += bytes;
    pool_.count(bytes);
    if (entry_.results.size() == 1 && pool_.is_head(entry_)) pool_.consumer_cv_.notify_one();
    pass_room_on();
}

template <class Result>
void ordered_pool<Result>::emitter::hold(std::uint64_t bytes) {
    mutex_lock lock(pool_.m_);
    wait_for_room(lock);
    pool_.count(bytes);
    pass_room_on();
}

template <class Result>
void ordered_pool<Result>::emitter::let_go(std::uint64_t bytes) {
    mutex_lock lock(pool_.m_);
    pool_.used_ -= std::min(bytes, pool_.used_);
    pool_.room_freed();
}

template <class Result>
void ordered_pool<Result>::emitter::submit(task_key key, task work) {
    if (!(key > key_)) throw std::logic_error("a task submitted a key not above its own");
    {
        mutex_lock lock(pool_.m_);
        pool_.enqueue(key, std::move(work));
    }
    // Outside the lock, which the worker woken needs first.
    pool_.idle_cv_.notify_one();
}

// As the head, the task waits while its backlog is full; otherwise while
// the budget is. No such wait lasts for good: the head is never left
// queued while every worker waits, since the worker whose task ran before
// it takes the lowest key queued as that task ends, and the head, once
// running, frees the budget as the consumer takes its results.
template <class Result>
void ordered_pool<Result>::emitter::wait_for_room(mutex_lock& lock) {
    for (;;) {
        if (pool_.cancelled_) throw pool_cancelled{};
        if (pool_.is_head(entry_)) {
            if (pool_.backlog_has_room(entry_)) return;
        } else {
            if (pool_.budget_has_room()) {
                if (pool_.may_grow_ && !making_) {
                    making_ = true;
                    ++pool_.making_;
                }
                return;
            }
            pool_.add_budget_waiter(*this);
        }
        entry_.waiter = this;
        lock.wait(cv_);
        entry_.waiter = nullptr;
        if (entry_.waits_for_budget) pool_.drop_budget_waiter(*this);
    }
}

// Whoever freed room woke only the lowest waiter; the room it leaves goes
// on to the next, one at a time.
template <class Result>
void ordered_pool<Result>::emitter::pass_room_on() {
    if (!entry_.handed_room) return;
    entry_.handed_room = false;
    pool_.room_freed();
}

template <class Result>
ordered_pool<Result>::ordered_pool(std::uint64_t budget_bytes, std::size_t backlog_results,
                                   std::uint64_t backlog_bytes, growth_check may_grow)
    : budget_(budget_bytes),
      backlog_results_(
          std::max<std::size_t>(1, backlog_results)),  // a head let keep none would make none
      backlog_bytes_(backlog_bytes),
      may_grow_(std::move(may_grow)) {}

template <class Result>
ordered_pool<Result>::~ordered_pool() {
    std::vector<lean_thread> workers;
    {
        mutex_lock lock(m_);
        cancel_locked();  // no worker starts from now on
        workers = std::move(workers_);
    }
    workers.clear();  // each joins, with the lock let go
}

template <class Result>
int ordered_pool<Result>::start(int threads) {
    const auto want = static_cast<std::size_t>(std::max(1, threads));
    mutex_lock lock(m_);
    try {
        budget_waiters_.reserve(workers_.size() + want);
        workers_.reserve(workers_.size() + want);
        const std::size_t until = workers_.size() + (may_grow_ ? 1 : want);
        while (workers_.size() < until && start_worker()) continue;
        if (may_grow_ && !workers_.empty()) to_start_ += want - 1;
    } catch (...) {
        cancel_locked();
        std::vector<lean_thread> workers = std::move(workers_);
        lock.unlock();
        workers.clear();
        throw;
    }
    if (workers_.empty()) throw thread_start_error();
    return static_cast<int>(workers_.size());
}

template <class Result>
void ordered_pool<Result>::submit(task_key key, task work) {
    mutex_lock lock(m_);
    if (closed_) throw std::logic_error("a task submitted to a closed pool");
    if (submitted_ && !(key > last_submitted_))
        throw std::logic_error("a task submitted out of key order");
    submitted_ = true;
    last_submitted_ = key;
    enqueue(key, std::move(work));
    lock.unlock();
    // Outside the lock, which the worker woken needs first.
    idle_cv_.notify_one();
}

template <class Result>
void ordered_pool<Result>::close() {
    mutex_lock lock(m_);
    closed_ = true;
    if (present_.empty()) consumer_cv_.notify_one();
}

template <class Result>
bool ordered_pool<Result>::next(Result& out) {
    mutex_lock lock(m_);
    for (;;) {
        if (error_) std::rethrow_exception(error_);
        if (cancelled_) return false;
        if (present_.empty()) {
            if (closed_) return false;
        } else if (entry& head = present_.begin()->second; !head.results.empty()) {
            auto& [result, bytes] = head.results.front();
            out = std::move(result);
            head.result_bytes -= bytes;
            used_ -= bytes;
            head.results.pop_front();
            if (head.results.empty() && head.state == phase::finished) {
                erase(head);
            } else if (head.waiter != nullptr && backlog_has_room(head)) {
                head.waiter->cv_.notify_one();
            }
            room_freed();
            return true;
        }
        lock.wait(consumer_cv_);
    }
}

template <class Result>
void ordered_pool<Result>::cancel() {
    mutex_lock lock(m_);
    cancel_locked();
}

template <class Result>
std::uint64_t ordered_pool<Result>::peak_bytes() const {
    mutex_lock lock(m_);
    return peak_;
}

template <class Result>
void ordered_pool<Result>::work_loop() {
    mutex_lock lock(m_);
    for (;;) {
        while (!cancelled_ && queued_.empty()) lock.wait(idle_cv_);
        if (cancelled_) return;
        --idle_;
        run(take_queued());
        ++idle_;
    }
}

template <class Result>
void ordered_pool<Result>::enqueue(const task_key& key, task&& work) {
    if (cancelled_) return;
    auto [at, fresh] = present_.try_emplace(key);
    if (!fresh) throw std::logic_error("a task submitted a key already present");
    entry& e = at->second;
    e.key = key;
    e.work = std::move(work);
    queued_.push(&e);  // a worker is woken by the caller, once the lock is let go
    if (to_start_ > 0 && queued_.size() > idle_ && may_grow_(making_ + 1, largest_))
        start_one_more();
}

template <class Result>
typename ordered_pool<Result>::entry& ordered_pool<Result>::take_queued() {
    entry& e = *queued_.top();
    queued_.pop();
    return e;
}

// Runs the task with the lock let go; its end is counted with the lock
// held again.
template <class Result>
void ordered_pool<Result>::run(entry& e) {
    e.state = phase::running;
    task work = std::move(e.work);
    emitter em(*this, e);
    m_.unlock();
    try {
        // Under a check of growth, a task other than the head does not
        // even begin (and take memory) while the check says no.
        if (may_grow_) em.make_room();
        work(em);
    } catch (const pool_cancelled&) {
    } catch (...) {
        fail(std::current_exception());
    }
    work = nullptr;  // what it holds freed outside the lock
    m_.lock();
    made(em);
    finish(e);
}

template <class Result>
void ordered_pool<Result>::finish(entry& e) {
    e.state = phase::finished;
    e.waiter = nullptr;
    if (e.results.empty()) erase(e);
    // What the task held is freed: the check of growth may say yes now.
    if (may_grow_) room_freed();
}

template <class Result>
void ordered_pool<Result>::erase(entry& e) {
    const bool was_head = is_head(e);
    present_.erase(e.key);
    if (was_head) head_moved();
}

// The next key present is the head: the consumer is woken if it has a
// result (or nothing is left), and its task if it waits (now for its
// backlog only, not for the budget).
template <class Result>
void ordered_pool<Result>::head_moved() {
    if (present_.empty()) {
        if (closed_) consumer_cv_.notify_one();
        return;
    }
    entry& head = present_.begin()->second;
    if (!head.results.empty()) consumer_cv_.notify_one();
    if (head.waiter != nullptr) {
        if (head.waits_for_budget) drop_budget_waiter(*head.waiter);
        head.waiter->cv_.notify_one();
    }
}

template <class Result>
void ordered_pool<Result>::fail(std::exception_ptr error) {
    mutex_lock lock(m_);
    if (!error_) error_ = std::move(error);
    cancel_locked();
}

// The waiters' condition variables live on their stacks: each is notified
// with the lock held, before its waiter can return and end it.
template <class Result>
void ordered_pool<Result>::cancel_locked() {
    if (cancelled_) return;
    cancelled_ = true;
    for (; !queued_.empty(); queued_.pop()) present_.erase(queued_.top()->key);
    for (auto& [key, e] : present_)
        if (e.waiter != nullptr) e.waiter->cv_.notify_one();
    idle_cv_.notify_all();
    consumer_cv_.notify_all();
}

// A worker, with the lock held (it waits for the lock first); its place
// in workers_ is reserved.
template <class Result>
bool ordered_pool<Result>::start_worker() {
    lean_thread worker;
    if (!worker.start([this] { work_loop(); })) return false;
    workers_.push_back(std::move(worker));
    ++idle_;
    return true;
}

// One worker more, for the tasks queued; none again once one fails to
// start.
template <class Result>
void ordered_pool<Result>::start_one_more() {
    bool started = false;
    try {
        started = start_worker();
    } catch (const std::bad_alloc&) {
        started = false;
    }
    to_start_ = started ? to_start_ - 1 : 0;
}

template <class Result>
void ordered_pool<Result>::add_budget_waiter(emitter& w) {
    const auto at =
        std::lower_bound(budget_waiters_.begin(), budget_waiters_.end(), &w,
                         [](const emitter* a, const emitter* b) { return a->key_ > b->key_; });
    budget_waiters_.insert(at, &w);
    w.entry_.waits_for_budget = true;
    w.entry_.handed_room = false;
}

template <class Result>
void ordered_pool<Result>::drop_budget_waiter(emitter& w) {
    budget_waiters_.erase(std::find(budget_waiters_.begin(), budget_waiters_.end(), &w));
    w.entry_.waits_for_budget = false;
}

template <class Result>
void ordered_pool<Result>::wake_budget_waiter() {
    if (budget_waiters_.empty()) return;
    emitter& w = *budget_waiters_.back();
    budget_waiters_.pop_back();
    w.entry_.waits_for_budget = false;
    w.entry_.handed_room = true;
    w.cv_.notify_one();
}

}  // namespace tandoscan
