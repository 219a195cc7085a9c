/*
 * Keeps emptied text buffers in a stack for each output: give pushes them, take swaps the last one
 * in, and bytes_ follows the room held in all, so that give can turn down what would pass the
 * limit.
 */
#include "work/text_pool.h"

#include <utility>

namespace tandoscan {

namespace {
// The least room worth keeping, and the most buffers kept for an output.
constexpr std::size_t MIN_ROOM = std::size_t{16} << 10;
constexpr std::size_t MAX_KEPT = 64;
}  // namespace

text_pool::text_pool(std::size_t outputs, std::size_t max_bytes)
    : outputs_(outputs), max_bytes_(max_bytes), free_(outputs) {}

void text_pool::take(std::vector<std::string>& texts) {
    texts.resize(outputs_);
    mutex_lock lock(m_);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::vector<std::string>& kept = free_[i];
        if (kept.empty() || texts[i].capacity() >= kept.back().capacity()) continue;
        // Counted off before the swap, after which the back holds the caller's smaller buffer, to
        // be freed by the pop.
        bytes_ -= kept.back().capacity();
        texts[i].swap(kept.back());
        kept.pop_back();
    }
}

void text_pool::give(std::vector<std::string>& texts) {
    mutex_lock lock(m_);
    for (std::size_t i = 0; i < texts.size() && i < outputs_; ++i) {
        std::string& text = texts[i];
        const std::size_t room = text.capacity();
        // A small buffer is not worth keeping.
        if (room < MIN_ROOM || free_[i].size() >= MAX_KEPT || bytes_ + room > max_bytes_) continue;
        text.clear();
        bytes_ += room;
        free_[i].push_back(std::move(text));
    }
}

}  // namespace tandoscan
