// Whether the work may take more memory now, under the process's limits
// of the address space (`ulimit -v`, `ulimit -d`): the pool asks it before
// a task other than the head goes on, the reader before it reads further
// ahead than one thread's run would: beyond one thread's share, many
// threads take only what is left over, so that a limit one thread's run
// fits in is, but for what each thread keeps of its own, one their run
// fits in too. Once the room is found short, large blocks are mapped apart
// from the heap, so that what the threads free goes back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "base/address_space.h"
#include "base/thread_annotations.h"

namespace tandoscan {

class growth_gate {
public:
    // The room is read again (from /proc) only when the last reading is
    // older than this, or not FAR_ABOVE times what is asked.
    static constexpr auto FRESH = std::chrono::milliseconds(2);
    static constexpr std::uint64_t FAR_ABOVE = 4;

    // A gate under the process's limits now, or none without limits (and
    // then malloc keeps what it frees: see keep_freed_blocks).
    // Beyond what is asked, `reserve` bytes stay free, and what the reader
    // may yet take (`reader_need`, which must outlive the gate); a task
    // takes `task_bytes` at least.
    static std::shared_ptr<growth_gate> under_limits(std::uint64_t reserve,
                                                     std::uint64_t task_bytes,
                                                     const std::atomic<std::uint64_t>& reader_need);

    growth_gate(const address_space_limits& limits, std::uint64_t reserve, std::uint64_t task_bytes,
                const std::atomic<std::uint64_t>& reader_need)
        : limits_(limits), reserve_(reserve), task_bytes_(task_bytes), reader_need_(reader_need) {}

    // Whether `tasks` tasks may each take `bytes` more now (at least
    // `task_bytes` each); any thread.
    bool allows(std::uint64_t tasks, std::uint64_t bytes) EXCLUDES(m_);

private:
    const address_space_limits limits_;
    const std::uint64_t reserve_;
    const std::uint64_t task_bytes_;
    const std::atomic<std::uint64_t>& reader_need_;
    mutex m_;
    std::uint64_t room_ GUARDED_BY(m_) = 0;
    std::chrono::steady_clock::time_point read_at_ GUARDED_BY(m_);
    bool read_ GUARDED_BY(m_) = false;
    bool tight_ GUARDED_BY(m_) = false;  // room found short once: large blocks mapped apart
};

}  // namespace tandoscan
