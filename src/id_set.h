// The record IDs a run has seen, to tell a new one from one seen before:
// the IDs' bytes one after the other in one buffer, and an open-addressing
// table of where each lies. No allocation per ID; a look-up touches one
// slot of the table (its cache line asked for ahead with prefetch), and an
// ID's bytes only when the slot's bits of the hash match.
#pragma once

#include <cstdint>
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
    void prefetch(std::uint64_t hash) const;
    // Notes `id` (whose hash is `hash`) as seen: false when it was seen
    // before.
    bool insert(std::string_view id, std::uint64_t hash);
    bool insert(std::string_view id) { return insert(id, hash(id)); }
    std::size_t size() const { return starts_.size(); }

private:
    std::size_t home(std::uint64_t hash) const {
        return static_cast<std::size_t>(hash >> shift_);
    }
    std::string_view at(std::uint64_t index) const;
    void grow();

    // A slot: the index of its ID plus one in the low INDEX_BITS (0: empty),
    // the hash's low bits above them.
    static constexpr int INDEX_BITS = 40;
    std::vector<std::uint64_t> slots_;
    int shift_ = 0;  // the home slot: the hash's top bits
    std::uint64_t seed_;
    std::string bytes_;                  // every ID, one after the other
    std::vector<std::uint64_t> starts_;  // where each ID begins in bytes_
};

}  // namespace tandoscan
