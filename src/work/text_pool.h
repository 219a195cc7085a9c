// Text buffers handed back once written, to be filled again: a part's
// texts grow to their size once, not for every part (growing a string by
// doubling copies it on the way, and every new buffer costs fresh pages
// and a turn at the allocator's lock, which the threads share). A buffer
// goes back to the output it served, so that a large one serves a large
// text again. What is kept is bounded.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread_annotations.h"

namespace tandoscan {

class text_pool {
public:
    // Keeps at most `max_bytes` of room in all.
    text_pool(std::size_t outputs, std::size_t max_bytes);

    // Empty texts, one per output, each with the room of one handed back
    // for that output when there is one.
    void take(std::vector<std::string>& texts) EXCLUDES(m_);
    // The texts of a part once written: their room is kept while there is
    // room for it.
    void give(std::vector<std::string>& texts) EXCLUDES(m_);

private:
    const std::size_t outputs_, max_bytes_;
    mutex m_;
    std::vector<std::vector<std::string>> free_ GUARDED_BY(m_);  // [output]
    std::size_t bytes_ GUARDED_BY(m_) = 0;
};

}  // namespace tandoscan
