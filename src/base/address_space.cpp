/*
 * Works out how many more bytes the process may map before a resource limit stops it, and tunes
 * malloc's thresholds. address_space_room reads the usage afresh at each call, takes what each
 * limit leaves and returns the smaller. Missing values travel as nullopt, so that no limit is not
 * mistaken for no room. Both tuning functions set the process-wide M_MMAP_THRESHOLD, so the later
 * call decides it.
 */
#include "base/address_space.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace tandoscan {

namespace {

std::optional<std::uint64_t> limit_of(int resource) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

struct mapped_bytes {
    std::uint64_t total = 0, data = 0;
};

// /proc/self/statm: size resident shared text lib data dt, in pages; data
// counts what RLIMIT_DATA does (private writable mappings, the stack).
std::optional<mapped_bytes> read_statm() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::array<char, 256> text{};
    const ssize_t got = ::read(fd, text.data(), text.size() - 1);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    std::array<std::uint64_t, 6> fields{};
    const char* at = text.data();
    const char* const end = text.data() + got;
    // from_chars does not skip blanks, hence the inner loop; six numbers are enough, since data is
    // the sixth.
    for (std::uint64_t& field : fields) {
        while (at < end && *at == ' ') ++at;
        const auto [next, error] = std::from_chars(at, end, field);
        if (error != std::errc()) return std::nullopt;
        at = next;
    }
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return mapped_bytes{fields[0] * page, fields[5] * page};
}

// Usage can exceed a limit lowered later, and the unsigned difference would then wrap to a huge
// room: limit 100 with 150 mapped gives 0.
std::uint64_t room_under(std::uint64_t limit, std::uint64_t mapped) {
    return limit > mapped ? limit - mapped : 0;
}

}  // namespace

address_space_limits current_address_space_limits() {
    return {limit_of(RLIMIT_AS), limit_of(RLIMIT_DATA)};
}

std::optional<std::uint64_t> address_space_room(const address_space_limits& limits) {
    if (!limits.any()) return std::nullopt;
    const std::optional<mapped_bytes> mapped = read_statm();
    if (!mapped) return std::nullopt;
    std::uint64_t room = UINT64_MAX;
    if (limits.total) room = std::min(room, room_under(*limits.total, mapped->total));
    if (limits.data) room = std::min(room, room_under(*limits.data, mapped->data));
    return room;
}

void keep_freed_blocks() {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// Setting the threshold at all, even to glibc's starting value, turns off its automatic growth.
void map_large_blocks_apart() { ::mallopt(M_MMAP_THRESHOLD, 128 << 10); }

}  // namespace tandoscan
