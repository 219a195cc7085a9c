#include "input/sequence.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace tandoscan {

// The buffer is mapped memory that grows in place (or moves without a
// copy), in huge pages where the system offers them: touching the pages of
// a chromosome-sized buffer costs more than filling it.
void sequence_buffer::grow(std::size_t n) {
    constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
    std::size_t grown = std::max(size_ + n + PADDING, capacity_ * 2);
    const std::size_t unit = grown >= HUGE_PAGE ? HUGE_PAGE : std::size_t{64} << 10;
    grown = (grown + unit - 1) / unit * unit;
    void* p = capacity_ == 0 ? ::mmap(nullptr, grown, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                             : ::mremap(data_, capacity_, grown, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) throw std::bad_alloc();
    if (grown >= HUGE_PAGE) ::madvise(p, grown, MADV_HUGEPAGE);
    data_ = static_cast<char*>(p);
    capacity_ = grown;
}

sequence_buffer::~sequence_buffer() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
}

sequence_buffer::sequence_buffer(sequence_buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

std::size_t sequence_buffer::append_padded(const char* bases, std::size_t n) {
    constexpr std::size_t ALIGN = 8;
    const std::size_t room = (n + PADDING + ALIGN - 1) / ALIGN * ALIGN;
    const std::size_t at = size_;
    char* to = reserve_tail(room);
    std::memcpy(to, bases, n);
    std::memset(to + n, 0, room - n);
    commit(room);
    return at;
}

}  // namespace tandoscan
