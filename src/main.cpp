// tandoscan: finds perfect tandem repeats in DNA.
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include <string_view>

#include "driver.h"
#include "options.h"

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

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away is seen as a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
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
    return tandoscan::run_driver(parsed.options, 1, 2);
}
