// A pass as the run makes it: the scanner's hits numbered, filtered and
// reported, a batch at a time.
#include "work/pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "format/bed_writer.h"
#include "format/eh_writer.h"
#include "format/gff_writer.h"
#include "format/report_writer.h"
#include "input/sequence.h"
#include "part_writer.h"
#include "scan/filter.h"
#include "scan_support.h"
#include "sequence_support.h"

namespace tandoscan {
namespace {

using namespace testing_support;

using testing_support::part_writer;

// What one pass writes: the text of the report, which is the plan's only formatter and so file 0,
// and the progress lines of the log.
struct pass_result {
    std::string report, log;
};

// The pass of one unit size over the whole record, with the report alone.
pass_result run_pass(const sequence_buffer& seq, std::int64_t size, std::int64_t min,
                     std::string_view name) {
    std::vector<hit_list> hits;
    // The plan runs from size to size, so it has a single slot and the pass's hits are all in
    // hits[0].
    find_repeats(hits, seq.data(), seq.size(), uniform_plan(size, size, min), {0, seq.size()});
    const report_formatter report;
    const format_plan plan{{&report}};
    part_writer writer(plan);
    part_maker maker(plan, part_maker::mode::streamed, false, [&](part&& p) { writer.write(p); });
    const record_view record{name, seq.data(), seq.size(), name};
    repeat_table scratch;
    pass_builder builder(record, size, maker, scratch);
    builder.add(hits[0]);
    // The builder ends its pass in the maker before the maker is told to finish; the writer's text
    // is read only after both, when no part is still open. The builder works in the caller's table
    // and must leave it empty.
    builder.finish();
    maker.finish();
    EXPECT_TRUE(scratch.empty());
    return {writer.written().files[0], writer.written().log};
}

// The ids a batch holding the whole pass is left with.
std::vector<std::int64_t> ids_after_filter(repeat_table table, const sequence_buffer& seq) {
    // Ranks start at 1 and are given before the filter runs. The filter leaves a dropped repeat in
    // the table with the id -1, so the result has one entry for each repeat found, and the later
    // ones keep their numbers.
    std::int64_t rank = 0;
    for (repeat_record& r : table) r.id = ++rank;
    filter_repeats(table, seq.data());
    std::vector<std::int64_t> ids;
    for (const repeat_record& r : table) ids.push_back(r.id);
    return ids;
}

// The count of repeats found appears twice, before the filter's result; only the last line holds
// the number kept.
std::string log_lines(int count, int kept) {
    return "Sorting " + std::to_string(count) +
           " repeat records\nEnd 1st sort\n"
           "Filtering repeats\nnreps=" +
           std::to_string(count) + "\nAFTER FILTERS nreps=" + std::to_string(kept) + "\n";
}

// LENGTH is that of the unit, not of the whole repeat, and STOP is one past the last base, counted
// from 1: "ca" 4 times from 1 stops at 1 + 2 * 4 = 9. The blank before the newline is part of the
// format.
std::string line(const std::string& name, const std::string& unit, std::int64_t times,
                 std::int64_t start, std::int64_t id) {
    const auto length = static_cast<std::int64_t>(unit.size());
    return ">" + name + " Repeat: PATTERN " + unit + " LENGTH " + std::to_string(length) +
           " TIMES " + std::to_string(times) + " START " + std::to_string(start) + " STOP " +
           std::to_string(start + length * times) + " ID " + std::to_string(id) + " \n";
}

// A sequence with the scan's unit size and least number of copies, and what must come out. count
// is the repeats found before filtering, so ids has that many entries, and kept is how many of
// them are not -1.
struct filter_case {
    const char* what;
    std::string bases;
    std::int64_t size, min;
    std::string report;
    int count, kept;
    std::vector<std::int64_t> ids;  // in start order
};

// One pass as the run makes it: the scanner fills the table, the filter
// numbers, drops and reports.
TEST(Pass, Passes) {
    // The report prints a unit from its second base on, its first base moved to the end:
    // "acacacac" from 1 shows as "ca", and "aaca" as "acaa". Runs with too few copies are not
    // counted at all: in "aaaaggnnnnccc" with a minimum of 3, gg gets no id, the n run takes 2 and
    // is dropped, and ccc is 3.
    const std::vector<filter_case> cases = {
        {"the walkthrough", "acacacac", 2, 3, line("s", "ca", 4, 1, 1), 1, 1, {1}},
        {"tata is ta twice", "atatatatatat", 4, 2, "", 1, 0, {-1}},
        {"the same bases with unit size 2",
         "atatatatatat",
         2,
         3,
         line("s", "ta", 6, 1, 1),
         1,
         1,
         {1}},
        {"cgacga is dropped at the divisor 3", "acgacgacgacgacgacg", 6, 2, "", 1, 0, {-1}},
        {"aaaa is dropped at the divisor 1", "aaaaaaaa", 4, 2, "", 1, 0, {-1}},
        {"acaa passes every divisor", "aacaaacaaaca", 4, 2, line("s", "acaa", 3, 1, 1), 1, 1, {1}},
        {"nn is dropped", "nnnnnn", 2, 3, "", 1, 0, {-1}},
        {"an is dropped", "nanananana", 2, 3, "", 1, 0, {-1}},
        {"unit size 1: only n drops",
         "aaaaggnnnnccc",
         1,
         3,
         line("s", "a", 4, 1, 1) + line("s", "c", 3, 11, 3),
         3,
         2,
         {1, -1, 3}},
        {"ids keep the gaps of dropped repeats",
         "acacacgtnanananatgtgtgcc",
         2,
         3,
         line("s", "ca", 3, 1, 1) + line("s", "gt", 3, 17, 3),
         3,
         2,
         {1, -1, 3}},
        {"one copy: the unit rotated within itself",
         "acgt",
         2,
         1,
         line("s", "ca", 1, 1, 1) + line("s", "gc", 1, 2, 2) + line("s", "tg", 1, 3, 3),
         3,
         3,
         {1, 2, 3}},
        {"one copy: an n after the unit does not drop it",
         "acnt",
         2,
         1,
         line("s", "ca", 1, 1, 1),
         3,
         1,
         {1, -1, -1}},
        {"one copy: a unit of one base", "an", 1, 1, line("s", "a", 1, 1, 1), 2, 1, {1, -1}},
    };
    for (const filter_case& c : cases) {
        SCOPED_TRACE(c.what);
        sequence_buffer seq;
        assign_bases(seq, c.bases);
        const pass_result out = run_pass(seq, c.size, c.min, "s");
        EXPECT_EQ(out.report, c.report);
        EXPECT_EQ(out.log, c.count == 0 ? "" : log_lines(c.count, c.kept));
        // The same case without builder, maker or writer: scanned and filtered as one table, which
        // shows the dropped repeats that the report leaves out.
        repeat_table table;
        testing_support::scan_one(table, seq.data(), seq.size(), c.size, c.min);
        EXPECT_EQ(ids_after_filter(table, seq), c.ids);
    }
}

TEST(Pass, NameHeadsEveryLine) {
    sequence_buffer seq;
    assign_bases(seq, "ttttgggg");
    EXPECT_EQ(run_pass(seq, 1, 2, "chr 7 with blanks").report,
              line("chr 7 with blanks", "t", 4, 1, 1) + line("chr 7 with blanks", "g", 4, 5, 2));
}

// Units longer than 250 bases are tested like any other.
TEST(Pass, LongUnits) {
    // A fixed seed gives the same units on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    auto random_unit = [&](std::size_t n) {
        std::string u;
        for (std::size_t i = 0; i < n; ++i) u.push_back("acgt"[rng() % 4]);
        return u;
    };
    std::string acg300;
    for (int i = 0; i < 100; ++i) acg300 += "acg";
    std::string plain300 = random_unit(300);
    // The expected result rests on this: had the random unit a shorter period, the filter would
    // drop it and the case that expects a line would be wrong.
    ASSERT_FALSE(is_periodic(plain300.data(), 300));
    const std::string half750 = random_unit(750);
    std::string plain1500 = random_unit(1500);
    struct unit_case {
        const char* what;
        std::string unit;
        bool kept;
    };
    // The dropped units differ in the divisor that shows their period: 3 for acg, 750 (half the
    // length) for the doubled piece, and 1 for the a's, as 257 is prime and has no other proper
    // divisor. The last is dropped for its n alone.
    const std::vector<unit_case> cases = {
        {"acg 100 times", acg300, false},
        {"300 bases without a period", plain300, true},
        {"a 750-base piece twice", half750 + half750, false},
        {"1500 bases without a period", plain1500, true},
        {"257 times a", std::string(257, 'a'), false},
        {"an n at the end of a long unit", plain300.substr(0, 299) + "n", false},
    };
    for (const unit_case& c : cases) {
        SCOPED_TRACE(c.what);
        sequence_buffer seq;
        // Two copies and nothing else, with a minimum of two, leave room for one repeat only,
        // starting at 1.
        assign_bases(seq, c.unit + c.unit);
        const auto length = static_cast<std::int64_t>(c.unit.size());
        const std::string rotated = c.unit.substr(1) + c.unit[0];
        EXPECT_EQ(run_pass(seq, length, 2, "s").report, c.kept ? line("s", rotated, 2, 1, 1) : "");
        // The fields are start, unit length, copies, stop and id; for 300 bases that is 1, 300, 2,
        // 601 and an id that ids_after_filter sets.
        const repeat_table table{{1, length, 2, 1 + 2 * length, 0}};
        EXPECT_EQ(ids_after_filter(table, seq), std::vector<std::int64_t>{c.kept ? 1 : -1});
    }
}

// A long ID cuts a pass, and a range of the sorted outputs, into parts of
// a few repeats each; joined as the driver joins them (a JSON array's
// separator between parts that have text), they are the text of the whole
// table formatted at once.
TEST(Pass, LongIdPartsJoinUp) {
    // The runs of g and t give the repeats between them room for the flanks that the
    // ExpansionHunter catalog needs. Each piece of ten bases holds "ac" four times, and its tt
    // ends the run, so the pass of size 2 has many repeats.
    std::string bases(1200, 'g');
    for (int i = 0; i < 40; ++i) bases += "acacacactt";
    bases += std::string(1200, 't');
    sequence_buffer seq;
    assign_bases(seq, bases);
    const std::string id(std::size_t{300} << 10, 'r');
    const record_view record{"r", seq.data(), seq.size(), id};
    // The part counts expected further down are worked out for three repeats to a part, so the
    // test stops here if the limit gives another number.
    ASSERT_EQ(part_repeats(record), 3u);
    const bed_formatter bed({"", true}, 0, false);
    const eh_formatter eh;
    const gff_formatter gff;
    const format_plan plan{{&bed, &eh, &gff}};
    const scan_plan scan = uniform_plan(1, 2, 2);
    std::vector<hit_list> hits;
    find_repeats(hits, seq.data(), seq.size(), scan, {0, seq.size()});
    // The whole of each, formatted at once: the pass of size 2 (ids its
    // ranks) and every size sorted (ids not ranks).
    repeat_table pass, sorted;
    // Slot 0 is unit size 1 and slot 1 is size 2. An id of 0 still counts as kept, since only a
    // negative one marks a dropped repeat. The pass keeps its dropped rows, which the formatters
    // skip, while the sorted table takes the kept ones alone.
    for (std::size_t slot = 0; slot < hits.size(); ++slot) {
        const std::int64_t size = scan.size_at(slot);
        repeat_table one;
        std::int64_t rank = 0;
        for (const repeat_hit& h : hits[slot])
            one.push_back(
                {h.start, size, h.copies(), h.start + size * h.copies(), slot == 1 ? ++rank : 0});
        filter_repeats(one, seq.data());
        if (slot == 1) pass = one;
        for (const repeat_record& r : one)
            if (r.id >= 0) sorted.push_back(r);
    }
    // No two repeats of one unit size share a start, so the three keys leave no ties and the order
    // is fully settled.
    std::sort(sorted.begin(), sorted.end(), [](const repeat_record& a, const repeat_record& b) {
        return std::tuple(a.start, a.stop, a.length) < std::tuple(b.start, b.stop, b.length);
    });
    // At least ten rows at three to a part make four parts or more, so there are several joins to
    // check.
    ASSERT_GT(pass.size(), 9u);
    std::vector<std::string> want(3);
    std::vector<entry_mark> marks;
    bed.append_batch(pass, record, want[0], marks);
    eh.append_batch(sorted, record, want[1], marks);
    gff.append_batch(sorted, record, want[2], marks);
    // The pass, then the sorted outputs' range ended as a pass, through one
    // maker and one writer; every part handed on is counted, and those of
    // the range that hold text.
    separator_sink eh_sink(EH_SEPARATOR);
    // Sinks go by the formatter's place in the plan. Only the catalog needs a separator between
    // parts; the BED and GFF3 texts simply follow one another.
    part_writer writer(plan, {nullptr, &eh_sink, nullptr});
    std::size_t parts = 0, with_text = 0;
    cut::kind last_cut = cut::kind::record;
    part_maker maker(plan, part_maker::mode::streamed, false, [&](part&& p) {
        ++parts;
        for (const std::string& t : p.texts)
            if (!t.empty()) {
                ++with_text;
                break;
            }
        if (!p.cuts.empty()) last_cut = p.cuts.back().what;
        writer.write(p);
    });
    repeat_table scratch;
    pass_builder builder(record, 2, maker, scratch);
    builder.add(hits[1]);
    builder.finish();
    maker.finish();
    // This rounds up, so 10 rows make 4 parts. Dropped rows count too, as a part is cut by the
    // repeats it is given, not by the lines it ends up with.
    EXPECT_EQ(parts, (pass.size() + 2) / 3);
    EXPECT_EQ(last_cut, cut::kind::pass);
    with_text = 0;
    // Set back so that the check after the sorted range cannot pass on the cut left by the first
    // pass.
    last_cut = cut::kind::record;
    sorted_scratch sorted_tables;
    ASSERT_TRUE(build_sorted(record, scan, hits, maker, sorted_tables));
    // build_sorted leaves the end of the range to its caller, and without this call the last cut
    // would not be that of a pass.
    maker.end_pass();
    maker.finish();
    // Parts with text are counted here, not all parts, because one that only marks the end of the
    // range may hold none.
    EXPECT_EQ(with_text, (sorted.size() + 2) / 3);
    EXPECT_EQ(last_cut, cut::kind::pass);
    EXPECT_EQ(writer.written().files, want);
}

// The sorted outputs' lines of many unit sizes at once are those of every
// size's kept repeats sorted by start, then end, then unit length: sizes
// that share starts and ends, dropped repeats among them, and sizes with
// no repeat at all.
TEST(Pass, SortedOutputsOfEverySizeAreInOrder) {
    std::mt19937 rng(9090);
    // The rounds draw from one generator, so the bases of a round depend on all those before it;
    // to repeat a failing round, run the earlier ones too.
    for (int round = 0; round < 40; ++round) {
        std::string bases;
        while (bases.size() < 2000) {
            std::string unit;
            // Units have 1 to 6 bases from the first 1 to 4 letters, by round: with a alone nearly
            // every longer unit has a shorter period and is dropped, with all four most are kept.
            // About one base in 50 is an n.
            const std::size_t length = 1 + rng() % 6;
            for (std::size_t i = 0; i < length; ++i)
                unit.push_back(rng() % 50 == 0 ? 'n' : "acgt"[rng() % (1 + round % 4)]);
            for (std::size_t copies = 1 + rng() % 8; copies > 0; --copies) bases += unit;
        }
        sequence_buffer seq;
        assign_bases(seq, bases);
        const record_view record{"r", seq.data(), seq.size(), "r"};
        // Round 0 scans size 1 alone with two copies at least, round 29 sizes 1 to 30 with three.
        const scan_plan scan = uniform_plan(1, 1 + round % 30, 2 + round % 2);
        std::vector<hit_list> hits;
        find_repeats(hits, seq.data(), seq.size(), scan, {0, seq.size()});
        repeat_table sorted;
        for (std::size_t slot = 0; slot < hits.size(); ++slot) {
            const std::int64_t size = scan.size_at(slot);
            repeat_table one;
            for (const repeat_hit& h : hits[slot])
                one.push_back({h.start, size, h.copies(), h.start + size * h.copies(), 0});
            filter_repeats(one, seq.data());
            for (const repeat_record& r : one)
                if (r.id >= 0) sorted.push_back(r);
        }
        std::sort(sorted.begin(), sorted.end(), [](const repeat_record& a, const repeat_record& b) {
            return std::tuple(a.start, a.stop, a.length) < std::tuple(b.start, b.stop, b.length);
        });
        const gff_formatter gff;
        const format_plan plan{{&gff}};
        // One empty string, like the writer's single file, so a round without kept repeats
        // compares equal as well.
        std::vector<std::string> want(1);
        std::vector<entry_mark> marks;
        gff.append_batch(sorted, record, want[0], marks);
        part_writer writer(plan);
        part_maker maker(plan, part_maker::mode::streamed, false,
                         [&](part&& p) { writer.write(p); });
        sorted_scratch tables;
        // The result tells whether any repeat was kept, and must agree with the plainly made
        // table, also when that is empty.
        ASSERT_EQ(build_sorted(record, scan, hits, maker, tables), !sorted.empty());
        maker.end_pass();
        maker.finish();
        ASSERT_EQ(writer.written().files, want) << "round " << round;
    }
}

}  // namespace
}  // namespace tandoscan
