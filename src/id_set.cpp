#include "id_set.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <new>

namespace tandoscan {

namespace {

constexpr std::size_t FIRST_SLOTS = std::size_t{1} << 12;
constexpr std::uint64_t INDEX_MASK = (std::uint64_t{1} << 40) - 1;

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
    : seed_(finish_hash(static_cast<std::uint64_t>(
                            std::chrono::steady_clock::now().time_since_epoch().count()) ^
                        reinterpret_cast<std::uintptr_t>(this))) {
    slots_.assign(FIRST_SLOTS, 0);
    shift_ = 64 - std::countr_zero(FIRST_SLOTS);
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

void id_set::prefetch(std::uint64_t hash) const { __builtin_prefetch(slots_.data() + home(hash)); }

std::string_view id_set::at(std::uint64_t index) const {
    const std::uint64_t from = starts_[index];
    const std::uint64_t to = index + 1 < starts_.size() ? starts_[index + 1] : bytes_.size();
    return std::string_view(bytes_).substr(from, to - from);
}

bool id_set::insert(std::string_view id, std::uint64_t hash) {
    const std::uint64_t tag = hash << INDEX_BITS;
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = home(hash);
    for (;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) break;
        if ((slot & ~INDEX_MASK) == tag && at((slot & INDEX_MASK) - 1) == id) return false;
    }
    if (starts_.size() >= INDEX_MASK) throw std::bad_alloc();
    starts_.push_back(bytes_.size());
    bytes_.append(id);
    slots_[i] = tag | starts_.size();
    // At most half the slots in use: a look-up that fails ends within a
    // line or two.
    if (starts_.size() * 2 > slots_.size()) grow();
    return true;
}

// Twice the slots; each ID's hash made again from its bytes, read in
// order, and its new slot asked for GROW_AHEAD IDs before it is taken.
void id_set::grow() {
    constexpr std::uint64_t GROW_AHEAD = 16;
    std::vector<std::uint64_t> slots(slots_.size() * 2, 0);
    --shift_;
    const std::size_t mask = slots.size() - 1;
    const std::uint64_t n = starts_.size();
    std::uint64_t ahead[GROW_AHEAD];
    for (std::uint64_t index = 0; index < n + GROW_AHEAD; ++index) {
        if (index >= GROW_AHEAD) {
            const std::uint64_t done = index - GROW_AHEAD;
            const std::uint64_t h = ahead[done % GROW_AHEAD];
            std::size_t i = home(h);
            while (slots[i] != 0) i = (i + 1) & mask;
            slots[i] = (h << INDEX_BITS) | (done + 1);
        }
        if (index < n) {
            const std::uint64_t h = hash(at(index));
            ahead[index % GROW_AHEAD] = h;
            __builtin_prefetch(slots.data() + home(h), 1);
        }
    }
    slots_.swap(slots);
}

}  // namespace tandoscan
