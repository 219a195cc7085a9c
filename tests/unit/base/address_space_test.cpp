#include "base/address_space.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__has_feature)
#define ADDRESS_SPACE_TEST_HAS_FEATURE(x) __has_feature(x)
#else
#define ADDRESS_SPACE_TEST_HAS_FEATURE(x) 0
#endif

namespace tandoscan {
namespace {

constexpr bool SANITIZED =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || \
    ADDRESS_SPACE_TEST_HAS_FEATURE(address_sanitizer) ||             \
    ADDRESS_SPACE_TEST_HAS_FEATURE(thread_sanitizer)
    true;
#else
    false;
#endif

// Runs `body` in a child process (a limit set there stays there); true
// when it exits with 0.
template <class Body>
bool in_child(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body() ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Under a limit of the address space, the room is what is left below it,
// and it shrinks by what is mapped more; under a limit of data likewise;
// without limits there is none to tell.
TEST(AddressSpace, RoomIsWhatIsLeftUnderTheLimits) {
    if (SANITIZED) GTEST_SKIP() << "the sanitizers' runtimes map more than any such limit";
    struct row {
        const char* name;
        int resource;
    };
    const row rows[] = {{"ulimit -v", RLIMIT_AS}, {"ulimit -d", RLIMIT_DATA}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(in_child([&] {
            // As high as the hard limits let them be: none when those are.
            for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
                rlimit l{};
                ::getrlimit(resource, &l);
                l.rlim_cur = l.rlim_max;
                ::setrlimit(resource, &l);
            }
            const address_space_limits none = current_address_space_limits();
            if (!none.any() && address_space_room(none)) return false;
            // A limit well above what is mapped now.
            const std::uint64_t limit = std::uint64_t{1} << 34;
            rlimit l{};
            ::getrlimit(r.resource, &l);
            l.rlim_cur = limit;
            if (::setrlimit(r.resource, &l) != 0) return false;
            const address_space_limits limits = current_address_space_limits();
            if (!limits.any()) return false;
            const std::optional<std::uint64_t> before = address_space_room(limits);
            if (!before || *before == 0 || *before >= limit) return false;
            std::vector<char> block(std::size_t{64} << 20, 1);
            const std::optional<std::uint64_t> after = address_space_room(limits);
            return after && *after + (std::uint64_t{64} << 20) <= *before && block[1] == 1;
        }));
    }
}

}  // namespace
}  // namespace tandoscan
