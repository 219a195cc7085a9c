// One pass: the repeats of one unit size in one record, numbered, filtered
// and handed to every output's formatter, a batch at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "format/formatter.h"
#include "scan/scanner.h"

namespace tandoscan {

// Repeats formatted per part: bounds what a pass holds in memory.
inline constexpr std::size_t PASS_BATCH = std::size_t{1} << 13;

// A record whose ID is long has its batches formatted in several parts,
// each of as many repeats as hold about this many bytes of ID (one repeat
// at least): every line of a file that names records by ID holds the ID,
// and a part is made whole before it is written.
inline constexpr std::size_t PART_ID_BYTES = std::size_t{1} << 20;

// The repeats of a part of `record`'s passes: PASS_BATCH, fewer for a long
// ID. Parts so cut join up to the same text.
std::size_t part_repeats(const record_view& record);

// The formatting side of a run: the formatter of every output, in the
// order of the run's list of outputs (a part's texts follow it).
struct format_plan {
    std::vector<const formatter*> formatters;
    bool any_sorted() const;
};

// Drops the unwanted repeats of `batch` (whose ids hold their ranks) and
// has every formatter of `plan` that takes passes append the lines of the
// others to its text of `part`. Returns how many repeats are kept.
std::int64_t process_repeats(repeat_table& batch, const record_view& record,
                             const format_plan& plan, pass_output& part);

// The progress lines that end a pass of `count` repeats, `kept` of them
// kept.
void append_pass_log(std::string& log, const format_plan& plan, std::int64_t count,
                     std::int64_t kept);

// One pass built from its hits as they come, a list at a time, in order:
// the hits need not all be held at once. `emit` receives the pass's parts
// in order; the last part, made by finish(), carries the pass's progress
// lines. A pass without hits emits nothing. `before_part`, when given, is
// called before each part that holds repeats is formatted (it may wait for
// room). The record, the plan and both functions must outlive the builder.
//
// A builder may also make one piece of a pass: the hits after the first
// `ranks_before` of it, begun at a part's edge (a multiple of PASS_BATCH),
// so that its parts are those the whole pass would have. A piece that
// does not end the pass ends on a part's edge too, and is not finished;
// the last one ends with end_piece(), its last part without the progress
// lines, which need what every piece kept.
class pass_builder {
public:
    pass_builder(const record_view& record, std::int64_t size, const format_plan& plan,
                 const std::function<void(pass_output&&)>& emit,
                 const std::function<void()>* before_part = nullptr,
                 std::int64_t ranks_before = 0);
    // A builder whose parts, the progress lines included, all join `text`
    // (a batch of records made as one text): nothing is emitted. Its
    // repeats are gathered in `scratch` (empty; given back empty), which
    // keeps its room from pass to pass.
    pass_builder(const record_view& record, std::int64_t size, const format_plan& plan,
                 pass_output& text, repeat_table& scratch);
    // The next hits of the pass, after those added before.
    void add(std::span<const repeat_hit> hits);
    void finish();
    void end_piece();
    // Repeats kept so far in the parts made.
    std::int64_t kept() const { return kept_; }

private:
    void flush();
    void format_batch();
    void hand_on();

    const record_view& record_;
    const std::int64_t size_;
    const format_plan& plan_;
    const std::function<void(pass_output&&)>* emit_;  // null: parts join part_
    const std::function<void()>* before_part_;
    repeat_table own_batch_;
    repeat_table& batch_;  // own_batch_, or the scratch table given
    pass_output own_;
    pass_output& part_;  // own_, or the text every part joins
    std::int64_t count_ = 0;  // the last rank given
    std::int64_t kept_ = 0;
};

// Numbers, filters and formats the hits of `size` found in `record` (the
// lists, one per range of the record, in range order). `emit` receives the
// pass's parts in order; the last part carries the pass's progress lines.
// A pass without hits emits nothing.
void build_pass(const record_view& record, std::int64_t size,
                const std::vector<const hit_list*>& lists, const format_plan& plan,
                const std::function<void(pass_output&&)>& emit);

// The parts of the sorted outputs for one range of `record`, a batch of
// repeats each: the kept repeats of every size of `scan` among `hits` (one
// list per slot of the plan), sorted by start, then end, then unit length.
// Emits nothing when no repeat is kept. `before_part`, when given, is
// called before each part is formatted (it may wait for room).
void build_sorted(const record_view& record, const scan_plan& scan,
                  const std::vector<hit_list>& hits, const format_plan& plan,
                  const std::function<void(pass_output&&)>& emit,
                  const std::function<void()>* before_part = nullptr);

// The bytes of the tables build_sorted holds for `hits` at most.
std::uint64_t sorted_table_bytes(const std::vector<hit_list>& hits);

// Scratch tables of append_sorted, which keep their room from record to
// record.
struct sorted_scratch {
    repeat_table kept, one_size;
};

// The sorted outputs' lines of a whole small record, for a batch of
// records made as one text: the kept repeats of every size, sorted as
// build_sorted sorts them, join each sorted output's text of `text` at
// once, after its separator when both that text and the record's lines
// have some (as parts written one after the other would be joined).
// Returns whether some repeat is kept (build_sorted would emit a part).
bool append_sorted(const record_view& record, const scan_plan& scan,
                   const std::vector<hit_list>& hits, const format_plan& plan, pass_output& text,
                   sorted_scratch& scratch);

}  // namespace tandoscan
