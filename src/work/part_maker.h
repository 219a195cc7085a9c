// Makes the parts of one task. Builders format into the current part and
// say where a part of a pass ends, where a pass ends and where a record
// begins; the maker either hands each part on as it ends (a record's
// passes, streamed), or lets one part grow over the whole task (a group of
// small records, handed on at once), marking the cuts the writing side
// needs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "format/format_plan.h"
#include "format/formatter.h"
#include "format/locus_notes.h"
#include "scan/repeat_table.h"
#include "work/part.h"
#include "work/text_pool.h"

namespace tandoscan {

class part_maker {
public:
    // Hands a finished part on; may wait.
    using hand_on_fn = std::function<void(part&&)>;
    // Waits until the next part's text may be made.
    using room_fn = std::function<void()>;

    enum class mode {
        streamed,  // every part of a pass handed on as it ends
        grown,     // one part growing over the task (see hand_on_past)
    };
    // With `mark_passes`, a grown part marks where each part of a pass and
    // each pass ends too (the writing side then writes pass by pass).
    // The texts of a streamed part take their room from `texts` (when
    // given) as its first text is made.
    part_maker(const format_plan& plan, mode m, bool mark_passes, hand_on_fn hand_on,
               room_fn room = {}, text_pool* texts = nullptr);

    part& current() { return part_; }
    const format_plan& plan() const { return plan_; }

    // Waits, in a streamed task, until the next part's text may be made.
    void make_room() {
        if (pool_ != nullptr && !taken_) {
            pool_->take(part_.texts);
            taken_ = true;
        }
        if (room_) room_();
    }
    // Has every formatter that takes passes (or, with `sorted`, every
    // sorted one) append the lines of the kept repeats of `batch`.
    void format(const repeat_table& batch, const record_view& record, bool sorted);
    // Has every writer of loci append the lines of `loci` of `table`.
    void format_loci(const locus_table& table, std::span<const locus> loci,
                     const record_view& record);

    // A grown part is handed on where a record begins once its texts and
    // log hold `bytes` (the next part goes on from there): record_ahead()
    // comes before the record's read lines.
    void hand_on_past(std::uint64_t bytes) { split_bytes_ = bytes; }
    void record_ahead();

    // A record begins here (its read lines are in the log already).
    void begin_record(const record_entry& entry) {
        part_.records.push_back(entry);
        mark(cut::kind::record, static_cast<std::int64_t>(part_.records.size() - 1));
    }
    // A part of a pass ends.
    void end_part();
    // A pass ends with the current part: its progress lines are in the log
    // already, or, with `count` not negative, made when it is written.
    void end_pass(std::int64_t count = -1);
    // Hands on what is left: a grown part, or the text after the last cut.
    void finish();

private:
    void mark(cut::kind what, std::int64_t value) {
        part_.cuts.push_back({what, value});
        for (const std::string& t : part_.texts) part_.at.push_back(t.size());
        part_.at.push_back(part_.log.size());
        part_.at.push_back(part_.marks.size());
    }
    void hand_on();

    const format_plan& plan_;
    const mode mode_;
    const bool mark_passes_;
    const hand_on_fn hand_on_;
    const room_fn room_;
    text_pool* const pool_;
    bool taken_ = false;  // the current part's texts have their room
    std::uint64_t split_bytes_ = UINT64_MAX;
    locus_batch loci_;  // room kept from batch to batch
    part part_;
};

}  // namespace tandoscan
