/*
 * Loads input into a page-aligned block and picks plain or gzip reading from its first bytes.
 * open_input calls fill once, then extend until two bytes, the end or an error decides.
 */
#include "input/input_source.h"

#include <cerrno>
#include <new>
#include <unistd.h>

namespace tandoscan {

long fd_source::read(char* buffer, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

input_block::input_block(std::size_t size)
    : data_(static_cast<char*>(std::aligned_alloc(PAGE, size))), size_(size) {
    if (!data_) throw std::bad_alloc();
}

long input_block::fill(input_source& source) {
    // With a size of 8192 and end_ at 4096 after a short read, the next read gets the 4096 bytes
    // left; at 8192 it restarts at 0.
    if (end_ == size_) end_ = 0;
    begin_ = end_;
    return extend(source);
}

long input_block::extend(input_source& source) {
    long got = source.read(data_.get() + end_, size_ - end_);
    if (got > 0) end_ += static_cast<std::size_t>(got);
    return got;
}

std::unique_ptr<input_source> open_input(std::unique_ptr<input_source> raw, input_block& block) {
    // A pipe may hand over the first two bytes in two reads.
    long got = block.fill(*raw);
    while (got > 0 && block.end() - block.begin() < 2) got = block.extend(*raw);
    if (got < 0) return nullptr;
    const auto* head = reinterpret_cast<const unsigned char*>(block.data() + block.begin());
    const bool gzip = block.end() - block.begin() >= 2 && head[0] == 0x1f && head[1] == 0x8b;
    if (!gzip) return raw;
    const std::size_t size = block.size();
    auto source = make_gzip_source(std::move(raw), std::move(block));
    // The move took the block's memory but left its old offsets, so a new block is made.
    block = input_block(size);
    return source;
}

}  // namespace tandoscan
