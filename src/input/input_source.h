// Sources of raw input bytes: a file descriptor, read in large blocks, and
// a gzip decompressor over one, chosen by the input's first two bytes.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace tandoscan {

class input_source {
public:
    virtual ~input_source() = default;
    // Fills up to `n` bytes; returns the count, 0 at the end, -1 on error.
    virtual long read(char* buffer, std::size_t n) = 0;
};

// Reads a file descriptor, which it does not close.
class fd_source final : public input_source {
public:
    explicit fd_source(int fd) : fd_(fd) {}
    long read(char* buffer, std::size_t n) override;

private:
    int fd_;
};

// A page-aligned block that input is read into. A read that comes back
// short is followed by one into the room after it; only a full block starts
// again at its front. So every byte of a stream read from its start lands
// at the block offset of its stream offset (modulo the block size): the
// kernel copies a file's pages onto whole pages of the block, several times
// faster than a copy between different offsets within a page.
class input_block {
public:
    static constexpr std::size_t PAGE = 4096;

    // `size`: a multiple of PAGE.
    explicit input_block(std::size_t size);

    char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    // The bytes read and not yet handed on: [begin(), end()).
    std::size_t begin() const { return begin_; }
    std::size_t end() const { return end_; }

    // Drops the bytes held and reads the next ones of `source`; returns
    // their count (they start at begin()), 0 at the end, -1 on error.
    long fill(input_source& source);
    // Reads more of `source` after the bytes held, which stay; returns the
    // count added, 0 at the end, -1 on error. The block must not be full.
    long extend(input_source& source);

private:
    struct release {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, release> data_;
    std::size_t size_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// Decompresses a gzip stream of one or more members (BGZF included), whose
// first bytes `input` holds (between its begin() and end()) and the rest of
// which comes from `compressed`; `input` is the block every compressed read
// goes into. Zero bytes after the last member (tape or tar padding) end the
// stream as its end does. A damaged or truncated stream, or bytes after a
// member that neither begin another nor are all zero, are a read error.
std::unique_ptr<input_source> make_gzip_source(std::unique_ptr<input_source> compressed,
                                               input_block input);

// Reads the first bytes of `raw` into `block`, an empty block, in one read
// of the whole block (more only while fewer than two bytes came), and looks
// at them: a gzip stream (1f 8b) is decompressed, anything else is passed
// through unchanged. Plain input: `block` holds the input's first bytes and
// `raw` itself is returned, to read the rest from. gzip: the decompressor
// takes the block with the compressed bytes, and `block` is replaced by an
// empty one of the same size. Returns null on a read error.
std::unique_ptr<input_source> open_input(std::unique_ptr<input_source> raw, input_block& block);

}  // namespace tandoscan
