/*
 * Packs records into two shared buffers; entries keep offsets rather than pointers, so they stay
 * right when a buffer moves as it grows.
 */
#include "small_records.h"

namespace tandoscan {

void small_records::clear() {
    entries_.clear();
    heads_.clear();
    bases_.clear();
}

void small_records::add(const sequence_record& record, std::uint64_t index) {
    entry e{};
    e.head_at = heads_.size();
    e.name_size = record.name.size();
    e.id_size = record.id.size();
    // Only the longer is stored: view() cuts both from its start, so the shorter must be a prefix
    // of it.
    heads_ += e.name_size >= e.id_size ? record.name : record.id;
    e.bases = record.bases.size();
    e.bases_at = bases_.append_padded(record.bases.data(), static_cast<std::size_t>(e.bases));
    e.index = index;
    entries_.push_back(e);
}

record_view small_records::view(std::size_t k) const {
    const entry& e = entries_[k];
    const char* head = heads_.data() + e.head_at;
    return {{head, e.name_size}, bases_.data() + e.bases_at, e.bases, {head, e.id_size}};
}

}  // namespace tandoscan
