// Small records kept together: the headers and the bases of many records,
// each kind in one buffer, one record after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/formatter.h"
#include "input/sequence.h"

namespace tandoscan {

// Records read one after the other, for a batch made as one text: read,
// scanned and written in order from a few places. Each record has fewer
// than 2^32 bases.
class small_records {
public:
    void clear();
    // Record `index` of the input (from 0), read: the records are added
    // in input order, each the one after the last.
    void add(const sequence_record& record, std::uint64_t index);
    std::size_t size() const { return entries_.size(); }
    std::int64_t bases(std::size_t k) const { return entries_[k].bases; }
    std::uint64_t index(std::size_t k) const { return first_ + k; }
    // (Valid once every record is added.)
    record_view view(std::size_t k) const;
    const char* dna(std::size_t k) const { return bases_.data() + entries_[k].bases_at; }

private:
    struct entry {
        // The name and the ID are both the first characters of the header
        // line: kept once, as the longer of the two.
        std::size_t head_at, id_size, bases_at;
        std::uint32_t name_size, bases, n_bases;
    };
    std::uint64_t first_ = 0;
    std::vector<entry> entries_;
    std::string heads_;
    sequence_buffer bases_;
};

}  // namespace tandoscan
