// A plain, byte-at-a-time model of the FASTA reader's rules, used by the
// fuzz targets as the expected answer for the real reader:
//   - the file must begin with '>' (or be empty);
//   - a record is '>', the header line through its newline, then every
//     ASCII letter, lower-cased, up to the next '>' or the end;
//   - the name is the header line less its newline and one carriage return
//     that ends it, cut to 30 characters, and ends at a zero byte;
//   - when the input ends right after the '>', the name is kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzmodel {

enum class outcome { record, end_of_file, not_fasta, read_error };

struct model_record {
    outcome what = outcome::end_of_file;
    std::string name;
    std::string bases;
    std::string log;
};

inline char lower_letter(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c);
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return 0;
}

// Every answer the reader gives for `data`, one per call, up to the first
// end_of_file, not_fasta or read_error. With `fails` the source reports an
// error instead of the end once `data` is used up: every call that would
// have met the end meets the error instead.
inline std::vector<model_record> model_read_all(std::string_view data, bool fails) {
    std::vector<model_record> calls;
    std::string name;  // carried from record to record
    std::size_t pos = 0;
    for (;;) {
        model_record r;
        if (pos == data.size()) {
            r.what = fails ? outcome::read_error : outcome::end_of_file;
            if (!fails) r.log = " End of Sequence file!\n";
            calls.push_back(r);
            return calls;
        }
        if (data[pos] != '>') {
            r.what = outcome::not_fasta;
            r.log = " base read =";
            r.log += data[pos];
            r.log += ".\n FATAL ERROR: Sequence file NOT in FASTA format\n";
            calls.push_back(r);
            return calls;
        }
        ++pos;
        bool reached_end = false;
        if (pos == data.size()) {
            reached_end = true;  // nothing after the '>': the name is kept
        } else {
            std::size_t nl = data.find('\n', pos);
            std::size_t line_end = nl == std::string_view::npos ? data.size() : nl;
            std::string_view line = data.substr(pos, line_end - pos);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            line = line.substr(0, 30);
            std::size_t zero = line.find('\0');
            if (zero != std::string_view::npos) line = line.substr(0, zero);
            name.assign(line);
            pos = nl == std::string_view::npos ? data.size() : nl + 1;
        }
        std::string bases;
        while (pos < data.size() && data[pos] != '>') {
            char c = lower_letter(static_cast<unsigned char>(data[pos]));
            if (c != 0) bases += c;
            ++pos;
        }
        if (pos == data.size()) reached_end = true;
        if (reached_end && fails) {
            r.what = outcome::read_error;
            calls.push_back(r);
            return calls;
        }
        r.what = outcome::record;
        r.name = name;
        r.bases = bases;
        r.log = " INFO: Program read " + std::to_string(bases.size()) + " bases \n";
        calls.push_back(r);
    }
}

}  // namespace fuzzmodel
