/*
 * Gathers what the locus writers need in one pass over the members, then formats parts of it.
 * note_loci refills a batch whose flat arrays are tied by indexes: a note points at its run of
 * motifs, a motif at its letters, and member_motif is read relative to member_base. The members of
 * the loci passed in must therefore follow one another in the table without gaps.
 */
#include "format/locus_notes.h"

#include <algorithm>

#include "format/motif.h"
#include "base/text.h"

namespace tandoscan {

std::string_view locus_kind_name(locus_kind kind) {
    switch (kind) {
        case locus_kind::simple: return "simple";
        case locus_kind::interrupted: return "interrupted";
        case locus_kind::compound: return "compound";
    }
    return "simple";
}

void note_loci(const locus_table& table, std::span<const locus> loci, const record_view& record,
               locus_batch& out) {
    out.table = &table;
    out.loci = loci;
    out.member_base = loci.empty() ? 0 : loci.front().first;
    out.notes.clear();
    out.motifs.clear();
    out.member_motif.clear();
    out.letters.clear();
    out.notes.reserve(loci.size());
    std::string unit, canonical, scratch;
    for (const locus& l : loci) {
        locus_note n{out.motifs.size(), 0, 0, 0, l.to - l.from, locus_kind::simple};
        // The furthest end reached so far, so overlaps count once: members 0-10 and 6-15 add 10,
        // then 15 - 10 = 5. This needs members in order of start.
        std::int64_t covered_to = l.from;
        for (const locus_member& m : table.members_of(l)) {
            const repeat_record& r = m.repeat;
            unit.clear();
            append_upper(unit, std::string_view(record.dna + (r.start - 1),
                                                static_cast<std::size_t>(r.length)));
            std::size_t i = 0;
            for (; i < n.motifs; ++i)
                if (out.motif(n, i) == unit) break;
            if (i == n.motifs) {
                canonical_motif(unit, canonical, scratch);
                // The offset is taken before the letters are appended. The canonical form is as
                // long as the unit, so one length serves both.
                out.motifs.push_back({static_cast<std::uint32_t>(out.letters.size()),
                                      static_cast<std::uint32_t>(unit.size()), 0});
                out.letters += unit;
                out.letters += canonical;
                ++n.motifs;
            }
            out.motifs[n.first_motif + i].bases += r.times * r.length;
            out.member_motif.push_back(static_cast<std::uint32_t>(i));
            if (m.to > covered_to) {
                n.covered += m.to - std::max(m.from, covered_to);
                covered_to = m.to;
            }
        }
        // The strict comparison keeps the earlier motif on a tie.
        for (std::size_t i = 1; i < n.motifs; ++i)
            if (out.motifs[n.first_motif + i].bases > out.motifs[n.first_motif + n.main].bases)
                n.main = i;
        if (l.count > 1) {
            n.kind = locus_kind::interrupted;
            // Motifs that differ only by rotation or strand, such as AC and GT, share a canonical
            // form and stay interrupted.
            for (std::size_t i = 1; i < n.motifs; ++i)
                if (out.canonical(n, i) != out.canonical(n, 0)) n.kind = locus_kind::compound;
        }
        out.notes.push_back(n);
    }
}

char* put_purity(char* p, const locus_note& n) {
    const std::int64_t length = std::max<std::int64_t>(1, n.length);
    // Adding length before dividing by twice it rounds half up: 41 of 42 gives 82042 / 84 = 976,
    // written 0.976.
    const std::int64_t thousandths = (n.covered * 2000 + length) / (2 * length);
    p = put_int(p, thousandths / 1000);
    *p++ = '.';
    const std::int64_t rest = thousandths % 1000;
    *p++ = static_cast<char>('0' + rest / 100);
    *p++ = static_cast<char>('0' + rest / 10 % 10);
    *p++ = static_cast<char>('0' + rest % 10);
    return p;
}

void append_structure(std::string& out, const locus_batch& batch, const locus& l,
                      const locus_note& n, const char* dna, std::string_view repeat_mark) {
    std::int64_t covered_to = l.from;
    // Counts members across the whole table, as motif_of expects.
    std::size_t k = l.first;
    for (const locus_member& m : batch.members_of(l)) {
        if (m.from > covered_to)
            append_upper(out, std::string_view(dna + covered_to,
                                               static_cast<std::size_t>(m.from - covered_to)));
        out += '(';
        out += batch.motif(n, batch.motif_of(k++));
        out += ')';
        out += repeat_mark;
        // A member nested in an earlier one must not pull this back, or bases already covered
        // would be written as a gap.
        covered_to = std::max(covered_to, m.to);
    }
}

}  // namespace tandoscan
