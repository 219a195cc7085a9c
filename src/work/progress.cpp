/*
 * Builds a run's progress text by appending to the caller's log. Nothing here writes to a stream,
 * so the caller chooses when the lines go out and in which order.
 */
#include "work/progress.h"

#include "base/text.h"
#include "input/fasta_reader.h"
#include "scan/filter.h"

namespace tandoscan {

namespace {
// The run's line after a record's read line: the text before and after
// its number of bases.
constexpr std::string_view TOTAL_LINE_HEAD = " total bases read=", TOTAL_LINE_TAIL = " \n";
}  // namespace

void append_record_lines(std::string& log, std::int64_t bases) {
    // Room for the four fixed texts and twice INT_CHARS, since the count is written twice. The
    // puts are not told where the buffer ends, so a further piece needs its size added here.
    char line[fasta_reader::READ_LINE_HEAD.size() + fasta_reader::READ_LINE_TAIL.size() +
              TOTAL_LINE_HEAD.size() + TOTAL_LINE_TAIL.size() + 2 * INT_CHARS];
    char* p = put_int(put(line, fasta_reader::READ_LINE_HEAD), bases);
    p = put_int(put(put(p, fasta_reader::READ_LINE_TAIL), TOTAL_LINE_HEAD), bases);
    p = put(p, TOTAL_LINE_TAIL);
    log.append(line, static_cast<std::size_t>(p - line));
}

void append_input_end(std::string& log) {
    log += TOTAL_LINE_HEAD;
    log += '0';
    log += TOTAL_LINE_TAIL;
}

void append_pass_log(std::string& log, const format_plan& plan, std::int64_t count,
                     std::int64_t kept) {
    append_filter_progress(log, count, kept);
    // Outputs are told the kept count alone.
    for (const formatter* f : plan.formatters) f->append_progress(log, kept);
}

void append_date_line(std::string& log, std::string_view input, std::string_view date) {
    log += "Input Sequence File:";
    log += input;
    log += " Date:";
    log += date;
    log += '\n';
}

}  // namespace tandoscan
