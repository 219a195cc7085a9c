// tandoscan: finds perfect tandem repeats in DNA.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <new>
#include <string_view>

#include "run/driver.h"
#include "cli/options.h"

namespace {

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A standard stream that is closed at start is held open on /dev/null,
// the wrong way round so that using it still fails as on a closed one
// (reads of 0, writes of 1 and 2 fail with EBADF): no file the run opens
// may take descriptor 0, 1 or 2 and receive another stream's bytes.
bool hold_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held < 0) held = ::open("/", O_PATH);  // neither read nor write works on it
        if (held != fd) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) try {
    if (!hold_standard_streams()) return 3;
    // A reader that goes away, or a file that reaches the size limit, is a
    // failed write (EPIPE, EFBIG), not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // The threads share one malloc arena. An arena of a thread's own keeps
    // what was freed in it for that thread: with many threads making large
    // parts that adds up to more than the output held at any time, and
    // under a limit of the address space (ulimit -v) every further arena
    // reserves 64 MiB of it. The threads allocate seldom, in large blocks.
    ::mallopt(M_ARENA_MAX, 1);
    tandoscan::parse_result parsed = tandoscan::parse_options(argc, argv);
    if (parsed.to_stdout) {
        if (write_all(1, parsed.messages)) return 0;
        if (errno != EPIPE) write_all(2, "\nERROR - Cannot write standard output \n");
        return 3;
    }
    if (!parsed.go_on) {
        write_all(2, parsed.messages);
        return parsed.status;
    }
    write_all(2, parsed.messages);
    parsed.options.command_line = tandoscan::command_line_text(argc, argv);
    return tandoscan::run_driver(parsed.options, 1, 2);
} catch (const std::bad_alloc&) {
    write_all(2, "\nERROR - Out of memory \n");
    return 5;
}
