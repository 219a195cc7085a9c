// The index of the flank FASTA: one line per entry, its key, the label and
// the byte offset of the entry's first base in the flank file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/formatter.h"
#include "format/sink.h"

namespace tandoscan {

// Appends the index lines of the entries `marks` notes in `flank`, a part
// of the flank file that begins at byte `flank_offset`.
void append_index_lines(std::string& index, std::string_view flank,
                        std::span<const entry_mark> marks, std::string_view label,
                        std::uint64_t flank_offset);

// The index has no lines of its own to make as the passes are made: they
// are made as the flank file is written, when its offset is known, by the
// index's sink; `flank_output` is the flank's place in the run's list.
class index_formatter final : public formatter {
public:
    std::int64_t append_batch(const repeat_table&, const record_view&, std::string&,
                              std::vector<entry_mark>&) const override {
        return 0;
    }
};

class index_sink final : public text_sink {
public:
    index_sink(record_label label, std::size_t flank_output)
        : label_(std::move(label)), flank_output_(flank_output) {}
    bool derived() const override { return true; }
    std::size_t source() const override { return flank_output_; }
    void derive(std::string& out, const record_view& record, std::string_view flank,
                std::span<const entry_mark> marks, std::uint64_t flank_offset) const override {
        append_index_lines(out, flank, marks, label_.of(record), flank_offset);
    }

private:
    record_label label_;
    std::size_t flank_output_;
};

}  // namespace tandoscan
