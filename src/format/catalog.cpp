/*
 * Builds the pieces that catalog lines share: entries with 0-based positions, region columns, IDs
 * and the closing count of what was left out. Columns and IDs come in two forms, one appending to
 * a string and one writing through a bare pointer into room the caller has set aside. Both forms
 * lay out the same text.
 */
#include "format/catalog.h"

#include <algorithm>

#include "format/motif.h"
#include "base/text.h"

namespace tandoscan {

// The entry is reused from repeat to repeat, so both motifs are reset here: a canonical motif left
// from the last repeat could otherwise end up in this one's ID.
void make_catalog_entry(catalog_entry& e, const repeat_record& r, const char* dna,
                        std::string& scratch, bool canonical) {
    e.start0 = r.start - 1;
    e.end = r.stop - 1;
    const std::string_view unit(dna + (r.start - 1), static_cast<std::size_t>(r.length));
    e.motif.clear();
    append_upper(e.motif, unit);
    if (canonical)
        canonical_motif(unit, e.canonical, scratch);
    else
        e.canonical.clear();
}

void append_region_columns(std::string& out, std::string_view record_id, std::int64_t from,
                           std::int64_t to) {
    out += record_id;
    out += '\t';
    append_int(out, from);
    out += '\t';
    append_int(out, to);
    out += '\t';
}

char* put_region_columns(char* p, std::string_view record_id, std::int64_t from, std::int64_t to) {
    p = put(p, record_id);
    *p++ = '\t';
    p = put_int(p, from);
    *p++ = '\t';
    p = put_int(p, to);
    *p++ = '\t';
    return p;
}

// Dropped repeats do not count, and a batch with none kept gives 0.
std::int64_t longest_unit(const repeat_table& batch) {
    std::int64_t longest = 0;
    for (const repeat_record& r : batch)
        if (r.id >= 0) longest = std::max(longest, r.length);
    return longest;
}

namespace {

void append_escaped(std::string& out, std::string_view record_id, std::string_view escape) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (char c : record_id) {
        if (escape.find(c) == std::string_view::npos) {
            out += c;
            continue;
        }
        out += '%';
        // The cast keeps a byte above 0x7F from giving a negative index. With '_' listed in
        // escape, "a_b" becomes "a%5Fb".
        out += HEX[static_cast<unsigned char>(c) >> 4];
        out += HEX[static_cast<unsigned char>(c) & 15];
    }
}

void append_id(std::string& out, std::string_view record_id, std::string_view escape,
               std::int64_t start0, std::int64_t end, std::string_view canonical) {
    append_escaped(out, record_id, escape);
    out += '_';
    append_int(out, start0);
    out += '_';
    append_int(out, end);
    out += '_';
    out += canonical;
}

}  // namespace

std::string escaped_record_id(std::string_view record_id, std::string_view escape) {
    std::string out;
    append_escaped(out, record_id, escape);
    return out;
}

// Expects an ID that escaped_record_id has already escaped, so that a caller can do that work once
// per record and not for each line.
char* put_catalog_id(char* p, std::string_view escaped_id, const catalog_entry& e) {
    p = put(p, escaped_id);
    *p++ = '_';
    p = put_int(p, e.start0);
    *p++ = '_';
    p = put_int(p, e.end);
    *p++ = '_';
    return put(p, e.canonical);
}

void append_catalog_id(std::string& out, std::string_view record_id, const catalog_entry& e,
                       std::string_view escape) {
    append_id(out, record_id, escape, e.start0, e.end, e.canonical);
}

// The count is read with relaxed order, so it is complete only after the threads that add to it
// have finished.
void refusing_catalog::append_end_log(std::string& log) const {
    log += ' ';
    log += name_;
    log += " catalog: ";
    append_int(log, left_out_.get());
    log += loci_ ? " loci" : " repeats";
    log += " left out (";
    log += why_;
    log += ")\n";
}

void append_locus_id(std::string& out, std::string_view record_id, const locus& l,
                     std::string_view canonical, std::string_view escape) {
    append_id(out, record_id, escape, l.from, l.to, canonical);
}

}  // namespace tandoscan
