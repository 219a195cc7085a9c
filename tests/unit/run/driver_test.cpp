#include "run/driver.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandoscan {
namespace {

// Each size's minimum: -minrep, or the -copies entry of that size (the
// last for larger sizes), raised to what -minlen asks of that size.
TEST(Driver, ScanPlanMinimaPerSize) {
    struct plan_case {
        const char* what;
        int lo, hi, minrep;
        std::vector<int> copies;
        int min_length;
        std::vector<std::int64_t> want;
    };
    const std::vector<plan_case> cases = {
        {"-minrep alone", 1, 4, 3, {}, 0, {3, 3, 3, 3}},
        {"-copies: the last entry for larger sizes",
         1,
         7,
         0,
         {10, 6, 4, 3},
         0,
         {10, 6, 4, 3, 3, 3, 3}},
        {"-copies holds over -minrep", 2, 3, 9, {10, 6, 4}, 0, {6, 4}},
        {"-copies longer than the range", 1, 2, 0, {5, 4, 3, 2}, 0, {5, 4}},
        {"-minlen raises the smaller minima", 1, 6, 2, {}, 9, {9, 5, 3, 3, 2, 2}},
        {"-minlen and -copies", 1, 5, 0, {10, 3}, 8, {10, 4, 3, 3, 3}},
        {"no size at all", 5, 3, 3, {}, 0, {}},
    };
    for (const plan_case& c : cases) {
        run_options o;
        o.range_start = c.lo;
        o.range_end = c.hi;
        o.min_num_reps = c.minrep;
        o.copies = c.copies;
        o.min_length = c.min_length;
        const scan_plan plan = plan_scan(o);
        EXPECT_EQ(plan.size_lo, c.lo) << c.what;
        EXPECT_EQ(plan.min_copies, c.want) << c.what;
    }
}

}  // namespace
}  // namespace tandoscan
