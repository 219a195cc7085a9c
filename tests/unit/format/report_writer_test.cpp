#include "format/report_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "scan/repeat_table.h"
#include "input/sequence.h"
#include "sequence_support.h"

namespace tandoscan {

namespace {

using testing_support::assign_bases;

// The line of one repeat, built plainly.
std::string plain_line(std::string_view name, const char* dna, const repeat_record& r) {
    std::string unit(static_cast<std::size_t>(r.length), ' ');
    write_unit_text(unit.data(), dna, r);
    std::string line = ">";
    line += name;
    line += " Repeat: PATTERN ";
    line += unit;
    for (auto [label, value] : {std::pair{" LENGTH ", r.length},
                                {" TIMES ", r.times},
                                {" START ", r.start},
                                {" STOP ", r.stop},
                                {" ID ", r.id}}) {
        line += label;
        line += std::to_string(value);
    }
    return line + " \n";
}

// Passes of one line to many (a pass of a few lines is written another
// way than a longer one), some repeats dropped, units from one base to
// past a block, numbers of one digit to many, after text already there:
// every kept line as built plainly, and nothing else.
TEST(ReportWriter, LinesOfEveryPassLength) {
    std::mt19937_64 rng(404);
    for (int round = 0; round < 400; ++round) {
        const std::int64_t length = round % 4 == 0 ? 1 + static_cast<std::int64_t>(rng() % 60)
                                                   : 1 + static_cast<std::int64_t>(rng() % 6);
        const auto count = 1 + static_cast<std::size_t>(rng() % 12);
        std::string bases;
        for (std::size_t i = 0; i < 5000; ++i) bases += "acgt"[rng() % 4];
        sequence_buffer seq;
        assign_bases(seq, bases);
        repeat_table table;
        const std::int64_t scale = round % 3 == 0 ? 1 : 1000000007;
        for (std::size_t k = 0; k < count; ++k) {
            const auto start = 1 + static_cast<std::int64_t>(rng() % 4000);
            const auto times = 2 + static_cast<std::int64_t>(rng() % (round % 5 == 0 ? 100000 : 9));
            const std::int64_t id = rng() % 4 == 0 ? -1 : static_cast<std::int64_t>(k + 1) * scale;
            table.push_back({start, length, times, start + length * times, id});
        }
        const std::string name = round % 7 == 0 ? "" : "chr" + std::to_string(round);
        std::string want = "before", got = "before";
        std::int64_t kept = 0;
        for (const repeat_record& r : table) {
            if (r.id <= 0) continue;
            want += plain_line(name, seq.data(), r);
            ++kept;
        }
        EXPECT_EQ(append_report_lines(got, table, seq.data(), name), kept);
        ASSERT_EQ(got, want) << "round " << round;
    }
}

}  // namespace

}  // namespace tandoscan
