// Test helpers around the input layer: a record's bases from a string, and
// a record read with its progress line, as the run logs it.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "input/fasta_reader.h"
#include "input/sequence.h"

namespace tandoscan::testing_support {

// Replaces the buffer's content with `bases`, sealed.
inline void assign_bases(sequence_buffer& seq, std::string_view bases) {
    seq.clear();
    if (!bases.empty()) std::memcpy(seq.reserve_tail(bases.size()), bases.data(), bases.size());
    seq.commit(bases.size());
    seq.seal();
}

// Reads the next record as read_record does and appends the progress line
// of a record read after the others, as the run logs them.
inline read_status read_fasta(fasta_reader& reader, sequence_record& record, std::string& log) {
    const read_status status = reader.read_record(record, log);
    if (status == read_status::record) {
        log += fasta_reader::READ_LINE_HEAD;
        log += std::to_string(record.bases.size());
        log += fasta_reader::READ_LINE_TAIL;
    }
    return status;
}

}  // namespace tandoscan::testing_support
