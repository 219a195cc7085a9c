/*
 * Tells gzip from plain input by two bytes taken off the raw source, then replays them. open_input
 * wraps the source either way, so whoever reads next sees the stream from its first byte.
 */
#include "input_source.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tandoscan {

long fd_source::read(char* buffer, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

long prefixed_source::read(char* buffer, std::size_t n) {
    if (used_ < prefix_.size()) {
        // One call does not join prefix and inner: with 2 bytes left and n at 100 it returns 2,
        // and the next call reads inner.
        std::size_t take = std::min(n, prefix_.size() - used_);
        std::memcpy(buffer, prefix_.data() + used_, take);
        used_ += take;
        return static_cast<long>(take);
    }
    return inner_->read(buffer, n);
}

std::unique_ptr<input_source> open_input(std::unique_ptr<input_source> raw) {
    std::string head;
    char bytes[2];
    while (head.size() < 2) {
        // Asking only for the missing bytes keeps the read within bytes.
        long got = raw->read(bytes, 2 - head.size());
        if (got < 0) return nullptr;
        if (got == 0) break;
        head.append(bytes, static_cast<std::size_t>(got));
    }
    bool gzip = head.size() == 2 && static_cast<unsigned char>(head[0]) == 0x1f &&
                static_cast<unsigned char>(head[1]) == 0x8b;
    auto source = std::make_unique<prefixed_source>(std::move(head), std::move(raw));
    if (gzip) return make_gzip_source(std::move(source));
    return source;
}

}  // namespace tandoscan
