#include "scan/loci.h"

#include <algorithm>

namespace tandoscan {

// The bases before the repeat that equal the base a unit further on, and
// those after it that equal the base a unit before, fewer than a unit
// each. The zero bytes after the record end the right side.
locus_member widen(const repeat_record& r, const char* dna, std::int64_t bases) {
    const std::int64_t start = r.start - 1, stop = r.stop - 1, k = r.length;
    std::int64_t from = start;
    while (from > 0 && start - from + 1 < k && dna[from - 1] == dna[from - 1 + k]) --from;
    std::int64_t to = stop;
    while (to < bases && to - stop + 1 < k && dna[to] == dna[to - k]) ++to;
    return {r, from, to};
}

std::int64_t join_loci(std::span<const locus_member> members, std::int64_t gap, std::int64_t reach,
                       locus_table& out) {
    std::size_t i = 0;
    // Members of the locus open before are not ours.
    for (; i < members.size() && members[i].from <= reach; ++i)
        reach = std::max(reach, reach_of(members[i], gap));
    for (; i < members.size(); ++i) {
        const locus_member& m = members[i];
        if (out.loci.empty() || !join_last(out, m, gap, reach)) {
            out.loci.push_back({m.from, m.to, out.members.size(), 1});
            out.members.push_back(m);
            reach = reach_of(m, gap);
        }
    }
    return reach;
}

bool join_last(locus_table& out, const locus_member& m, std::int64_t gap, std::int64_t& reach) {
    if (m.from > reach) return false;
    locus& l = out.loci.back();
    l.from = std::min(l.from, m.from);
    l.to = std::max(l.to, m.to);
    ++l.count;
    out.members.push_back(m);
    reach = std::max(reach, reach_of(m, gap));
    return true;
}

}  // namespace tandoscan
