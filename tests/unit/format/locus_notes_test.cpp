// What the files say of a locus: its motifs, main motif, purity, kind and
// structure; and what each writer of loci writes, or leaves out, where its
// genotyper's rules bite.
#include "format/locus_notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "format/eh_writer.h"
#include "format/hipstr_writer.h"
#include "format/longtr_writer.h"
#include "format/trgt_writer.h"
#include "input/sequence.h"
#include "repeat_support.h"
#include "scan/filter.h"
#include "scan_support.h"
#include "sequence_support.h"

namespace tandoscan {
namespace {

using testing_support::assign_bases;
using testing_support::filter_repeats;
using testing_support::rec;

// The kept repeats of unit sizes 1 to 12 in `bases` (five copies of one
// base, three of a longer unit at least), sorted by start, then end, then
// unit length.
repeat_table scanned(const std::string& bases) {
    sequence_buffer seq;
    assign_bases(seq, bases);
    repeat_table all;
    for (std::int64_t size = 1; size <= 12; ++size) {
        repeat_table table;
        testing_support::scan_one(table, seq.data(), seq.size(), size, size == 1 ? 5 : 3);
        std::int64_t rank = 0;
        for (repeat_record& r : table) r.id = ++rank;
        filter_repeats(table, seq.data());
        for (const repeat_record& r : table)
            if (r.id >= 0) all.push_back(r);
    }
    std::sort(all.begin(), all.end(), [](const repeat_record& a, const repeat_record& b) {
        return std::tie(a.start, a.stop, a.length) < std::tie(b.start, b.stop, b.length);
    });
    return all;
}

// The loci of `repeats` (kept, sorted) over `bases`, joined at `gap`,
// with their notes.
struct loci_of {
    sequence_buffer seq;
    locus_table table;
    locus_batch batch;
    std::string id;
    loci_of(const std::string& bases, const repeat_table& repeats, std::int64_t gap,
            std::string record_id = "c")
        : id(std::move(record_id)) {
        assign_bases(seq, bases);
        std::vector<locus_member> members;
        for (const repeat_record& r : repeats) members.push_back(widen(r, seq.data(), seq.size()));
        join_loci(members, gap, NO_REACH, table);
        note_loci(table, table.loci, view(), batch);
    }
    record_view view() const { return {"name", seq.data(), seq.size(), id}; }
    std::string lines(const formatter& f) const {
        std::string text;
        f.append_loci(batch, view(), text);
        return text;
    }
};

std::string motifs_of(const locus_batch& b, std::size_t i) {
    std::string out;
    const locus_note& n = b.notes[i];
    for (std::size_t k = 0; k < n.motifs; ++k) {
        if (k > 0) out += ',';
        out += b.motif(n, k);
        out += '/';
        out += b.canonical(n, k);
    }
    return out;
}

TEST(LocusNotes, MotifsMainMotifPurityKindAndStructure) {
    struct row {
        const char* what;
        std::string bases;
        std::int64_t gap;
        const char *motifs, *main, *purity, *kind, *structure;
        bool touching;
    };
    const std::string t40(40, 't'), t44(44, 't');
    const std::vector<row> rows = {
        {"one repeat with a partial copy", "gacacacag", 0, "AC/AC", "AC", "1.000", "simple",
         "(AC)n", true},
        {"a poly-T broken by a C", "g" + t40 + "c" + t44 + "g", 1, "T/A", "T", "0.988",
         "interrupted", "(T)nC(T)n", false},
        // ac and ca read apart but one canonical motif: interrupted, not compound.
        {"one canonical motif read two ways", "acacacggcacaca", 2, "AC/AC,CA/AC", "AC", "0.857",
         "interrupted", "(AC)nGG(CA)n", false},
        {"overlapping repeats of three sizes", "gaaataaataaatatatatttttg", 0, "AAAT/AAAT,AT/AT,T/A",
         "AAAT", "1.000", "compound", "(AAAT)n(AT)n(T)n", true},
        // The copies' bases pick the main motif (ga: 10, ca: 6), not the order.
        {"the main motif covers most", "cacacaggtgagagagagag", 3, "CA/AC,GA/AG", "GA", "0.850",
         "compound", "(CA)nGGT(GA)n", false},
        // A tie goes to the first.
        {"a tie", "cacacaggtgagaga", 3, "CA/AC,GA/AG", "CA", "0.800", "compound", "(CA)nGGT(GA)n",
         false},
    };
    for (const row& r : rows) {
        const loci_of l(r.bases, scanned(r.bases), r.gap);
        ASSERT_EQ(l.table.loci.size(), 1u) << r.what;
        const locus_note& n = l.batch.notes[0];
        EXPECT_EQ(motifs_of(l.batch, 0), r.motifs) << r.what;
        EXPECT_EQ(l.batch.main_motif(n), r.main) << r.what;
        std::string purity, structure;
        char digits[24];
        purity.assign(digits, put_purity(digits, n));
        append_structure(structure, l.batch, l.table.loci[0], n, l.seq.data(), "n");
        EXPECT_EQ(purity, r.purity) << r.what;
        EXPECT_EQ(locus_kind_name(n.kind), r.kind) << r.what;
        EXPECT_EQ(structure, r.structure) << r.what;
        EXPECT_EQ(n.touching(), r.touching) << r.what;
    }
}

// `n` bases that hold no repeat: each base the first of a, c, g, t (in
// turn from a start drawn at random, seeded) that ends no three copies of
// a unit of up to 12 bases, nor four of one base.
std::string quiet_bases(std::size_t n) {
    std::mt19937 rng(3);
    std::string s;
    while (s.size() < n) {
        const std::size_t first = rng() % 4;
        for (std::size_t t = 0; t < 4; ++t) {
            s += "acgt"[(first + t) % 4];
            bool repeat = false;
            for (std::size_t k = 1; k <= 12 && !repeat; ++k) {
                const std::size_t copies = k == 1 ? 4 : 3;
                if (s.size() < copies * k) continue;
                repeat = true;
                for (std::size_t j = s.size() - copies * k; j + k < s.size() && repeat; ++j)
                    repeat = s[j] == s[j + k];
            }
            if (!repeat) break;
            s.pop_back();
        }
    }
    return s;
}

// Flanks of 1000 bases on either side for ExpansionHunter.
const std::string FLANK = quiet_bases(1010);

TEST(LocusWriters, ExpansionHunterTakesSeveralRepeatsWhereItsFormatAllows) {
    const eh_locus_formatter f;
    struct row {
        const char* what;
        std::string middle;  // between the flanks
        std::int64_t gap;
        std::string structure, regions;
    };
    const std::vector<row> rows = {
        // Each region holds whole copies: the partial t of (ta)n goes to the
        // bases between.
        {"an interruption between two repeats", "tatatatggagagag", 5, "(TA)*TG(GA)*",
         "[\"c:1010-1016\", \"c:1018-1024\"]"},
        // Repeats that overlap cannot both be regions: the main motif over the span.
        {"overlapping repeats", "gaaataaataaatatatatg", 0, "(AAAT)*", "\"c:1011-1029\""},
        // Bases ExpansionHunter does not read between them: the main motif
        // (ta and ga three copies each: the first).
        {"an interruption it cannot read", "gtatatatxxgagagag", 5, "(TA)*", "\"c:1011-1027\""},
        // Regions further apart than ExpansionHunter merges.
        {"repeats 501 bases apart", "ggtatatatgg" + quiet_bases(501) + "ggagagagagg", 600, "(GA)*",
         "\"c:1012-1532\""},
    };
    for (const row& r : rows) {
        const std::string bases = FLANK + r.middle + FLANK;
        const loci_of l(bases, scanned(bases), r.gap);
        ASSERT_EQ(l.table.loci.size(), 1u) << r.what;
        const std::string got = l.lines(f);
        EXPECT_NE(got.find("\"LocusStructure\": \"" + r.structure + "\""), std::string::npos)
            << r.what << ": " << got;
        EXPECT_NE(got.find("\"ReferenceRegion\": " + r.regions), std::string::npos)
            << r.what << ": " << got;
    }
}

TEST(LocusWriters, CatalogColumnsOfALocus) {
    const std::string flank = quiet_bases(260);
    // (ca)3 a partial c, ggt, then (ga)4 with the flank's first two bases:
    // 0-based 260 to 278, ga the main motif.
    const std::string bases = flank + "cacacacggtgagaga" + flank;
    const loci_of l(bases, scanned(bases), 5);
    EXPECT_EQ(l.lines(trgt_locus_formatter()),
              "c\t260\t278\tID=c_260_278_AG;MOTIFS=CA,GA;STRUC=(CA)nGGT(GA)n\n");
    // 18 bases of a period of 2: 9.0 copies.
    EXPECT_EQ(l.lines(hipstr_locus_formatter()), "c\t261\t278\t2\t9.0\tc_260_278_AG\n");
    EXPECT_EQ(l.lines(longtr_locus_formatter()), "c\t261\t278\tCA,GA\tc_260_278_AG\n");
    // Motifs of two lengths: LongTR would give the locus no period. Copies
    // in tenths, rounded half up: 18 bases of a period of 4, 4.5.
    const std::string two = flank + "ggaaataaataaatatatatgg" + flank;
    const loci_of mixed(two, scanned(two), 0);
    EXPECT_EQ(mixed.lines(longtr_locus_formatter()), "c\t263\t280\tAAAT\tc_262_280_AAAT\n");
    EXPECT_EQ(mixed.lines(hipstr_locus_formatter()), "c\t263\t280\t4\t4.5\tc_262_280_AAAT\n");
}

TEST(LocusWriters, CatalogsLeaveOutLociTheirGenotypersRefuse) {
    const std::string flank = quiet_bases(260);
    enum class kind { trgt, hipstr, eh };
    struct row {
        const char* what;
        kind k;
        std::string bases;
        std::string id;
        const char* log;
    };
    const std::vector<row> rows = {
        {"TRGT: a locus 250 bases from the start", kind::trgt, quiet_bases(250) + "tatatat" + flank,
         "c", " TRGT catalog: 1 loci left out"},
        {"TRGT: a record ID with '-'", kind::trgt, flank + "tatatat" + flank, "HLA-A",
         " TRGT catalog: 1 loci left out"},
        {"HipSTR: a main motif of 10 bases", kind::hipstr,
         flank + "gacgttgcaagacgttgcaagacgttgcaagg" + flank, "c",
         " HipSTR catalog: 1 loci left out"},
        {"ExpansionHunter: flanks past the record", kind::eh, flank + "tatatat" + flank, "c",
         " ExpansionHunter catalog: 1 loci left out"},
    };
    for (const row& r : rows) {
        const trgt_locus_formatter trgt;
        const hipstr_locus_formatter hipstr;
        const eh_locus_formatter eh;
        const formatter& f = r.k == kind::trgt     ? static_cast<const formatter&>(trgt)
                             : r.k == kind::hipstr ? static_cast<const formatter&>(hipstr)
                                                   : static_cast<const formatter&>(eh);
        const loci_of l(r.bases, scanned(r.bases), 0, r.id);
        ASSERT_EQ(l.table.loci.size(), 1u) << r.what;
        EXPECT_EQ(l.lines(f), "") << r.what;
        std::string log;
        f.append_end_log(log);
        EXPECT_EQ(log.rfind(r.log, 0), 0u) << r.what << ": " << log;
    }
}

}  // namespace
}  // namespace tandoscan
