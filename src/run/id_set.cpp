#include "run/id_set.h"

#include <sys/mman.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tandoscan {

namespace {

constexpr std::size_t FIRST_SLOTS = std::size_t{1} << 12;
// A table of this many bytes or more is laid in huge pages: its look-ups
// land anywhere in it, and on pages of 4 KiB nearly each would miss the
// TLB (under a virtual machine, a walk of two page tables).
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

std::uint64_t finish_hash(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

// The seed differs from run to run, so that no input can be made whose IDs
// all fall on one slot; which slot an ID takes never shows in the output.
id_set::id_set()
    : seed_(finish_hash(
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          reinterpret_cast<std::uintptr_t>(this))) {
    slots_ = new_table(FIRST_SLOTS);
    slot_count_ = FIRST_SLOTS;
    shift_ = 64 - std::countr_zero(FIRST_SLOTS);
}

void id_set::table_free::operator()(std::uint64_t* table) const { std::free(table); }

// `slots` empty slots.
id_set::table id_set::new_table(std::size_t slots) {
    const std::size_t bytes = slots * sizeof(std::uint64_t);
    const bool huge = bytes >= HUGE_PAGE;
    void* p = huge ? std::aligned_alloc(HUGE_PAGE, bytes) : std::malloc(bytes);
    if (p == nullptr) throw std::bad_alloc();
    if (huge) ::madvise(p, bytes, MADV_HUGEPAGE);
    std::memset(p, 0, bytes);
    return table(static_cast<std::uint64_t*>(p));
}

// Eight bytes at a time, each step a bijection of the state: two IDs of
// one length collide only through the seed.
std::uint64_t id_set::hash(std::string_view id) const {
    std::uint64_t h = seed_ ^ (id.size() * 0x9e3779b97f4a7c15ULL);
    const char* p = id.data();
    std::size_t n = id.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 31;
    }
    if (n > 0) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ w) * 0x94d049bb133111ebULL;
        h ^= h >> 29;
    }
    return finish_hash(h);
}

std::string_view id_set::at(std::uint64_t index) const {
    const std::uint64_t from = starts_[index];
    const std::uint64_t to = index + 1 < starts_.size() ? starts_[index + 1] : bytes_.size();
    return std::string_view(bytes_).substr(from, to - from);
}

bool id_set::insert(std::string_view id, std::uint64_t hash) {
    const std::uint64_t tag = hash & ~LOW;
    const std::size_t mask = slot_count_ - 1;
    std::size_t i = home(hash);
    for (;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) break;
        if ((slot & ~LOW) == tag && at((slot & LOW) - 1) == id) return false;
    }
    if (starts_.size() >= MAX_IDS) throw std::bad_alloc();
    starts_.push_back(bytes_.size());
    bytes_.append(id);
    slots_[i] = tag | starts_.size();
    // At most half the slots in use: a look-up that fails ends within a
    // line or two.
    if (starts_.size() * 2 > slot_count_) grow();
    return true;
}

// Twice the slots. A slot's home in the new table is one more of its hash
// bits, taken from the slot itself: the old table read in order fills the
// new one in order too.
void id_set::grow() {
    const std::size_t count = slot_count_ * 2;
    table slots = new_table(count);
    --shift_;
    const std::size_t mask = count - 1;
    for (std::size_t k = 0; k < slot_count_; ++k) {
        const std::uint64_t slot = slots_[k];
        if (slot == 0) continue;
        std::size_t i = home(slot & ~LOW);
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = slot;
    }
    slots_ = std::move(slots);
    slot_count_ = count;
}

}  // namespace tandoscan
