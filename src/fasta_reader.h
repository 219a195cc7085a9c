// Reads a FASTA file one record at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "sequence.h"

namespace tandoscan {

inline constexpr std::size_t NAME_CHARS = 30;

// A source of raw bytes: a file, a pipe, a decompressor.
class input_source {
public:
    virtual ~input_source() = default;
    // Fills up to `n` bytes; returns the count, 0 at the end, -1 on error
    // (errno set).
    virtual long read(char* buffer, std::size_t n) = 0;
};

// Reads from a file descriptor, which it does not close.
class fd_source final : public input_source {
public:
    explicit fd_source(int fd) : fd_(fd) {}
    long read(char* buffer, std::size_t n) override;

private:
    int fd_;
};

enum class read_status { record, end_of_file, not_fasta, read_error };

class fasta_reader {
public:
    explicit fasta_reader(std::unique_ptr<input_source> source);

    // Reads the next record into `record` (its name is kept when the header
    // line is missing altogether) and appends the progress lines to `log`.
    // `record`: a record was read (it may hold no bases); `end_of_file`:
    // nothing was left; `not_fasta`: the file does not begin with '>';
    // `read_error`: the source failed.
    read_status read_fasta(sequence_record& record, std::string& log);

private:
    int peek();  // next byte, -1 at the end, -2 on error
    bool refill();
    bool read_header(std::string& name);
    bool read_bases(sequence_buffer& bases);

    std::unique_ptr<input_source> source_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
};

}  // namespace tandoscan
