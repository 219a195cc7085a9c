#include "small_records.h"

namespace tandoscan {

void small_records::clear() {
    entries_.clear();
    names_.clear();
    ids_.clear();
    logs_.clear();
    bases_.clear();
}

void small_records::add(const sequence_record& record, std::string_view log,
                        std::uint64_t index) {
    entry e{};
    e.name_at = names_.size();
    e.name_size = record.name.size();
    names_ += record.name;
    e.id_at = ids_.size();
    e.id_size = record.id.size();
    ids_ += record.id;
    e.log_at = logs_.size();
    e.log_size = log.size();
    logs_ += log;
    e.bases = record.bases.size();
    e.bases_at = bases_.append_padded(record.bases.data(), static_cast<std::size_t>(e.bases));
    e.index = index;
    entries_.push_back(e);
}

record_view small_records::view(std::size_t k) const {
    const entry& e = entries_[k];
    return {std::string_view(names_).substr(e.name_at, e.name_size), bases_.data() + e.bases_at,
            e.bases, std::string_view(ids_).substr(e.id_at, e.id_size)};
}

std::string_view small_records::log(std::size_t k) const {
    const entry& e = entries_[k];
    return std::string_view(logs_).substr(e.log_at, e.log_size);
}

}  // namespace tandoscan
