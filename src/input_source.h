// Sources of raw input bytes: a file descriptor, read in large blocks, and
// a gzip decompressor over one, chosen by the input's first two bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tandoscan {

class input_source {
public:
    virtual ~input_source() = default;
    // Fills up to `n` bytes; returns the count, 0 at the end, -1 on error.
    virtual long read(char* buffer, std::size_t n) = 0;
};

// Reads a file descriptor, which it does not close.
class fd_source final : public input_source {
public:
    explicit fd_source(int fd) : fd_(fd) {}
    long read(char* buffer, std::size_t n) override;

private:
    int fd_;
};

// Serves `prefix` first, then the rest of `inner`.
class prefixed_source final : public input_source {
public:
    prefixed_source(std::string prefix, std::unique_ptr<input_source> inner)
        : prefix_(std::move(prefix)), inner_(std::move(inner)) {}
    long read(char* buffer, std::size_t n) override;

private:
    std::string prefix_;
    std::size_t used_ = 0;
    std::unique_ptr<input_source> inner_;
};

// Decompresses a gzip stream of one or more members (BGZF included). A
// damaged or truncated stream, or bytes after the last member that do not
// begin another, are a read error.
std::unique_ptr<input_source> make_gzip_source(std::unique_ptr<input_source> compressed);

// Looks at the first bytes of `raw`: a gzip stream (1f 8b) is decompressed,
// anything else is passed through unchanged. Returns null on a read error.
std::unique_ptr<input_source> open_input(std::unique_ptr<input_source> raw);

}  // namespace tandoscan
