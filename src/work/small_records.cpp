#include "work/small_records.h"

#include <stdexcept>

#include "base/cpu_features.h"

namespace tandoscan {

namespace {
// How far ahead of the last record's bases the next ones' lines are asked
// for: a few records of a hundred bases.
constexpr std::size_t AHEAD = 768;
}  // namespace

void small_records::clear() {
    entries_.clear();
    heads_.clear();
    bases_.clear();
}

void small_records::add(const sequence_record& record, std::uint64_t index) {
    const auto bases = static_cast<std::uint64_t>(record.bases.size());
    if (bases >> 32 != 0) throw std::length_error("small_records: a record too long");
    if (entries_.empty()) first_ = index;
    entry e{};
    e.head_at = heads_.size();
    e.id_size = record.id.size();
    // A name has at most NAME_CHARS characters.
    e.name_size = static_cast<std::uint32_t>(record.name.size());
    heads_ += e.name_size >= e.id_size ? record.name : record.id;
    e.bases = static_cast<std::uint32_t>(bases);
    e.n_bases = static_cast<std::uint32_t>(record.n_bases);
    e.bases_at = bases_.append_padded(record.bases.data(), bases);
    entries_.push_back(e);
    // The next records' lines, owned before they are stored: a batch's
    // memory was last read by the core that wrote the batch before.
    const std::size_t at = static_cast<std::size_t>(bases_.size());
    if (at + AHEAD + 192 <= bases_.capacity()) {
        prefetch_for_write(bases_.data() + at + AHEAD);
        prefetch_for_write(bases_.data() + at + AHEAD + 64);
        prefetch_for_write(bases_.data() + at + AHEAD + 128);
    }
    if (entries_.size() + 8 <= entries_.capacity())
        prefetch_for_write(entries_.data() + entries_.size() + 6);
    if (heads_.size() + 192 <= heads_.capacity())
        prefetch_for_write(heads_.data() + heads_.size() + 128);
}

record_view small_records::view(std::size_t k) const {
    const entry& e = entries_[k];
    const char* head = heads_.data() + e.head_at;
    return {{head, e.name_size},
            bases_.data() + e.bases_at,
            e.bases,
            {head, e.id_size},
            e.n_bases,
            index(k)};
}

}  // namespace tandoscan
