// The bases of one record: one lower-case letter per byte from index 0,
// followed by at least `PADDING` zero bytes, so that a comparison that
// runs past the last base meets a zero and stops there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace tandoscan {

class sequence_buffer {
public:
    static constexpr std::size_t PADDING = 64;

    sequence_buffer() = default;
    ~sequence_buffer();
    sequence_buffer(sequence_buffer&& other) noexcept;
    sequence_buffer& operator=(sequence_buffer&&) = delete;
    sequence_buffer(const sequence_buffer&) = delete;
    sequence_buffer& operator=(const sequence_buffer&) = delete;

    const char* data() const { return data_ ? data_ : EMPTY; }
    std::int64_t size() const { return static_cast<std::int64_t>(size_); }
    void clear() { size_ = 0; }
    std::size_t capacity() const { return capacity_; }

    // Room for `n` more bytes after the current end; returns where they go.
    char* reserve_tail(std::size_t n) {
        if (size_ + n + PADDING > capacity_) grow(n);
        return data_ + size_;
    }
    void commit(std::size_t n) { size_ += n; }
    void swap(sequence_buffer& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    // Zeroes the padding after the last base; call once a record is complete.
    void seal() { std::memset(reserve_tail(0), 0, PADDING); }
    // Appends `n` bases and then zero bytes, PADDING at least, up to a
    // multiple of 8 bytes: many records one after the other, each followed
    // by its padding. Returns where the bases begin.
    std::size_t append_padded(const char* bases, std::size_t n);

private:
    void grow(std::size_t n);

    static constexpr char EMPTY[PADDING] = {};
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// One FASTA record: the sequence name (the first characters of the header
// line), its ID (the header up to the first blank, whole: the name other
// genome tools know it by), its bases, and how many of them are `n`.
struct sequence_record {
    std::string name;
    std::string id;
    sequence_buffer bases;
    std::int64_t n_bases = 0;
};

}  // namespace tandoscan
