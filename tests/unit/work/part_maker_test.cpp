// The parts of a task: streamed, each handed on at its cut; grown, one
// part over the whole task with its cuts marked; either way written to the
// same bytes.
#include "work/part_maker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "part_writer.h"

namespace tandoscan {
namespace {

using namespace testing_support;

using testing_support::part_writer;
using testing_support::same_streams;

// A line of its tag and the repeat's start for each kept repeat, with no
// newline (so that a part shows on one line); the first output notes an
// entry for each line in the marks.
class tag_formatter final : public formatter {
public:
    tag_formatter(char tag, std::string_view separator, bool sorted, bool marks)
        : tag_(tag), separator_(separator), sorted_(sorted), marks_(marks) {}
    // Joins its batches within a text by its separator, as a JSON array's
    // entries are (between parts, the writer's sink puts it).
    std::int64_t append_batch(const repeat_table& batch, const record_view&, std::string& text,
                              std::vector<entry_mark>& marks) const override {
        std::int64_t lines = 0;
        for (const repeat_record& r : batch) {
            if (r.id < 0) continue;
            if (lines == 0 && !text.empty()) text += separator_;
            if (marks_) marks.push_back({text.size(), 1});
            text += tag_;
            text += std::to_string(r.start);
            ++lines;
        }
        return lines;
    }
    bool sorted() const override { return sorted_; }
    std::string_view separator() const { return separator_; }

private:
    char tag_;
    std::string_view separator_;
    bool sorted_, marks_;
};

const tag_formatter a('a', "", false, true), b('b', ",", false, false), c('c', ";", true, false);
const format_plan plan{{&a, &b, &c}};
// The writer's side of the separators.
separator_sink b_sink(b.separator()), c_sink(c.separator());
std::vector<text_sink*> sinks() { return {nullptr, &b_sink, &c_sink}; }
const char dna[] = "acgt\0\0\0\0";
const record_view record{"r", dna, 4, "r"};

// A part as one line: the texts and the log, each followed by '|', then
// its cuts, each its kind (r: a record, with its entry's place in the list
// and its index; p: a part; s: a pass, with its count if any) and its
// positions.
std::string shown(const part& p) {
    std::string s;
    for (const std::string& t : p.texts) {
        s += t;
        s += '|';
    }
    s += p.log;
    s += '/';
    const std::size_t stride = p.texts.size() + 2;
    for (std::size_t k = 0; k < p.cuts.size(); ++k) {
        const cut& x = p.cuts[k];
        if (k > 0) s += ' ';
        if (x.what == cut::kind::record) {
            s += 'r';
            s += std::to_string(x.value);
            s += ':';
            s += std::to_string(p.records.at(static_cast<std::size_t>(x.value)).index);
        } else {
            s += x.what == cut::kind::part ? 'p' : 's';
            if (x.value >= 0) s += std::to_string(x.value);
        }
        s += '@';
        for (std::size_t i = 0; i < stride; ++i) {
            if (i > 0) s += ',';
            s += std::to_string(p.at.at(k * stride + i));
        }
    }
    return s;
}

// Runs `script` on `maker`, its steps parted by blanks: r a record begins
// (its indexes 10, 11, ...); b or o then starts, a batch of repeats
// formatted for the outputs that take passes or for the sorted ones, x a
// repeat dropped; l a progress line; p a part ends; s a pass ends, with
// its count if one follows; f the end.
void run(part_maker& maker, std::string_view script) {
    std::uint64_t records = 10;
    while (!script.empty()) {
        const std::size_t blank = script.find(' ');
        const std::string_view step = script.substr(0, blank);
        script = blank == std::string_view::npos ? std::string_view() : script.substr(blank + 1);
        const std::string_view rest = step.substr(1);
        switch (step[0]) {
            case 'r': {
                record_entry entry;
                entry.view = record;
                entry.index = records++;
                maker.begin_record(entry);
                break;
            }
            case 'b':
            case 'o': {
                repeat_table batch;
                for (char d : rest)
                    batch.push_back({d == 'x' ? 0 : d - '0', 1, 1, 1, d == 'x' ? -1 : 1});
                maker.format(batch, record, step[0] == 'o');
                break;
            }
            case 'l': maker.current().log += "L"; break;
            case 'p': maker.end_part(); break;
            case 's': maker.end_pass(rest.empty() ? -1 : std::stoll(std::string(rest))); break;
            case 'f': maker.finish(); break;
            default: FAIL() << "no step " << step;
        }
    }
}

struct made {
    std::vector<std::string> parts;
    testing_support::streams written;
};

made make(part_maker::mode mode, bool mark_passes, std::string_view script) {
    made m;
    part_writer writer(plan, sinks());
    part_maker maker(plan, mode, mark_passes, [&](part&& p) {
        m.parts.push_back(shown(p));
        writer.write(p);
    });
    run(maker, script);
    m.written = writer.written();
    return m;
}

TEST(PartMaker, PartsAndTheirCuts) {
    using mode = part_maker::mode;
    struct maker_case {
        const char* what;
        mode m;
        bool mark_passes;
        const char* script;
        std::vector<std::string> parts;
    };
    const std::vector<maker_case> cases = {
        {"streamed: each part handed on at its cut, the next begun empty",
         mode::streamed,
         false,
         "r b12 p b3 l s f",
         {"a1a2|b1b2||/r0:10@0,0,0,0,0 p@4,4,0,0,2", "a3|b3||L/s@2,2,0,1,1"}},
        {"streamed: passes marked or not alike",
         mode::streamed,
         true,
         "r b12 p b3 l s f",
         {"a1a2|b1b2||/r0:10@0,0,0,0,0 p@4,4,0,0,2", "a3|b3||L/s@2,2,0,1,1"}},
        {"grown: one part, its record cuts marked",
         mode::grown,
         false,
         "r b12 p b3 l s f",
         {"a1a2a3|b1b2,b3||L/r0:10@0,0,0,0,0"}},
        {"grown with passes marked: the part's and pass's ends too",
         mode::grown,
         true,
         "r b12 p b3 l s f",
         {"a1a2a3|b1b2,b3||L/r0:10@0,0,0,0,0 p@4,4,0,0,2 s@6,7,0,1,3"}},
        {"grown: a pass whose progress lines are made when written is marked",
         mode::grown,
         false,
         "r b12 s7 f",
         {"a1a2|b1b2||/r0:10@0,0,0,0,0 s7@4,4,0,0,2"}},
        {"a batch that keeps nothing adds no separator",
         mode::streamed,
         false,
         "b1 bx b2 p f",
         {"a1a2|b1,b2||/p@4,5,0,0,2"}},
        {"no separator at a part's start (the writer's)",
         mode::streamed,
         false,
         "b1 p b2 p f",
         {"a1|b1||/p@2,2,0,0,1", "a2|b2||/p@2,2,0,0,1"}},
        {"a pass's end without text is handed on",
         mode::streamed,
         false,
         "bx s5 f",
         {"|||/s5@0,0,0,0,0"}},
        {"sorted batches reach the sorted outputs alone",
         mode::grown,
         true,
         "r o21 o3 s b1 s f",
         {"a1|b1|c2c1;c3|/r0:10@0,0,0,0,0 s@0,0,7,0,0 s@2,2,7,0,1"}},
        {"a group: the separator between two records' texts is the later one's",
         mode::grown,
         false,
         "r b1 s r bx s r b2 s f",
         {"a1a2|b1,b2||/r0:10@0,0,0,0,0 r1:11@2,2,0,0,1 r2:12@2,2,0,0,1"}},
        {"streamed: nothing made, nothing handed on", mode::streamed, false, "f", {}},
        {"grown: nothing made, nothing handed on", mode::grown, true, "f", {}},
        {"a record without lines is handed on", mode::grown, false, "r f", {"|||/r0:10@0,0,0,0,0"}},
    };
    for (const maker_case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(make(k.m, k.mark_passes, k.script).parts, k.parts);
    }
}

// Whatever the mode, the parts write the same bytes: the separators the
// writer puts between parts are those a grown part holds within, and
// there are none around a text that stays empty.
TEST(PartMaker, StreamedAndGrownWriteTheSameBytes) {
    const char* scripts[] = {
        "r b12 p b3 l s r b4 s f",
        "r bx p b1 s r bx s r b2 p bx s r o12 o3 s b1 s f",
        "r o1 p ox p o2 s r ox s r o3 s f",
        "r b1 p b2 p b3 s7 r b4 s f",
        "r b1 s f",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const made streamed = make(part_maker::mode::streamed, false, script);
        EXPECT_NE(streamed.written.files, std::vector<std::string>(3));
        EXPECT_TRUE(
            same_streams(make(part_maker::mode::grown, false, script).written, streamed.written));
        EXPECT_TRUE(
            same_streams(make(part_maker::mode::grown, true, script).written, streamed.written));
    }
}

// What the records' views point into goes on from part to part.
TEST(PartMaker, EveryPartKeepsWhatTheRecordsPointInto) {
    const auto kept = std::make_shared<int>(7);
    std::vector<std::shared_ptr<const void>> keeps;
    part_maker maker(plan, part_maker::mode::streamed, false,
                     [&](part&& p) { keeps.push_back(p.keep); });
    maker.current().keep = kept;
    run(maker, "r b1 p b2 p b3 s f");
    ASSERT_EQ(keeps.size(), 3u);
    for (const std::shared_ptr<const void>& k : keeps) EXPECT_EQ(k, kept);
}

}  // namespace
}  // namespace tandoscan
