// An input source over bytes in memory, for the tests of the layers above
// raw input: serves `data` in pieces whose sizes cycle through `pieces`
// (0: as much as asked), fails with -1 once `fail_at` bytes have been
// served, and counts its reads and those whose destination does not sit at
// the page offset of the stream offset it serves (reads that would be slow
// from a file).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "input/input_source.h"

namespace tandoscan::testing_support {

inline constexpr std::size_t NEVER = static_cast<std::size_t>(-1);

struct read_counts {
    std::size_t reads = 0;
    std::size_t misplaced = 0;
};

class memory_source final : public input_source {
public:
    explicit memory_source(std::string data, std::vector<std::size_t> pieces = {0},
                           std::size_t fail_at = NEVER, read_counts* counts = nullptr)
        : data_(std::move(data)), pieces_(std::move(pieces)), fail_at_(fail_at), counts_(counts) {}

    long read(char* buffer, std::size_t n) override {
        if (pos_ >= fail_at_) return -1;
        if (pos_ == data_.size()) return 0;
        if (counts_ != nullptr) {
            ++counts_->reads;
            if (reinterpret_cast<std::uintptr_t>(buffer) % input_block::PAGE !=
                pos_ % input_block::PAGE)
                ++counts_->misplaced;
        }
        std::size_t k = std::min({n, data_.size() - pos_, fail_at_ - pos_});
        const std::size_t piece = pieces_[turn_++ % pieces_.size()];
        if (piece != 0) k = std::min(k, piece);
        std::memcpy(buffer, data_.data() + pos_, k);
        pos_ += k;
        return static_cast<long>(k);
    }

private:
    std::string data_;
    std::vector<std::size_t> pieces_;
    std::size_t fail_at_;
    read_counts* counts_;
    std::size_t pos_ = 0;
    std::size_t turn_ = 0;
};

}  // namespace tandoscan::testing_support
