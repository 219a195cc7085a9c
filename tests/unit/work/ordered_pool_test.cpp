#include "work/ordered_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tandoscan {

void PrintTo(const task_key& k, std::ostream* os) {
    *os << '(' << k.major << ',' << k.minor << ',' << k.piece << ')';
}

namespace {

using namespace std::chrono_literals;

// What a test task makes: where it came from, and which of its results.
struct made {
    task_key key;
    std::size_t index = 0;
};
using pool_type = ordered_pool<made>;

// Ends the run with a message instead of hanging it: a wake-up the pool
// loses shows as a wait that never ends.
class watchdog {
public:
    explicit watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(m_);
              if (!cv_.wait_for(lock, limit, [&] { return done_; })) {
                  std::fputs("ordered_pool test: a wait did not end\n", stderr);
                  std::abort();
              }
          }) {}
    ~watchdog() {
        {
            std::lock_guard lock(m_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// Waits (a while at most) until `pred` holds.
template <class Pred>
bool eventually(Pred pred) {
    for (int i = 0; i < 5000 && !pred(); ++i) std::this_thread::sleep_for(1ms);
    return pred();
}

// The bytes counted against the budget as the tasks and the consumer see
// them: added as a task passes make_room (or right after emit or hold),
// taken off once the consumer has the result. Where the bound matters,
// after make_room, it runs ahead of the pool's own count, never behind it;
// it runs ahead too by the result the consumer has in hand.
struct byte_track {
    std::atomic<std::int64_t> now{0}, peak{0};
    void add(std::uint64_t bytes) {
        const std::int64_t v = now += static_cast<std::int64_t>(bytes);
        std::int64_t p = peak.load();
        while (v > p && !peak.compare_exchange_weak(p, v)) {}
    }
    void sub(std::uint64_t bytes) { now -= static_cast<std::int64_t>(bytes); }
};

// A random plan of work: the tasks the producer submits, what each makes,
// and the further tasks each submits on the way.
struct plan_task {
    std::vector<std::uint64_t> sizes;    // its results' bytes
    std::vector<bool> room_first;        // make_room() before the result, or emit() alone
    std::vector<bool> pause;             // yields after the result
    std::vector<task_key> children;      // submitted by it,
    std::vector<std::size_t> submit_at;  // each before its result of this index
    std::uint64_t hold = 0;              // held from its start to its end
};

struct plan {
    std::map<task_key, plan_task> tasks;
    std::vector<task_key> producer_keys;
    std::vector<made> expected;  // every result, in key order
    std::uint64_t largest = 0;   // the largest result or hold
};

enum class submission { before_start, up_front, streaming };

struct thrash_case {
    const char* name;
    int threads;
    std::uint64_t budget;
    std::size_t backlog_results;
    std::uint64_t backlog_bytes;
    int tasks;
    int max_results;
    std::uint64_t max_size;
    bool successors;  // tasks submit further tasks above their keys
    bool holds;       // tasks hold memory besides their results
    submission how;
};

plan make_plan(const thrash_case& c, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto below = [&](std::uint64_t n) { return n == 0 ? 0 : rng() % n; };
    plan p;
    auto add_task = [&](const task_key& key) -> plan_task& {
        plan_task& t = p.tasks[key];
        // A fair share of tasks make nothing, some make many.
        const std::size_t n =
            below(4) == 0 ? 0 : below(static_cast<std::uint64_t>(c.max_results) + 1);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t size = below(5) == 0 ? c.max_size : 1 + below(c.max_size);
            t.sizes.push_back(size);
            t.room_first.push_back(below(2) == 0);
            t.pause.push_back(below(8) == 0);
            p.largest = std::max(p.largest, size);
        }
        if (c.holds && below(3) == 0) {
            t.hold = 1 + below(c.max_size);
            p.largest = std::max(p.largest, t.hold);
        }
        return t;
    };
    for (int i = 1; i <= c.tasks; ++i) {
        const task_key key{static_cast<std::uint64_t>(i), 0, 0};
        p.producer_keys.push_back(key);
        add_task(key);
        if (!c.successors || below(2) == 0) continue;
        // Successors of (i): (i, j), and of those (i, j, k); each parent
        // submits its children in a random order at random points.
        std::vector<task_key> level{key};
        for (int depth = 0; depth < 2; ++depth) {
            std::vector<task_key> next_level;
            for (const task_key& parent : level) {
                const std::uint64_t n = below(4);
                for (std::uint64_t j = 1; j <= n; ++j) {
                    const task_key child = depth == 0 ? task_key{parent.major, j, 0}
                                                      : task_key{parent.major, parent.minor, j};
                    add_task(child);
                    next_level.push_back(child);
                    plan_task& pt = p.tasks[parent];
                    pt.children.insert(pt.children.begin() + static_cast<std::ptrdiff_t>(
                                                                 below(pt.children.size() + 1)),
                                       child);
                }
            }
            level = next_level;
        }
    }
    for (auto& [key, t] : p.tasks) {
        for (std::size_t j = 0; j < t.children.size(); ++j)
            t.submit_at.push_back(below(t.sizes.size() + 1));
        std::sort(t.submit_at.begin(), t.submit_at.end());
        for (std::size_t i = 0; i < t.sizes.size(); ++i) p.expected.push_back({key, i});
    }
    return p;
}

// Runs a task of the plan: its results, its children, its hold.
struct plan_runner {
    const plan* p;
    byte_track* track;
    void operator()(pool_type::emitter& em) const {
        const plan_task& t = p->tasks.at(em.key());
        if (t.hold != 0) {
            em.hold(t.hold);
            track->add(t.hold);
        }
        std::size_t child = 0;
        for (std::size_t i = 0;; ++i) {
            for (; child < t.children.size() && t.submit_at[child] == i; ++child)
                em.submit(t.children[child], *this);
            if (i == t.sizes.size()) break;
            if (t.room_first[i]) {
                em.make_room();
                track->add(t.sizes[i]);
                em.emit({em.key(), i}, t.sizes[i]);
            } else {
                em.emit({em.key(), i}, t.sizes[i]);
                track->add(t.sizes[i]);
            }
            if (t.pause[i]) std::this_thread::yield();
        }
        if (t.hold != 0) {
            track->sub(t.hold);
            em.let_go(t.hold);
        }
    }
};

// Takes results until next() says there are no more (or `stop_after` are
// taken), checking each against the plan; returns how many it took.
std::size_t consume(pool_type& pool, const plan& p, byte_track& track,
                    std::size_t stop_after = SIZE_MAX) {
    std::size_t taken = 0;
    made m;
    while (taken < stop_after && pool.next(m)) {
        EXPECT_LT(taken, p.expected.size());
        if (taken >= p.expected.size()) break;
        const made& want = p.expected[taken];
        EXPECT_EQ(m.key, want.key) << "result " << taken;
        EXPECT_EQ(m.index, want.index) << "result " << taken;
        if (m.key != want.key || m.index != want.index) break;
        track.sub(p.tasks.at(m.key).sizes[m.index]);
        ++taken;
    }
    return taken;
}

const thrash_case THRASH_CASES[] = {
    // name, threads, budget, backlog results, backlog bytes, tasks, results, size, successors,
    // holds, submission
    {"one thread, roomy", 1, 1 << 20, 4, 1 << 20, 60, 20, 100, true, true, submission::up_front},
    {"one thread, no budget", 1, 0, 1, 1 << 20, 60, 10, 100, true, false, submission::streaming},
    {"two threads, budget below one result", 2, 1, 1, 1 << 20, 60, 12, 64, true, true,
     submission::streaming},
    {"four threads, no budget", 4, 0, 1, 1 << 20, 60, 12, 64, true, false,
     submission::before_start},
    {"four threads, backlog of one byte", 4, 200, 100, 1, 100, 12, 64, true, true,
     submission::up_front},
    {"sixteen threads, budget below one result", 16, 10, 1, 1 << 20, 100, 12, 64, true, true,
     submission::streaming},
    {"sixteen threads, a few results of room", 16, 300, 3, 150, 150, 12, 64, true, true,
     submission::up_front},
    {"sixty-four threads, tiny budget", 64, 5, 1, 1 << 20, 120, 8, 32, true, true,
     submission::streaming},
    {"sixty-four threads, room", 64, 4000, 2, 1 << 20, 200, 8, 32, true, false,
     submission::before_start},
};

// htslib's way with its thread pool: random tasks and results of random
// sizes, submitted in random patterns, over tight budgets and backlogs and
// many threads. Every result arrives once, in key order, and the bytes
// counted never pass the budget by more than each worker's one result past
// it, the head's backlog and the head's hold.
TEST(OrderedPool, ThrashedResultsArriveOnceInKeyOrderWithinTheBudget) {
    watchdog dog(60s);
    for (const thrash_case& c : THRASH_CASES) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            const plan p = make_plan(c, seed);
            byte_track track;
            pool_type pool(c.budget, c.backlog_results, c.backlog_bytes);
            const plan_runner run{&p, &track};
            std::size_t taken = 0;
            if (c.how == submission::streaming) {
                ASSERT_EQ(pool.start(c.threads), c.threads);
                std::thread producer([&] {
                    std::minstd_rand r(static_cast<std::uint32_t>(seed));
                    for (const task_key& key : p.producer_keys) {
                        pool.submit(key, run);
                        if (r() % 4 == 0) std::this_thread::yield();
                    }
                    pool.close();
                });
                taken = consume(pool, p, track);
                producer.join();
            } else {
                if (c.how == submission::up_front) {
                    ASSERT_EQ(pool.start(c.threads), c.threads);
                }
                for (const task_key& key : p.producer_keys) pool.submit(key, run);
                pool.close();
                if (c.how == submission::before_start) {
                    ASSERT_EQ(pool.start(c.threads), c.threads);
                }
                taken = consume(pool, p, track);
            }
            EXPECT_EQ(taken, p.expected.size());
            // Each worker's one result (or hold) let past a budget not yet
            // full, the head's backlog, and the head's hold, which waits
            // for no budget either.
            const std::uint64_t bound = c.budget + (static_cast<std::uint64_t>(c.threads) - 1 +
                                                    c.backlog_results + (c.holds ? 1 : 0)) *
                                                       p.largest;
            EXPECT_LE(pool.peak_bytes(), bound);
            EXPECT_LE(static_cast<std::uint64_t>(track.peak.load()), bound + p.largest);
            EXPECT_EQ(track.now.load(), 0);
            made m;
            EXPECT_FALSE(pool.next(m));
        }
    }
}

// One worker: whatever order keys are submitted in, the lowest queued
// runs first, successors included.
TEST(OrderedPool, RunsTheLowestKeyFirst) {
    watchdog dog(60s);
    std::mutex m;
    std::vector<task_key> ran;
    auto record = [&](pool_type::emitter& em) {
        std::lock_guard lock(m);
        ran.push_back(em.key());
    };
    pool_type pool(1 << 20, 8, 1 << 20);
    pool.submit({1, 0, 0}, [&](pool_type::emitter& em) {
        record(em);
        em.submit({1, 3, 0}, record);
        em.submit({1, 1, 0}, [&](pool_type::emitter& e) {
            record(e);
            e.submit({1, 1, 2}, record);
            e.submit({1, 1, 1}, record);
        });
        em.submit({1, 2, 0}, record);
    });
    pool.submit({2, 0, 0}, record);
    pool.close();
    pool.start(1);
    made out;
    EXPECT_FALSE(pool.next(out));
    EXPECT_EQ(ran,
              (std::vector<task_key>{
                  {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {1, 2, 0}, {1, 3, 0}, {2, 0, 0}}));
}

// The head waits only for its backlog, never for the budget (none here):
// it makes results until the consumer has that many, or that many bytes,
// of its results not taken, and goes on as the consumer takes them.
TEST(OrderedPool, TheHeadWaitsForItsBacklogOnly) {
    struct row {
        std::size_t backlog_results;
        std::uint64_t backlog_bytes;
        std::size_t stalls_at;  // results of 10 bytes made before it waits
    };
    const row rows[] = {
        {1, 1 << 20, 1}, {3, 1 << 20, 3}, {100, 25, 3},  // 30 bytes reach 25
        {100, 30, 3},    {100, 5, 1},                    // one result above the bytes still goes
    };
    watchdog dog(60s);
    for (const row& r : rows) {
        SCOPED_TRACE("backlog " + std::to_string(r.backlog_results) + " results, " +
                     std::to_string(r.backlog_bytes) + " bytes");
        std::atomic<std::size_t> emitted{0};
        pool_type pool(0, r.backlog_results, r.backlog_bytes);
        pool.start(2);
        pool.submit({1, 0, 0}, [&](pool_type::emitter& em) {
            for (std::size_t i = 0; i < 10; ++i) {
                em.emit({em.key(), i}, 10);
                ++emitted;
            }
        });
        pool.close();
        ASSERT_TRUE(eventually([&] { return emitted.load() >= r.stalls_at; }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(emitted.load(), r.stalls_at);
        made m;
        ASSERT_TRUE(pool.next(m));
        EXPECT_EQ(m.index, 0u);
        EXPECT_TRUE(eventually(
            [&] { return emitted.load() >= std::min<std::size_t>(10, r.stalls_at + 1); }));
        for (std::size_t i = 1; i < 10; ++i) {
            ASSERT_TRUE(pool.next(m));
            EXPECT_EQ(m.index, i);
        }
        EXPECT_FALSE(pool.next(m));
        EXPECT_EQ(emitted.load(), 10u);
    }
}

// A task behind the head waits while the budget is full (what the pool
// counts is at or above it), whether it makes results or holds memory, and
// goes on once the head's results are taken.
TEST(OrderedPool, TasksBehindTheHeadWaitForTheBudget) {
    struct row {
        std::uint64_t budget;
        std::uint64_t hold;     // held by the second task before its results
        bool room_first;        // make_room() before each result
        std::size_t stalls_at;  // its results of 10 bytes made before it waits
    };
    const row rows[] = {
        {25, 0, false, 3},                      // 0, 10, 20 are below 25; 30 is not
        {30, 0, true, 3},                       // 30 is full
        {1, 0, false, 1},                       // a budget below one result: one goes
        {0, 0, true, 0},                        // no budget: nothing goes
        {25, 20, false, 1}, {25, 30, true, 0},  // the hold goes, fills the budget
    };
    watchdog dog(60s);
    for (const row& r : rows) {
        SCOPED_TRACE("budget " + std::to_string(r.budget) + ", hold " + std::to_string(r.hold));
        std::atomic<std::size_t> emitted{0};
        std::atomic<bool> held{false}, go{false};
        pool_type pool(r.budget, 100, 1 << 20);
        pool.start(2);
        pool.submit({1, 0, 0}, [&](pool_type::emitter& em) {
            while (!go && !em.cancelled()) std::this_thread::yield();
        });
        pool.submit({2, 0, 0}, [&](pool_type::emitter& em) {
            if (r.hold != 0) {
                em.hold(r.hold);
                held = true;
            }
            for (std::size_t i = 0; i < 5; ++i) {
                if (r.room_first) em.make_room();
                em.emit({em.key(), i}, 10);
                ++emitted;
            }
            if (r.hold != 0) em.let_go(r.hold);
        });
        pool.close();
        if (r.hold != 0) {
            ASSERT_TRUE(eventually([&] { return held.load(); }));
        }
        ASSERT_TRUE(eventually([&] { return emitted.load() >= r.stalls_at; }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(emitted.load(), r.stalls_at);
        go = true;
        made m;
        for (std::size_t i = 0; i < 5; ++i) {
            ASSERT_TRUE(pool.next(m));
            EXPECT_EQ(m.key, (task_key{2, 0, 0}));
            EXPECT_EQ(m.index, i);
        }
        EXPECT_FALSE(pool.next(m));
    }
}

// Several tasks behind the head wait for the budget; room freed goes to
// the lowest of them, and what room it leaves to the next, in turn, until
// the budget is full again. The head, still running, never moves on here:
// only freed room can wake them.
TEST(OrderedPool, RoomFreedGoesToTheLowestWaitersInTurn) {
    struct row {
        std::uint64_t budget;              // all of it held by the head, then let go
        std::vector<std::uint64_t> go_on;  // the waiters that make their result of 10 bytes
    };
    const row rows[] = {
        {10, {2}},
        {25, {2, 3, 4}},  // 0, 10, 20 are below 25
        {30, {2, 3, 4}},
        {41, {2, 3, 4, 5}},
    };
    watchdog dog(60s);
    for (const row& r : rows) {
        SCOPED_TRACE("budget " + std::to_string(r.budget));
        std::atomic<bool> held{false}, let_go{false}, go{false};
        std::atomic<int> waiting{0};
        std::mutex m;
        std::vector<std::uint64_t> made_one;
        pool_type pool(r.budget, 1, 1 << 20);
        ASSERT_EQ(pool.start(5), 5);
        pool.submit({1, 0, 0}, [&](pool_type::emitter& em) {
            em.hold(r.budget);
            held = true;
            while (!let_go && !em.cancelled()) std::this_thread::yield();
            em.let_go(r.budget);
            while (!go && !em.cancelled()) std::this_thread::yield();
        });
        ASSERT_TRUE(eventually([&] { return held.load(); }));
        for (std::uint64_t k = 2; k <= 5; ++k)
            pool.submit({k, 0, 0}, [&](pool_type::emitter& em) {
                ++waiting;
                em.emit({em.key(), 0}, 10);
                std::lock_guard lock(m);
                made_one.push_back(em.key().major);
            });
        pool.close();
        ASSERT_TRUE(eventually([&] { return waiting.load() == 4; }));
        std::this_thread::sleep_for(20ms);  // all four wait for the budget
        {
            std::lock_guard lock(m);
            EXPECT_TRUE(made_one.empty());
        }
        let_go = true;
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(m);
            return made_one.size() >= r.go_on.size();
        }));
        std::this_thread::sleep_for(20ms);
        {
            std::lock_guard lock(m);
            std::sort(made_one.begin(), made_one.end());
            EXPECT_EQ(made_one, r.go_on);
        }
        go = true;
        made out;
        for (std::uint64_t k = 2; k <= 5; ++k) {
            ASSERT_TRUE(pool.next(out));
            EXPECT_EQ(out.key, (task_key{k, 0, 0}));
        }
        EXPECT_FALSE(pool.next(out));
    }
}

// Cancelling drops the tasks not begun at once, and what they hold with
// them; the one running ends at its next wait.
TEST(OrderedPool, CancelDropsTasksNotBegun) {
    watchdog dog(60s);
    auto token = std::make_shared<int>(0);
    std::atomic<bool> started{false};
    std::atomic<int> ran{0};
    {
        pool_type pool(0, 1, 1 << 20);
        pool.start(1);
        pool.submit({1, 0, 0}, [&](pool_type::emitter& em) {
            started = true;
            while (!em.cancelled()) std::this_thread::yield();
            em.emit({em.key(), 0}, 1);
            ++ran;  // not reached: the emit throws
        });
        for (std::uint64_t k = 2; k <= 4; ++k)
            pool.submit({k, 0, 0}, [&ran, token](pool_type::emitter&) { ++ran; });
        ASSERT_TRUE(eventually([&] { return started.load(); }));
        EXPECT_EQ(token.use_count(), 4);
        pool.cancel();
        EXPECT_EQ(token.use_count(), 1);
        made m;
        EXPECT_FALSE(pool.next(m));
    }
    EXPECT_EQ(ran.load(), 0);
}

// The consumer cancels part way: next() says no more, every task waiting
// ends (one that only watches cancelled() too), and what is submitted
// afterwards never runs. What came before is the plan's first results.
TEST(OrderedPool, CancelFromTheConsumerEndsTheRun) {
    watchdog dog(60s);
    const thrash_case c{"", 8, 20, 1, 1 << 20, 80, 10, 16, true, true, submission::up_front};
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const plan p = make_plan(c, seed);
        byte_track track;
        std::atomic<int> late_ran{0};
        {
            pool_type pool(c.budget, c.backlog_results, c.backlog_bytes);
            pool.start(c.threads);
            for (const task_key& key : p.producer_keys) pool.submit(key, plan_runner{&p, &track});
            pool.submit({1000, 0, 0}, [](pool_type::emitter& em) {
                while (!em.cancelled()) std::this_thread::yield();
            });
            const std::size_t stop = static_cast<std::size_t>(seed * 7) % p.expected.size();
            EXPECT_EQ(consume(pool, p, track, stop), stop);
            pool.cancel();
            made m;
            EXPECT_FALSE(pool.next(m));
            EXPECT_FALSE(pool.next(m));
            pool.submit({2000, 0, 0}, [&](pool_type::emitter&) { ++late_ran; });
            pool.close();
        }
        EXPECT_EQ(late_ran.load(), 0);
    }
}

// A task cancels the pool: its own next emit throws pool_cancelled, the
// consumer's next() soon says no more, and what it took is in order.
TEST(OrderedPool, CancelFromATaskEndsTheRun) {
    watchdog dog(60s);
    std::atomic<bool> saw_cancelled{false};
    {
        pool_type pool(1 << 20, 4, 1 << 20);
        pool.start(4);
        for (std::uint64_t k = 1; k <= 20; ++k)
            pool.submit({k, 0, 0}, [&](pool_type::emitter& em) {
                for (std::size_t i = 0; i < 5; ++i) {
                    if (em.key().major == 6 && i == 2) {
                        pool.cancel();
                        EXPECT_TRUE(em.cancelled());
                        try {
                            em.emit({em.key(), i}, 1);
                        } catch (const pool_cancelled&) {
                            saw_cancelled = true;
                            throw;
                        }
                    }
                    em.emit({em.key(), i}, 1);
                }
            });
        pool.close();
        made m;
        std::size_t taken = 0;
        while (pool.next(m)) {
            EXPECT_EQ(m.key.major, 1 + taken / 5);
            EXPECT_EQ(m.index, taken % 5);
            ++taken;
        }
        EXPECT_LE(taken, 5u * 5 + 2);
        EXPECT_FALSE(pool.next(m));
    }
    EXPECT_TRUE(saw_cancelled.load());
}

// A task that throws cancels the pool; next() rethrows what it threw (the
// first thrown, when another task throws after it), once the results
// before are taken or straight away.
TEST(OrderedPool, AnExceptionInATaskIsRethrownByNext) {
    struct row {
        std::uint64_t thrower;         // the key that throws, after its first two results
        std::uint64_t second_thrower;  // 0, or a key that throws once it sees the pool cancelled
    };
    const row rows[] = {{1, 0}, {5, 0}, {5, 9}, {9, 2}};
    watchdog dog(60s);
    for (const row& r : rows) {
        SCOPED_TRACE("thrower " + std::to_string(r.thrower));
        pool_type pool(1 << 20, 2, 1 << 20);
        pool.start(4);
        for (std::uint64_t k = 1; k <= 12; ++k)
            pool.submit({k, 0, 0}, [&r, k](pool_type::emitter& em) {
                if (k == r.second_thrower) {
                    while (!em.cancelled()) std::this_thread::yield();
                    throw std::runtime_error("second");
                }
                for (std::size_t i = 0; i < 4; ++i) {
                    if (k == r.thrower && i == 2) throw std::runtime_error("first");
                    em.emit({em.key(), i}, 5);
                }
            });
        pool.close();
        made m;
        std::size_t taken = 0;
        try {
            while (pool.next(m)) {
                EXPECT_EQ(m.key.major, 1 + taken / 4);
                EXPECT_EQ(m.index, taken % 4);
                ++taken;
            }
            ADD_FAILURE() << "next() ended without the exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "first");
        }
        EXPECT_LE(taken, (r.thrower - 1) * 4 + 2);
        EXPECT_THROW(pool.next(m), std::runtime_error);
    }
}

// Keys out of order are refused where they are submitted; one a task
// submits fails that task, and so the run.
TEST(OrderedPool, KeysOutOfOrderAreRefused) {
    watchdog dog(60s);
    {
        pool_type pool(100, 1, 100);
        pool.submit({2, 0, 0}, [](pool_type::emitter&) {});
        EXPECT_THROW(pool.submit({2, 0, 0}, [](pool_type::emitter&) {}), std::logic_error);
        EXPECT_THROW(pool.submit({1, 5, 0}, [](pool_type::emitter&) {}), std::logic_error);
        pool.close();
        EXPECT_THROW(pool.submit({3, 0, 0}, [](pool_type::emitter&) {}), std::logic_error);
    }
    const task_key bad[] = {{3, 0, 0}, {2, 9, 9}};
    for (const task_key& key : bad) {
        pool_type pool(100, 1, 100);
        pool.start(2);
        pool.submit({3, 0, 0},
                    [key](pool_type::emitter& em) { em.submit(key, [](pool_type::emitter&) {}); });
        pool.close();
        made m;
        EXPECT_THROW(pool.next(m), std::logic_error);
    }
}

// A pool closed with nothing submitted ends at once, started or not; a
// start of several workers says how many run.
// A check of growth that says no holds every task but the head, before
// it begins and before each result; the head makes all of its results
// meanwhile. Room freed asks again: once it says yes the rest go on, and
// each asking names the bytes of the results such tasks may yet make,
// each as large as the largest so far.
TEST(OrderedPool, AGrowthCheckThatSaysNoLeavesTheHeadAlone) {
    watchdog dog(60s);
    std::atomic<bool> allow{false};
    std::atomic<std::uint64_t> asked_most{0};
    std::atomic<int> began{0};
    pool_type pool(1 << 20, 100, 1 << 20, [&](std::uint64_t tasks, std::uint64_t largest) {
        if (tasks * largest > asked_most) asked_most = tasks * largest;
        return allow.load();
    });
    ASSERT_EQ(pool.start(4), 1);  // the others as the check lets tasks go on
    for (std::uint64_t k = 1; k <= 4; ++k)
        pool.submit({k, 0, 0}, [&](pool_type::emitter& em) {
            ++began;
            for (std::size_t i = 0; i < 3; ++i) em.emit({em.key(), i}, 100);
        });
    pool.close();
    made m;
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(pool.next(m));
        EXPECT_EQ(m.key, (task_key{1, 0, 0}));
    }
    // The head is done and taken; the next is the head now and goes on
    // alone, while its results wait.
    ASSERT_TRUE(eventually([&] { return began.load() == 2; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(began.load(), 2) << "a task behind the head began while the check said no";
    EXPECT_GE(asked_most.load(), 100u);
    allow = true;
    for (std::uint64_t k = 2; k <= 4; ++k)
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(pool.next(m));
            EXPECT_EQ(m.key, (task_key{k, 0, 0}));
            EXPECT_EQ(m.index, i);
        }
    EXPECT_FALSE(pool.next(m));
}

// Thrashed with a check of growth that says yes and no at random: every
// result arrives once, in key order, and no wait lasts for good.
TEST(OrderedPool, ThrashedUnderAGrowthCheckEveryResultArrives) {
    watchdog dog(60s);
    for (const thrash_case& c : THRASH_CASES) {
        for (std::uint64_t seed = 1; seed <= 2; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            const plan p = make_plan(c, seed);
            byte_track track;
            std::minstd_rand coin(static_cast<std::uint32_t>(seed));
            // Asked with the pool's lock held: the coin needs no lock of its own.
            pool_type pool(c.budget, c.backlog_results, c.backlog_bytes,
                           [&coin](std::uint64_t, std::uint64_t) { return coin() % 3 == 0; });
            const plan_runner run{&p, &track};
            ASSERT_EQ(pool.start(c.threads), 1);
            std::thread producer([&] {
                for (const task_key& key : p.producer_keys) pool.submit(key, run);
                pool.close();
            });
            EXPECT_EQ(consume(pool, p, track), p.expected.size());
            producer.join();
        }
    }
}

// Under a check of growth, workers start as it lets tasks go on: while it
// says no, one worker runs every task in turn; once it says yes, tasks
// queued with no worker free get workers of their own, up to the number
// asked for.
TEST(OrderedPool, UnderAGrowthCheckWorkersStartAsItLetsTasksGoOn) {
    watchdog dog(60s);
    std::atomic<bool> allow{false};
    pool_type pool(1 << 20, 100, 1 << 20,
                   [&](std::uint64_t, std::uint64_t) { return allow.load(); });
    ASSERT_EQ(pool.start(4), 1);
    std::mutex m;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0}, most{0};
    const auto task = [&](pool_type::emitter& em) {
        {
            std::lock_guard<std::mutex> lock(m);
            threads.insert(std::this_thread::get_id());
        }
        const int now = ++running;
        int seen = most.load();
        while (seen < now && !most.compare_exchange_weak(seen, now)) continue;
        // Long enough for the tasks beside it to begin, if they can.
        if (allow) eventually([&] { return most.load() >= 4; });
        --running;
        em.emit({em.key(), 0}, 10);
    };
    made m0;
    for (std::uint64_t k = 1; k <= 4; ++k) pool.submit({k, 0, 0}, task);
    for (std::uint64_t k = 1; k <= 4; ++k) {
        ASSERT_TRUE(pool.next(m0));
        EXPECT_EQ(m0.key, (task_key{k, 0, 0}));
    }
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(threads.size(), 1u) << "a worker started while the check said no";
    }
    EXPECT_EQ(most.load(), 1);
    allow = true;
    for (std::uint64_t k = 5; k <= 12; ++k) pool.submit({k, 0, 0}, task);
    pool.close();
    for (std::uint64_t k = 5; k <= 12; ++k) {
        ASSERT_TRUE(pool.next(m0));
        EXPECT_EQ(m0.key, (task_key{k, 0, 0}));
    }
    EXPECT_FALSE(pool.next(m0));
    EXPECT_EQ(most.load(), 4);
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(threads.size(), 4u);
}

TEST(OrderedPool, ClosedWithNothingSubmittedEnds) {
    watchdog dog(60s);
    for (int threads : {0, 1, 3}) {
        SCOPED_TRACE(threads);
        pool_type pool(100, 1, 100);
        if (threads > 0) {
            EXPECT_EQ(pool.start(threads), threads);
            EXPECT_EQ(pool.start(2), threads + 2);
        }
        pool.close();
        made m;
        EXPECT_FALSE(pool.next(m));
        EXPECT_FALSE(pool.next(m));
        EXPECT_EQ(pool.peak_bytes(), 0u);
    }
}

}  // namespace
}  // namespace tandoscan
