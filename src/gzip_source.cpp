// gzip input through ISA-L's streaming inflate.
#include <isa-l/igzip_lib.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "input_source.h"

namespace tandoscan {

namespace {

constexpr std::size_t kInputSize = std::size_t{1} << 20;

// Pulls compressed bytes from another source and hands out inflated ones, member after member, so
// that joined gzip files read as one stream. `state_` keeps its place in `input_` between calls.
// An error is final: once `failed_` is set, later reads return -1.
class gzip_source final : public input_source {
public:
    explicit gzip_source(std::unique_ptr<input_source> compressed)
        : compressed_(std::move(compressed)), input_(kInputSize),
          state_(std::make_unique<inflate_state>()) {
        start_member();
    }

    long read(char* buffer, std::size_t n) override;

private:
    void start_member() {
        isal_inflate_reset(state_.get());
        state_->crc_flag = ISAL_GZIP;
        in_member_ = true;
    }
    // Reads more compressed bytes; false at the end of the input or on error
    // (then `failed_` is set).
    bool refill();
    long fail() {
        failed_ = true;
        errno = EIO;
        return -1;
    }

    std::unique_ptr<input_source> compressed_;
    std::vector<std::uint8_t> input_;
    std::unique_ptr<inflate_state> state_;
    bool in_member_ = false;
    bool input_done_ = false;
    bool failed_ = false;
};

bool gzip_source::refill() {
    if (input_done_) return false;
    long got = compressed_->read(reinterpret_cast<char*>(input_.data()), input_.size());
    if (got < 0) {
        failed_ = true;
        return false;
    }
    if (got == 0) {
        input_done_ = true;
        return false;
    }
    // The block was overwritten from its start, so refill may be called only when avail_in is 0.
    state_->next_in = input_.data();
    state_->avail_in = static_cast<std::uint32_t>(got);
    return true;
}

long gzip_source::read(char* buffer, std::size_t n) {
    if (failed_) return -1;
    // avail_out has 32 bits; a larger `n` just gets a shorter read.
    const std::uint32_t room = static_cast<std::uint32_t>(std::min<std::size_t>(n, 1u << 30));
    for (;;) {
        if (!in_member_) {
            // Between members: the input must end here or begin another.
            if (state_->avail_in == 0 && !refill()) return failed_ ? -1 : 0;
            if (state_->next_in[0] != 0x1f) return fail();
            // The next member may begin in mid-block, so the unread input is carried over the
            // reset.
            std::uint8_t* next = state_->next_in;
            std::uint32_t avail = state_->avail_in;
            start_member();
            state_->next_in = next;
            state_->avail_in = avail;
        }
        // The end of the input is no error yet, as inflate may still hold output; only a failed
        // read returns here.
        if (state_->avail_in == 0 && !input_done_ && !refill() && failed_) return -1;
        state_->next_out = reinterpret_cast<std::uint8_t*>(buffer);
        state_->avail_out = room;
        int rc = isal_inflate(state_.get());
        if (rc != ISAL_DECOMP_OK && rc != ISAL_END_INPUT) return fail();
        // With room for 1000 bytes and avail_out left at 400, 600 were produced.
        long produced = static_cast<long>(room - state_->avail_out);
        if (state_->block_state == ISAL_BLOCK_FINISH) in_member_ = false;
        // A pass can take input and yield nothing; returning 0 would tell the caller that the data
        // is over, so the loop goes on.
        if (produced > 0) return produced;
        // The input ended inside a member: the stream is truncated.
        if (in_member_ && state_->avail_in == 0 && input_done_) return fail();
    }
}

}  // namespace

std::unique_ptr<input_source> make_gzip_source(std::unique_ptr<input_source> compressed) {
    return std::make_unique<gzip_source>(std::move(compressed));
}

}  // namespace tandoscan
