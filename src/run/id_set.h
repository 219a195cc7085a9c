// The record IDs a run has seen, to tell a new one from one seen before:
// the IDs' bytes one after the other in one buffer, and an open-addressing
// table of where each lies. No allocation per ID; a look-up touches one
// slot of the table (its cache line asked for ahead with prefetch), and an
// ID's bytes only when the slot's bits of the hash match. A slot holds the
// hash bits that choose it, so that the table grows in one pass over it,
// in order, without going back to the IDs; a large table lies in huge
// pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tandoscan {

class id_set {
public:
    id_set();

    // The hash of `id` that insert and prefetch take.
    std::uint64_t hash(std::string_view id) const;
    // Asks for the table's line where the look-up of `hash` begins.
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(slots_.get() + home(hash)); }
    // Notes `id` (whose hash is `hash`) as seen: false when it was seen
    // before. Throws std::bad_alloc when memory runs out, or past MAX_IDS
    // IDs.
    bool insert(std::string_view id, std::uint64_t hash);
    bool insert(std::string_view id) { return insert(id, hash(id)); }
    std::size_t size() const { return starts_.size(); }

private:
    std::size_t home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
    std::string_view at(std::uint64_t index) const;
    void grow();

    // A slot: the index of its ID plus one in the low 32 bits (0: empty),
    // the hash's top 32 bits above them; at most MAX_IDS IDs, so that a
    // table at most half full has no more slots than those bits can choose.
    static constexpr std::uint64_t LOW = 0xffffffffULL;
    static constexpr std::size_t MAX_IDS = std::size_t{1} << 31;
    struct table_free {
        void operator()(std::uint64_t* table) const;
    };
    using table = std::unique_ptr<std::uint64_t[], table_free>;
    static table new_table(std::size_t slots);
    table slots_;
    std::size_t slot_count_ = 0;
    int shift_ = 0;  // the home slot: the hash's top bits
    std::uint64_t seed_;
    std::string bytes_;                  // every ID, one after the other
    std::vector<std::uint64_t> starts_;  // where each ID begins in bytes_
};

}  // namespace tandoscan
