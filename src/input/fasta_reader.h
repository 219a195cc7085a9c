// Reads a FASTA file one record at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_source.h"
#include "input/sequence.h"

namespace tandoscan {

inline constexpr std::size_t NAME_CHARS = 30;

enum class read_status { record, end_of_file, not_fasta, read_error };

class fasta_reader {
public:
    // Reads `source`, decompressing it when it is gzip.
    explicit fasta_reader(std::unique_ptr<input_source> source);

    // Reads the next record into `record` (its name is kept when the header
    // line is missing altogether) and appends the progress lines to `log`,
    // all but the line of a record read (READ_LINE_HEAD, its bases,
    // READ_LINE_TAIL), which the caller writes.
    // `record`: a record was read (it may hold no bases); `end_of_file`:
    // nothing was left; `not_fasta`: the file does not begin with '>';
    // `read_error`: the source failed.
    read_status read_record(sequence_record& record, std::string& log);
    // Whether records' IDs are gathered (the default). Without them, a
    // header line is held no further than its name, however long it is.
    void keep_ids(bool keep) { keep_ids_ = keep; }
    // The progress line of a record read, the number of its bases between
    // the two.
    static constexpr std::string_view READ_LINE_HEAD = " INFO: Program read ";
    static constexpr std::string_view READ_LINE_TAIL = " bases \n";

private:
    int peek();  // next byte, -1 at the end, -2 on error
    bool refill();
    bool read_header(std::string& name, std::string& id);
    bool read_split_header(std::string& name, std::string& id);
    bool read_bases(sequence_buffer& bases, std::int64_t& n_bases);

    std::unique_ptr<input_source> source_;
    input_block block_;  // the bytes of the last read: [pos_, end_) not yet used
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool opened_ = false;
    bool at_end_ = false;
    bool failed_ = false;
    bool keep_ids_ = true;
    std::string name_text_;  // the name of a header line split between reads, so far
};

namespace fasta_reader_testing {
// Lets the reader convert bases with the vector kernel where the processor
// has it (true, the default), or keeps it to the plain loop, for tests to
// compare the two.
void allow_vector_kernels(bool allow);
// The name of the conversion the reader takes now: "avx2" or "plain".
const char* conversion_in_use();
}  // namespace fasta_reader_testing

}  // namespace tandoscan
