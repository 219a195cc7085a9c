// The formatting side of a run: the formatter of every output, in the
// order of the run's list of outputs (a part's texts follow it).
#pragma once

#include <vector>

#include "format/formatter.h"

namespace tandoscan {

struct format_plan {
    std::vector<const formatter*> formatters;
    bool any_sorted() const {
        for (const formatter* f : formatters)
            if (f->sorted()) return true;
        return false;
    }
};

}  // namespace tandoscan
