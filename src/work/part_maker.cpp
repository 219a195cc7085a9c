/*
 * Formats batches into a current part, text i belonging to formatter i of the plan, and decides
 * when that part leaves. Streamed, the end of a part or a pass cuts it and hands it on; grown, it
 * stays until a record begins past the byte limit or finish() is called. finish() comes last, or
 * text after the last hand-on stays behind.
 */
#include "work/part_maker.h"

#include <utility>

namespace tandoscan {

part_maker::part_maker(const format_plan& plan, mode m, bool mark_passes, hand_on_fn hand_on,
                       room_fn room, text_pool* texts)
    : plan_(plan),
      mode_(m),
      mark_passes_(mark_passes && m == mode::grown),
      hand_on_(std::move(hand_on)),
      room_(std::move(room)),
      pool_(texts) {
    part_.texts.resize(plan_.formatters.size());
}

void part_maker::format(const repeat_table& batch, const record_view& record, bool sorted) {
    for (std::size_t i = 0; i < plan_.formatters.size(); ++i) {
        const formatter& f = *plan_.formatters[i];
        if (f.sorted() == sorted && !f.takes_loci())
            f.append_batch(batch, record, part_.texts[i], part_.marks);
    }
}

void part_maker::format_loci(const locus_table& table, std::span<const locus> loci,
                             const record_view& record) {
    note_loci(table, loci, record, loci_);
    for (std::size_t i = 0; i < plan_.formatters.size(); ++i) {
        const formatter& f = *plan_.formatters[i];
        if (f.takes_loci()) f.append_loci(loci_, record, part_.texts[i]);
    }
}

void part_maker::record_ahead() {
    // Without a cut no record has begun in this part, so it is not split, whatever its size.
    if (mode_ != mode::grown || split_bytes_ == UINT64_MAX || part_.cuts.empty()) return;
    std::uint64_t held = part_.log.size();
    for (const std::string& t : part_.texts) held += t.size();
    if (held >= split_bytes_) hand_on();
}

void part_maker::end_part() {
    if (mode_ == mode::grown) {
        if (mark_passes_) mark(cut::kind::part, -1);
        return;
    }
    // A part of nothing (a piece that ended where its last batch did) is
    // no part.
    if (part_.empty()) return;
    mark(cut::kind::part, -1);
    hand_on();
}

void part_maker::end_pass(std::int64_t count) {
    if (mode_ == mode::grown) {
        // A count means progress lines still to be made, so the cut is needed even where passes
        // are not marked.
        if (mark_passes_ || count >= 0) mark(cut::kind::pass, count);
        return;
    }
    // Unlike end_part(), this cuts an empty part too: the pass's last text may have left with an
    // earlier part.
    mark(cut::kind::pass, count);
    hand_on();
}

void part_maker::finish() {
    if (!part_.empty()) hand_on();
}

void part_maker::hand_on() {
    part next;
    next.texts.resize(plan_.formatters.size());
    // The record may go on into the next part, whose views need the same owner.
    next.keep = part_.keep;
    taken_ = false;
    // part_ is refilled in place, so a reference from current() stays valid.
    hand_on_(std::exchange(part_, std::move(next)));
}

}  // namespace tandoscan
