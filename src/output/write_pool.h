// Writes blocks of output at known offsets of regular files, on a few
// threads of its own, so that the copy into the page cache is shared: the
// owner of a file decides where each block goes, in order, and hands it
// on; blocks land in any order. A file that other writers may share (a
// standard stream) is written at its shared offset instead, one block at a
// time in the order handed on. At most a bounded number of bytes wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/thread_annotations.h"
#include "base/threads.h"

namespace tandoscan {

class write_pool {
public:
    // One file's share of the pool: the first failure of its blocks.
    struct target {
        int fd = -1;
        std::atomic<int> error{0};
        // The offset of the first byte the failed write did not write, the
        // least such offset when several failed.
        std::atomic<std::uint64_t> failed_at{UINT64_MAX};
        std::size_t pending = 0;  // blocks handed on, not yet written (the pool's lock)
        // Written with write(2) at the file's shared offset, in order: what
        // others write to the same open file between the blocks stays.
        bool shared_offset = false;
        bool busy = false;  // a block of a shared target is being written (the pool's lock)
    };

    write_pool() = default;
    ~write_pool();  // waits for every block, then for the threads
    write_pool(const write_pool&) = delete;
    write_pool& operator=(const write_pool&) = delete;

    // Starts up to `threads` writers; the blocks of a pool without one are
    // written by the caller of submit(). Bytes waiting beyond
    // `pending_bytes` hold the caller back.
    void start(int threads, std::uint64_t pending_bytes) EXCLUDES(m_);
    int writers() const { return static_cast<int>(threads_.size()); }

    // Writes `block` at `offset` of the target's file (a shared target's
    // blocks go to its shared offset, in the order submitted; `offset`
    // then only orders a failure).
    void submit(target& to, std::uint64_t offset, std::string&& block) EXCLUDES(m_);
    // Waits until every block handed on for the target is written.
    void wait(target& to) EXCLUDES(m_);

private:
    struct job {
        target* to;
        std::uint64_t offset;
        std::string block;
    };
    static void write_block(target& to, std::uint64_t offset, const std::string& block);
    std::deque<job>::iterator next_job() REQUIRES(m_);
    void writer_loop() EXCLUDES(m_);

    mutex m_;
    std::condition_variable work_cv_, done_cv_;
    std::deque<job> jobs_ GUARDED_BY(m_);
    std::uint64_t pending_bytes_ GUARDED_BY(m_) = 0;
    std::uint64_t limit_ GUARDED_BY(m_) = 0;
    bool stopping_ GUARDED_BY(m_) = false;
    int idle_ GUARDED_BY(m_) = 0;
    std::vector<lean_thread>
        threads_;  // added to with the lock held; the owner's thread only reads it
};

}  // namespace tandoscan
