// What is read ahead and not yet written: the reader waits for room here.
// Each unit (a record, or a group of small records) is counted by its
// bases until the last part that points into it is gone; a record's
// buffer of bases comes back then, to be read into again (a read into
// fresh memory would take new pages for every record in flight).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/thread_annotations.h"
#include "input/sequence.h"
#include "work/small_records.h"

namespace tandoscan {

class read_ahead {
public:
    // Read-ahead stops where one more unit as large as the last would pass
    // this many bases in flight (but two units may always be in flight:
    // one scanned or written, one read), or at `max_units` in flight.
    static constexpr std::uint64_t MAX_BYTES = std::uint64_t{64} << 20;
    // Whether the reader may take `bytes` more now (one unit of them).
    using growth_check = std::function<bool(std::uint64_t units, std::uint64_t bytes)>;
    // Beyond `free_units` in flight, a unit is read only while `may_grow`
    // (when given) says yes to one as large as the last.
    explicit read_ahead(std::size_t max_units, std::size_t free_units = SIZE_MAX,
                        growth_check may_grow = {})
        : max_units_(max_units), free_units_(free_units), may_grow_(std::move(may_grow)) {}

    // Waits until one more unit may be read; false once stopped.
    bool wait_for_room() EXCLUDES(m_);
    // A unit of `bytes` read.
    void add(std::uint64_t bytes) EXCLUDES(m_);
    // A unit let go, and what of it may serve again: its bases' buffer, or
    // its group of records.
    void let_go(std::uint64_t bytes, sequence_buffer* spare,
                std::unique_ptr<small_records>* spare_group) EXCLUDES(m_);
    // Swaps the largest buffer given back, when larger, into `into`.
    void take_spare(sequence_buffer& into) EXCLUDES(m_);
    // A group given back, or a new one.
    std::unique_ptr<small_records> take_group() EXCLUDES(m_);
    void stop() EXCLUDES(m_);
    // Nothing more is read: what is kept to read into again is let go.
    void end_of_input() EXCLUDES(m_);
    // Nothing is read before open(): the reader's thread stays until the
    // work's other threads have started (or failed to).
    void open() EXCLUDES(m_);

private:
    bool has_room() const REQUIRES(m_) {
        return stopped_ ||
               (open_ &&
                (units_ < 2 || (units_ < max_units_ && bytes_ + last_ < MAX_BYTES &&
                                (units_ < free_units_ || !may_grow_ || may_grow_(1, last_)))));
    }

    const std::size_t max_units_;
    const std::size_t free_units_;
    const growth_check may_grow_;
    mutex m_;
    std::condition_variable room_cv_;  // room to read one more unit, or stopped
    std::size_t units_ GUARDED_BY(m_) = 0;
    std::uint64_t bytes_ GUARDED_BY(m_) = 0, last_ GUARDED_BY(m_) = 0;
    bool stopped_ GUARDED_BY(m_) = false;
    bool open_ GUARDED_BY(m_) = false;
    bool ended_ GUARDED_BY(m_) = false;
    std::vector<sequence_buffer> spares_ GUARDED_BY(m_);
    std::vector<std::unique_ptr<small_records>> groups_ GUARDED_BY(m_);
};

}  // namespace tandoscan
