/*
 * Hands out raw memory from malloc or, for large blocks, from anonymous mappings. No block records
 * its source: allocate and release both ask mapped_apart, so release needs the byte count given to
 * allocate, or a mapping could reach free.
 */
#include "base/large_blocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "base/threads.h"  // TANDOSCAN_HAS_FEATURE

namespace tandoscan::large_blocks {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    TANDOSCAN_HAS_FEATURE(address_sanitizer) || TANDOSCAN_HAS_FEATURE(thread_sanitizer)
constexpr bool MAPPED = false;
#else
constexpr bool MAPPED = true;
#endif

// 5 MiB becomes 6 MiB; a count near the type's maximum wraps to a small one, which allocate checks
// for.
std::size_t rounded(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }

}  // namespace

bool mapped_apart(std::size_t bytes) { return MAPPED && bytes >= LARGE_BYTES; }

void* allocate(std::size_t bytes) {
    if (!mapped_apart(bytes)) {
        // malloc(0) may return null, which would look like exhausted memory.
        void* block = std::malloc(bytes == 0 ? 1 : bytes);
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }
    const std::size_t size = rounded(bytes);
    if (size < bytes || size + HUGE_PAGE < size) throw std::bad_alloc();
    // A huge page more than the block, to cut an aligned block from.
    void* map = ::mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(map);
    // With a 4 MiB block mapped at 3 MiB, the mapping runs to 9 MiB: the block starts at 4 MiB,
    // and 1 MiB is cut off at each end.
    const std::uintptr_t aligned = (at + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (aligned > at) ::munmap(map, aligned - at);
    if (const std::uintptr_t after = at + size + HUGE_PAGE - (aligned + size); after > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), after);
    void* block = reinterpret_cast<void*>(aligned);
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void release(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (!mapped_apart(bytes)) {
        std::free(block);
        return;
    }
    ::munmap(block, rounded(bytes));
}

}  // namespace tandoscan::large_blocks
