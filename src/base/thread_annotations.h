// The locking of a class told to clang's thread safety analysis
// (-Wthread-safety): which mutex guards a member, which a function needs
// held, takes or lets go. Other compilers see nothing. The mutex and the
// scoped lock below carry the annotations the standard ones lack; the lock
// can wait on a std::condition_variable.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define TANDOSCAN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TANDOSCAN_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) TANDOSCAN_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TANDOSCAN_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) TANDOSCAN_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) TANDOSCAN_THREAD_ANNOTATION(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) TANDOSCAN_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) TANDOSCAN_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define REQUIRES(...) TANDOSCAN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) TANDOSCAN_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) TANDOSCAN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) TANDOSCAN_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) TANDOSCAN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) TANDOSCAN_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) TANDOSCAN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) TANDOSCAN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) TANDOSCAN_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) TANDOSCAN_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS TANDOSCAN_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace tandoscan {

// A std::mutex the analysis knows as a capability.
class CAPABILITY("mutex") mutex {
public:
    void lock() ACQUIRE() { m_.lock(); }
    void unlock() RELEASE() { m_.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return m_.try_lock(); }

private:
    friend class mutex_lock;
    std::mutex m_;
};

// Holds a mutex from its construction to its end, and may let it go and
// take it again in between (unlock, lock), or wait on a condition variable
// with it (the analysis counts the mutex as held across the wait, as it is
// again once the wait returns).
class SCOPED_CAPABILITY mutex_lock {
public:
    explicit mutex_lock(mutex& m) ACQUIRE(m) : lock_(m.m_) {}
    ~mutex_lock() RELEASE() {}
    mutex_lock(const mutex_lock&) = delete;
    mutex_lock& operator=(const mutex_lock&) = delete;

    void lock() ACQUIRE() { lock_.lock(); }
    void unlock() RELEASE() { lock_.unlock(); }

    void wait(std::condition_variable& cv) { cv.wait(lock_); }

private:
    std::unique_lock<std::mutex> lock_;
};

}  // namespace tandoscan
