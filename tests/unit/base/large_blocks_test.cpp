#include "base/large_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "scan/scanner.h"

namespace tandoscan {
namespace {

// Every block, on either side of the size where blocks are mapped apart,
// can be written whole and given back; one mapped apart begins on a huge
// page.
TEST(LargeBlocks, BlocksOnEitherSideOfTheLargeSize) {
    using large_blocks::HUGE_PAGE;
    using large_blocks::LARGE_BYTES;
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, LARGE_BYTES - 1, LARGE_BYTES,
                                    LARGE_BYTES + 1, 3 * HUGE_PAGE + 5}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(large_blocks::allocate(bytes));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xa5, bytes);
        if (bytes > 0) {
            EXPECT_EQ(block[bytes - 1], 0xa5);
        }
        if (large_blocks::mapped_apart(bytes)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % HUGE_PAGE, 0u);
        }
        large_blocks::release(block, bytes);
    }
    EXPECT_FALSE(large_blocks::mapped_apart(large_blocks::LARGE_BYTES - 1));
}

// A list of hits growing by doubling past the large size keeps every hit
// as its blocks move from malloc to mappings of their own.
TEST(LargeBlocks, AHitListGrowsPastTheLargeSize) {
    hit_list hits;
    const std::int64_t n =
        3 * static_cast<std::int64_t>(large_blocks::LARGE_BYTES / sizeof(repeat_hit));
    for (std::int64_t i = 0; i < n; ++i) hits.push_back({i, i * 3 + 1});
    ASSERT_EQ(hits.size(), static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; i += 4099) {
        EXPECT_EQ(hits[static_cast<std::size_t>(i)].start, i);
        EXPECT_EQ(hits[static_cast<std::size_t>(i)].times, i * 3 + 1);
    }
    hit_list moved = std::move(hits);
    moved.shrink_to_fit();
    EXPECT_EQ(moved.back().start, n - 1);
}

}  // namespace
}  // namespace tandoscan
