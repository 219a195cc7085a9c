/*
 * Bounds how far a reader runs ahead by counting units and their bases under one mutex. The reader
 * waits for room, reads, then calls add; let_go must take off the same byte count, wakes the
 * reader and keeps the unit's memory for take_spare or take_group. The wait lasts until open or
 * stop is called.
 */
#include "work/read_ahead.h"

#include <algorithm>
#include <utility>

namespace tandoscan {

bool read_ahead::wait_for_room() {
    mutex_lock lock(m_);
    while (!has_room()) lock.wait(room_cv_);
    return !stopped_;
}

void read_ahead::add(std::uint64_t bytes) {
    mutex_lock lock(m_);
    ++units_;
    bytes_ += bytes;
    // Stands in for the size of the next unit, unknown before it is read: with two units of 20 MiB
    // in flight, 40 + 20 is below 64 MiB and leaves room for a third; then 60 + 20 is not.
    last_ = bytes;
}

void read_ahead::let_go(std::uint64_t bytes, sequence_buffer* spare,
                        std::unique_ptr<small_records>* spare_group) {
    {
        mutex_lock lock(m_);
        --units_;
        bytes_ -= bytes;
        // After end_of_input a buffer kept here would serve no further read, so it stays with the
        // caller.
        if (spare != nullptr && spare->capacity() > 0 && spares_.size() < max_units_ && !ended_)
            spares_.push_back(std::move(*spare));
        if (spare_group != nullptr && *spare_group && groups_.size() < max_units_ && !ended_)
            groups_.push_back(std::move(*spare_group));
    }
    room_cv_.notify_one();
}

void read_ahead::take_spare(sequence_buffer& into) {
    mutex_lock lock(m_);
    auto largest = std::max_element(spares_.begin(), spares_.end(),
                                    [](const sequence_buffer& a, const sequence_buffer& b) {
                                        return a.capacity() < b.capacity();
                                    });
    if (largest == spares_.end() || largest->capacity() <= into.capacity()) return;
    into.swap(*largest);
    // What `into` held stays a spare; an empty place goes, or the spares
    // would fill up with them and buffers given back be let go.
    if (largest->capacity() == 0) {
        // The order of the spares does not matter: trading places with the last lets the empty one
        // go without shifting others.
        largest->swap(spares_.back());
        spares_.pop_back();
    }
}

std::unique_ptr<small_records> read_ahead::take_group() {
    mutex_lock lock(m_);
    if (groups_.empty()) return std::make_unique<small_records>();
    std::unique_ptr<small_records> g = std::move(groups_.back());
    groups_.pop_back();
    return g;
}

void read_ahead::open() {
    {
        mutex_lock lock(m_);
        open_ = true;
    }
    room_cv_.notify_all();
}

void read_ahead::end_of_input() {
    std::vector<sequence_buffer> spares;
    std::vector<std::unique_ptr<small_records>> groups;
    {
        mutex_lock lock(m_);
        ended_ = true;
        spares.swap(spares_);
        groups.swap(groups_);
    }  // freed outside the lock
}

void read_ahead::stop() {
    {
        mutex_lock lock(m_);
        stopped_ = true;
    }
    room_cv_.notify_all();
}

}  // namespace tandoscan
