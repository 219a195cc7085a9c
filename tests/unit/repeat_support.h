// Test helper around repeat records: one as the filter leaves it.
#pragma once

#include <cstdint>

#include "scan/repeat_table.h"

namespace tandoscan::testing_support {

// A repeat record of `times` copies of a `length`-base unit from `start`:
// kept with rank `id`, or dropped with id -1.
inline repeat_record rec(std::int64_t start, std::int64_t length, std::int64_t times,
                         std::int64_t id = 1) {
    return {start, length, times, start + length * times, id};
}

}  // namespace tandoscan::testing_support
