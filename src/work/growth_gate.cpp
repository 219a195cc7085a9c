/*
 * Weighs a need, summed from the reserve, the reader's share and the tasks, against the room last
 * read, a reading that callers share under the lock.
 */
#include "work/growth_gate.h"

#include <algorithm>
#include <optional>

namespace tandoscan {

std::shared_ptr<growth_gate> growth_gate::under_limits(
    std::uint64_t reserve, std::uint64_t task_bytes,
    const std::atomic<std::uint64_t>& reader_need) {
    const address_space_limits limits = current_address_space_limits();
    if (!limits.any()) {
        keep_freed_blocks();
        return nullptr;
    }
    return std::make_shared<growth_gate>(limits, reserve, task_bytes, reader_need);
}

bool growth_gate::allows(std::uint64_t tasks, std::uint64_t bytes) {
    const std::uint64_t need = reserve_ + reader_need_.load(std::memory_order_relaxed) +
                               tasks * std::max(bytes, task_bytes_);
    const auto now = std::chrono::steady_clock::now();
    mutex_lock lock(m_);
    // What is granted is not taken off room_, so a reading serves again only while far above the
    // need: for a need of 100, a fresh 400 does, 399 does not.
    if (!read_ || now - read_at_ > FRESH || room_ / FAR_ABOVE < need) {
        const std::optional<std::uint64_t> room = address_space_room(limits_);
        if (!room) return true;  // the mappings cannot be read: as without limits
        room_ = *room;
        read_at_ = now;
        read_ = true;
        // This can switch although the request still passes, as with room 300 for 100.
        if (!tight_ && room_ / FAR_ABOVE < need) {
            tight_ = true;
            map_large_blocks_apart();
        }
    }
    return room_ >= need;
}

}  // namespace tandoscan
