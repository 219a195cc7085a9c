// tandoscan: finds perfect tandem repeats in DNA.
#include <csignal>
#include <unistd.h>

#include <string_view>

#include "driver.h"
#include "options.h"

namespace {

void write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away is seen as a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    tandoscan::parse_result parsed = tandoscan::parse_options(argc, argv);
    if (!parsed.go_on) {
        write_all(parsed.to_stdout ? 1 : 2, parsed.messages);
        return parsed.to_stdout ? 0 : parsed.status;
    }
    write_all(2, parsed.messages);
    return tandoscan::run_driver(parsed.options, 1, 2);
}
