// gzip input through ISA-L's streaming inflate.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "input/input_source.h"

namespace tandoscan {

namespace {

class gzip_source final : public input_source {
public:
    gzip_source(std::unique_ptr<input_source> compressed, input_block input)
        : compressed_(std::move(compressed)),
          input_(std::move(input)),
          state_(std::make_unique<inflate_state>()) {
        start_member();
        take_input();
    }

    long read(char* buffer, std::size_t n) override;

private:
    // A member's header is read apart from its data, into a header that
    // lasts from call to call: one that comes in pieces (across the end of
    // a read block, or from a pipe) goes on where the last piece ended.
    // Inflate alone would read each piece into a header of its own and
    // lose the flags of the fields still to come. The data is then inflated
    // and its CRC and length checked against the trailer.
    void start_member() {
        isal_inflate_reset(state_.get());
        state_->crc_flag = ISAL_GZIP_NO_HDR_VER;
        header_ = {};
        isal_gzip_header_init(&header_);
        in_header_ = true;
        in_member_ = true;
    }
    // Reads what there is of the member's header: false on a damaged header,
    // or on one the input ends in.
    bool read_header();
    // Hands the bytes of the input block to the decompressor.
    void take_input() {
        state_->next_in = reinterpret_cast<std::uint8_t*>(input_.data() + input_.begin());
        state_->avail_in = static_cast<std::uint32_t>(input_.end() - input_.begin());
    }
    // Reads more compressed bytes; false at the end of the input or on error
    // (then `failed_` is set).
    bool refill();
    // After a member: 1 when another begins, 0 when the input ends (right
    // there or after zero bytes only), -1 on an error.
    int next_member();
    long fail() {
        failed_ = true;
        errno = EIO;
        return -1;
    }

    std::unique_ptr<input_source> compressed_;
    input_block input_;
    std::unique_ptr<inflate_state> state_;
    isal_gzip_header header_{};
    bool in_header_ = false;
    bool in_member_ = false;
    bool input_done_ = false;
    bool failed_ = false;
};

bool gzip_source::refill() {
    if (input_done_) return false;
    long got = input_.fill(*compressed_);
    if (got < 0) {
        failed_ = true;
        return false;
    }
    if (got == 0) {
        input_done_ = true;
        return false;
    }
    take_input();
    return true;
}

int gzip_source::next_member() {
    bool padded = false;
    for (;;) {
        if (state_->avail_in == 0 && !refill()) return failed_ ? -1 : 0;
        if (!padded && state_->next_in[0] == 0x1f) {
            std::uint8_t* next = state_->next_in;
            std::uint32_t avail = state_->avail_in;
            start_member();
            state_->next_in = next;
            state_->avail_in = avail;
            return 1;
        }
        // Padding: zero bytes up to the end of the input, as gzip accepts
        // them; a member after them is garbage to gzip as well.
        while (state_->avail_in > 0 && state_->next_in[0] == 0) {
            ++state_->next_in;
            --state_->avail_in;
            padded = true;
        }
        if (state_->avail_in > 0) return static_cast<int>(fail());
    }
}

bool gzip_source::read_header() {
    const int rc = isal_read_gzip_header(state_.get(), &header_);
    if (rc == ISAL_DECOMP_OK) {
        in_header_ = false;
        return true;
    }
    // More of the header to come: every byte given was taken.
    return rc == ISAL_END_INPUT && state_->avail_in == 0 && !input_done_;
}

long gzip_source::read(char* buffer, std::size_t n) {
    if (failed_) return -1;
    const std::uint32_t room = static_cast<std::uint32_t>(std::min<std::size_t>(n, 1u << 30));
    for (;;) {
        if (!in_member_) {
            int next = next_member();
            if (next <= 0) return next;
        }
        if (state_->avail_in == 0 && !input_done_ && !refill() && failed_) return -1;
        if (in_header_) {
            if (!read_header()) return fail();
            if (in_header_) continue;
        }
        state_->next_out = reinterpret_cast<std::uint8_t*>(buffer);
        state_->avail_out = room;
        int rc = isal_inflate(state_.get());
        if (rc != ISAL_DECOMP_OK && rc != ISAL_END_INPUT) return fail();
        long produced = static_cast<long>(room - state_->avail_out);
        if (state_->block_state == ISAL_BLOCK_FINISH) in_member_ = false;
        if (produced > 0) return produced;
        // The input ended inside a member: the stream is truncated.
        if (in_member_ && state_->avail_in == 0 && input_done_) return fail();
    }
}

}  // namespace

std::unique_ptr<input_source> make_gzip_source(std::unique_ptr<input_source> compressed,
                                               input_block input) {
    return std::make_unique<gzip_source>(std::move(compressed), std::move(input));
}

}  // namespace tandoscan
