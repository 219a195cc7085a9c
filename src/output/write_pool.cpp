#include "output/write_pool.h"

#include <cerrno>
#include <unistd.h>

#include <algorithm>

namespace tandoscan {

write_pool::~write_pool() {
    {
        mutex_lock lock(m_);
        while (!(jobs_.empty() && idle_ == writers())) lock.wait(done_cv_);
        stopping_ = true;
    }
    work_cv_.notify_all();
    threads_.clear();  // joins
}

void write_pool::start(int threads, std::uint64_t pending_bytes) {
    {
        mutex_lock lock(m_);
        limit_ = pending_bytes;
    }
    for (int i = 0; i < threads; ++i) {
        lean_thread t;
        if (!t.start([this] { writer_loop(); })) break;  // fewer writers, or none: still correct
        mutex_lock lock(m_);
        ++idle_;
        threads_.push_back(std::move(t));
    }
}

void write_pool::submit(target& to, std::uint64_t offset, std::string&& block) {
    if (threads_.empty()) {
        write_block(to, offset, block);
        return;
    }
    const std::uint64_t bytes = block.size();
    {
        mutex_lock lock(m_);
        while (!(pending_bytes_ == 0 || pending_bytes_ + bytes <= limit_)) lock.wait(done_cv_);
        jobs_.push_back({&to, offset, std::move(block)});
        pending_bytes_ += bytes;
        ++to.pending;
    }
    work_cv_.notify_one();
}

void write_pool::wait(target& to) {
    mutex_lock lock(m_);
    while (to.pending != 0) lock.wait(done_cv_);
}

void write_pool::writer_loop() {
    mutex_lock lock(m_);
    for (;;) {
        auto next = next_job();
        while (!stopping_ && next == jobs_.end()) {
            lock.wait(work_cv_);
            next = next_job();
        }
        if (next == jobs_.end()) {
            if (jobs_.empty()) return;  // stopping
            continue;
        }
        job j = std::move(*next);
        jobs_.erase(next);
        j.to->busy = j.to->shared_offset;
        --idle_;
        lock.unlock();
        write_block(*j.to, j.offset, j.block);
        const std::uint64_t bytes = j.block.size();
        j.block = std::string();  // freed outside the lock
        lock.lock();
        pending_bytes_ -= bytes;
        --j.to->pending;
        j.to->busy = false;
        ++idle_;
        if (j.to->shared_offset && j.to->pending > 0) work_cv_.notify_one();
        // A caller held back is woken once half the room is free, so that
        // it hands on several blocks a wake-up, not one.
        if (pending_bytes_ <= limit_ / 2 || j.to->pending == 0) done_cv_.notify_all();
    }
}

// The first job that may be written now: a shared target's next block
// waits while its block before is being written (blocks of one target are
// queued in order, so the first one found is its next).
std::deque<write_pool::job>::iterator write_pool::next_job() {
    return std::find_if(jobs_.begin(), jobs_.end(), [](const job& j) { return !j.to->busy; });
}

// A block at or past a failure is not written: the file is cut there. One
// before it still is, so that what stays holds no hole.
void write_pool::write_block(target& to, std::uint64_t offset, const std::string& block) {
    const char* data = block.data();
    std::size_t left = block.size();
    while (left > 0) {
        if (offset >= to.failed_at.load(std::memory_order_relaxed)) return;
        ssize_t n = to.shared_offset ? ::write(to.fd, data, left)
                                     : ::pwrite(to.fd, data, left, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int expected = 0;
            to.error.compare_exchange_strong(expected, n < 0 ? errno : EIO);
            std::uint64_t at = to.failed_at.load();
            while (offset < at && !to.failed_at.compare_exchange_weak(at, offset)) {}
            return;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
}

}  // namespace tandoscan
