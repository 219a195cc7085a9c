// The room a process has left under the limits of its address space
// (`ulimit -v`, `ulimit -d`): what the kernel lets it map more.
#pragma once

#include <cstdint>
#include <optional>

namespace tandoscan {

struct address_space_limits {
    std::optional<std::uint64_t> total;  // RLIMIT_AS: every mapping
    std::optional<std::uint64_t> data;   // RLIMIT_DATA: private writable mappings
    bool any() const { return total || data; }
};

// The process's limits now; none set (unlimited) when they cannot be read.
address_space_limits current_address_space_limits();

// The bytes the process may still map under `limits` (its mappings now
// read from /proc/self/statm; what malloc holds free counts as mapped, as
// the kernel counts it); nullopt when `limits` has none or the mappings
// cannot be read.
std::optional<std::uint64_t> address_space_room(const address_space_limits& limits);

// From now on, malloc keeps up to 64 MiB that it frees at the heap's top,
// and takes blocks of up to 32 MiB from the heap: hit lists and texts made
// and freed range after range then take pages already set up instead of
// fresh ones (by default the heap gives back what it frees beyond a
// threshold that starts at 128 KiB). For runs without limits.
void keep_freed_blocks();

// From now on, blocks of 128 KiB and more are mapped each on its own and
// given back when freed (malloc's threshold no longer rises): in the heap,
// what many threads freed stays mapped around what they still hold, and a
// large block asked for later (the summary's rows at a run's end) finds no
// room where one thread's run has it. Slower (fresh pages for each large
// block): for when the room is short.
void map_large_blocks_apart();

}  // namespace tandoscan
