// Memory for lists that grow large (a record's hits): a block from
// LARGE_BYTES up is mapped on its own, aligned to and rounded up to a huge
// page, and marked for huge pages, so that the kernel sets it up 2 MiB at
// a time instead of 4 KiB at a time (a list growing by doubling takes a
// block of fresh pages at each step); smaller blocks come from malloc.
// Under the sanitizers every block comes from malloc, which they watch.
#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace tandoscan {

namespace large_blocks {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t LARGE_BYTES = std::size_t{4} << 20;

// Whether a block of `bytes` is mapped on its own, aligned to HUGE_PAGE.
bool mapped_apart(std::size_t bytes);
// Throws std::bad_alloc when no memory is left.
void* allocate(std::size_t bytes);
// `bytes` as allocated.
void release(void* block, std::size_t bytes) noexcept;

}  // namespace large_blocks

template <class T>
struct large_block_allocator {
    using value_type = T;

    large_block_allocator() = default;
    template <class U>
    large_block_allocator(const large_block_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(large_blocks::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { large_blocks::release(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const large_block_allocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace tandoscan
