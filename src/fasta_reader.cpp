/*
 * Turns a stream of raw bytes into records of a name and lower-case bases, one per read_fasta
 * call. The reader's helpers share one buffer, whose bytes from pos_ up to end_ are still unread.
 * Each successful call stops at the next '>' or at the end of input, which is where the following
 * call starts. Bases are stored in three steps: reserve_tail gives room, commit counts what was
 * written, and seal adds zero padding.
 */
#include "fasta_reader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <array>

#include "text.h"

namespace tandoscan {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20;

// For every byte: its lower-case form when it is an ASCII letter, else 0.
constexpr std::array<char, 256> make_letter_table() {
    std::array<char, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = static_cast<char>(c);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<char>(c - 'A' + 'a');
    return table;
}
constexpr std::array<char, 256> kLetter = make_letter_table();

}  // namespace

long fd_source::read(char* buffer, std::size_t n) {
    // A signal can interrupt the call before any byte arrives; that is no failure, so the read is
    // tried again.
    for (;;) {
        ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

fasta_reader::fasta_reader(std::unique_ptr<input_source> source)
    : source_(std::move(source)), buffer_(kReadSize) {}

// Call it only when pos_ equals end_, since new bytes overwrite the buffer. The end and a failure
// are both remembered, so the source is not read again after either.
bool fasta_reader::refill() {
    if (at_end_ || failed_) return false;
    long got = source_->read(buffer_.data(), buffer_.size());
    if (got < 0) {
        failed_ = true;
        return false;
    }
    if (got == 0) {
        at_end_ = true;
        return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
}

int fasta_reader::peek() {
    if (pos_ == end_ && !refill()) return failed_ ? -2 : -1;
    // Without the cast a byte of 0xFF could come out as -1 and pass for the end.
    return static_cast<unsigned char>(buffer_[pos_]);
}

// Consumes the header line through its newline, however long it is. The
// name becomes its first NAME_CHARS characters, less a carriage return that
// ends the line. When the input ends right after the '>', the name is kept.
bool fasta_reader::read_header(std::string& name) {
    std::string text;
    bool any = false;
    bool done = false;
    while (!done) {
        if (pos_ == end_ && !refill()) break;
        const char* start = buffer_.data() + pos_;
        std::size_t avail = end_ - pos_;
        const void* nl = std::memchr(start, '\n', avail);
        std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start)
                              : avail;
        any = true;
        // One character past NAME_CHARS is kept as the sign of a longer line. A 30-character name
        // before a carriage return gives 31, and the cut below drops the return.
        if (text.size() <= NAME_CHARS)
            text.append(start, std::min(take, NAME_CHARS + 1 - text.size()));
        pos_ += take;
        if (nl) {
            ++pos_;
            done = true;
        }
    }
    if (failed_) return false;
    if (!any) return true;
    // Only a carriage return that ends the whole line is dropped.
    bool long_line = text.size() > NAME_CHARS;
    if (!long_line && !text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() > NAME_CHARS) text.resize(NAME_CHARS);
    name.assign(text.c_str());  // a name ends at a zero byte, as in C text
    return true;
}

// Stores every ASCII letter, lower-cased, up to the next '>' or the end.
bool fasta_reader::read_bases(sequence_buffer& bases) {
    for (;;) {
        if (pos_ == end_ && !refill()) return !failed_;
        const char* start = buffer_.data() + pos_;
        std::size_t avail = end_ - pos_;
        const void* gt = std::memchr(start, '>', avail);
        std::size_t span = gt ? static_cast<std::size_t>(static_cast<const char*>(gt) - start)
                              : avail;
        char* out = bases.reserve_tail(span);
        std::size_t n = 0;
        // Each byte is stored, but n moves on only for a letter, so the next byte overwrites
        // anything else: "AC-G" ends as "acg" with n at 3. As n never passes i, the writes stay
        // within the reserved span.
        for (std::size_t i = 0; i < span; ++i) {
            char c = kLetter[static_cast<unsigned char>(start[i])];
            out[n] = c;
            n += c != 0;
        }
        bases.commit(n);
        pos_ += span;
        // The '>' stays unread for the next read_fasta, even when it stands in the middle of a
        // line.
        if (gt) return true;
    }
}

read_status fasta_reader::read_fasta(sequence_record& record, std::string& log) {
    int first = peek();
    if (first == -2) return read_status::read_error;
    if (first == -1) {
        log += " End of Sequence file!\n";
        return read_status::end_of_file;
    }
    if (first != '>') {
        log += " base read =";
        log += static_cast<char>(first);
        log += ".\n";
        log += " FATAL ERROR: Sequence file NOT in FASTA format\n";
        return read_status::not_fasta;
    }
    ++pos_;
    record.bases.clear();
    if (!read_header(record.name) || !read_bases(record.bases)) return read_status::read_error;
    record.bases.seal();
    log += " INFO: Program read ";
    append_int(log, record.bases.size());
    log += " bases \n";
    return read_status::record;
}

// sequence_buffer

char* sequence_buffer::reserve_tail(std::size_t n) {
    // Every request includes the padding, so seal finds its room already there after a commit
    // within the reserved span. The pointer returned holds only until a later call grows the
    // buffer.
    std::size_t need = size_ + n + kPadding;
    if (need > capacity_) {
        std::size_t grown = std::max(need, capacity_ * 2);
        std::unique_ptr<char[]> bigger(new char[grown]);
        if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = grown;
    }
    return data_.get() + size_;
}

// The zeros are not committed, so size() still counts bases alone.
void sequence_buffer::seal() {
    char* tail = reserve_tail(0);
    std::memset(tail, 0, kPadding);
}

void sequence_buffer::assign(const std::string& bases) {
    clear();
    std::memcpy(reserve_tail(bases.size()), bases.data(), bases.size());
    commit(bases.size());
    seal();
}

}  // namespace tandoscan
