// Keeps large blocks for reuse between fuzz inputs. The reader allocates
// buffers of up to a megabyte and more for every file; under the sanitizers each
// such block is a fresh mapping that is paged in again for every input,
// which makes one input cost milliseconds. Blocks come from malloc, so
// reads and writes past their ends are still caught.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kBig = std::size_t{32} << 10;
constexpr int kSlots = 32;

struct slot {
    void* block = nullptr;
    std::size_t size = 0;
    bool in_use = false;
};
slot slots[kSlots];
// The run's threads allocate too: the slots are shared.
std::atomic_flag busy = ATOMIC_FLAG_INIT;

struct hold {
    hold() {
        while (busy.test_and_set(std::memory_order_acquire)) {}
    }
    ~hold() { busy.clear(std::memory_order_release); }
};

void* allocate(std::size_t size) {
    if (size >= kBig) {
        hold lock;
        for (slot& s : slots)
            if (s.block != nullptr && !s.in_use && s.size == size) {
                s.in_use = true;
                return s.block;
            }
        for (slot& s : slots)
            if (s.block == nullptr) {
                s.block = std::malloc(size);
                if (s.block == nullptr) throw std::bad_alloc();
                s.size = size;
                s.in_use = true;
                return s.block;
            }
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void release(void* p) {
    if (p == nullptr) return;
    hold lock;
    for (slot& s : slots)
        if (s.block == p) {
            s.in_use = false;
            return;
        }
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
