// The progress lines a run writes on standard error, in one place: each
// record's (the reader's count and the run's total), each pass's (the
// filter's counts and each output's), the input's end, the run's date
// line and its last line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/format_plan.h"

namespace tandoscan {

// A record of `bases` bases read and taken up.
void append_record_lines(std::string& log, std::int64_t bases);
// The input has ended without a further record.
void append_input_end(std::string& log);
// A pass of `count` repeats, `kept` of them kept.
void append_pass_log(std::string& log, const format_plan& plan, std::int64_t count,
                     std::int64_t kept);
// The line that follows an output's opening that dates the run: `date` is
// the calendar form, with its newline.
void append_date_line(std::string& log, std::string_view input, std::string_view date);
// The run's last line once every output is written.
inline constexpr std::string_view RUN_END_LINE = " End of nucleotides. Exiting!\n";

}  // namespace tandoscan
