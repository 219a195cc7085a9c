// What the genotyper catalogs share: each line's motif and ID, and the
// count of repeats a catalog leaves out because its genotyper would refuse
// them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "format/formatter.h"
#include "scan/loci.h"

namespace tandoscan {

// A kept repeat as the catalogs write it: 0-based start, end past the
// last base, the motif as read from the first base and the canonical
// motif, both upper case (the canonical motif empty where not asked for).
struct catalog_entry {
    std::int64_t start0, end;
    std::string motif, canonical;
};

// Fills `e` for `r` (the strings are reused between calls), the canonical
// motif unless `canonical` is false.
void make_catalog_entry(catalog_entry& e, const repeat_record& r, const char* dna,
                        std::string& scratch, bool canonical = true);

// The unique ID of a catalog line: ID_START0_END_CANONICAL, with the
// characters `escape` lists percent-escaped in the record's ID.
void append_catalog_id(std::string& out, std::string_view record_id, const catalog_entry& e,
                       std::string_view escape);
// The same ID for a locus, of its span and its main motif's canonical form.
void append_locus_id(std::string& out, std::string_view record_id, const locus& l,
                     std::string_view canonical, std::string_view escape = {});

namespace catalog_detail {

// The loop of for_each_entry over the repeats from `from` up to `to`,
// into the entry and scratch given.
template <class Line>
std::int64_t entries_of(const repeat_table& batch, std::size_t from, std::size_t to,
                        const char* dna, bool canonical, catalog_entry& e, std::string& scratch,
                        std::int64_t& refused, Line&& line) {
    std::int64_t written = 0;
    for (std::size_t i = from; i < to; ++i) {
        prefetch_unit(batch, i, dna);
        const repeat_record& r = batch[i];
        if (r.id < 0) continue;
        make_catalog_entry(e, r, dna, scratch, canonical);
        if (line(e, r))
            ++written;
        else
            ++refused;
    }
    return written;
}

}  // namespace catalog_detail

// Calls `line(entry, repeat)` for every kept repeat of `batch`, the entry
// filled in; `line` returns whether it wrote that repeat. Returns how many
// it wrote and adds how many it did not to `refused`.
template <class Line>
std::int64_t for_each_entry(const repeat_table& batch, const char* dna, std::int64_t& refused,
                            Line&& line) {
    catalog_entry e;
    std::string scratch;
    return catalog_detail::entries_of(batch, 0, batch.size(), dna, true, e, scratch, refused, line);
}

// The longest unit among the kept repeats of `batch`.
std::int64_t longest_unit(const repeat_table& batch);

// for_each_entry with each line written through a cursor into `text`:
// `line(entry, repeat, p)` writes at most `line_chars` characters at p and
// returns their end, or nullptr for a repeat it does not write. The
// entries hold canonical motifs when `canonical` says so.
template <class Line>
std::int64_t write_entries(const repeat_table& batch, const char* dna, std::int64_t& refused,
                           std::string& text, std::size_t line_chars, bool canonical, Line&& line) {
    // A stretch of lines at a time: the room is zeroed as the string grows
    // and written over while in the cache.
    constexpr std::size_t STRETCH_LINES = 256;
    catalog_entry e;
    std::string scratch;
    std::int64_t written = 0;
    for (std::size_t from = 0; from < batch.size(); from += STRETCH_LINES) {
        const std::size_t to = std::min(batch.size(), from + STRETCH_LINES);
        text_cursor c(text, (to - from) * line_chars);
        written +=
            catalog_detail::entries_of(batch, from, to, dna, canonical, e, scratch, refused,
                                       [&](const catalog_entry& entry, const repeat_record& r) {
                                           char* end = line(entry, r, c.pos);
                                           if (end == nullptr) return false;
                                           assert(end <= c.pos + line_chars);
                                           c.pos = end;
                                           return true;
                                       });
    }
    return written;
}

// The record's ID as a catalog's IDs hold it: the characters `escape`
// lists percent-escaped.
std::string escaped_record_id(std::string_view record_id, std::string_view escape);

// The unique ID of a catalog line: the escaped record ID, then
// _START0_END_CANONICAL. At most escaped_id.size() + 2 * INT_CHARS + 3 +
// the unit's length characters.
char* put_catalog_id(char* p, std::string_view escaped_id, const catalog_entry& e);

// The first columns of a BED-like line, as append_region_columns writes
// them: at most record_id.size() + 2 * INT_CHARS + 3 characters.
char* put_region_columns(char* p, std::string_view record_id, std::int64_t from, std::int64_t to);

// The first columns of a BED-like line: the record, then two positions.
void append_region_columns(std::string& out, std::string_view record_id, std::int64_t from,
                           std::int64_t to);

// Counts, over every thread, the repeats a catalog left out.
class left_out_count {
public:
    void add(std::int64_t n) const { n_.fetch_add(n, std::memory_order_relaxed); }
    std::int64_t get() const { return n_.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<std::int64_t> n_{0};
};

// A catalog that leaves out what its genotyper would refuse: a sorted
// output of repeats or, with `loci`, of loci, whose count of what it left
// out ends the run's progress lines:
// " NAME catalog: N repeats left out (WHY)\n" ("N loci" with loci).
class refusing_catalog : public formatter {
public:
    refusing_catalog(std::string_view name, std::string_view why, bool loci)
        : name_(name), why_(why), loci_(loci) {}
    bool sorted() const override { return true; }
    bool takes_loci() const override { return loci_; }
    void append_end_log(std::string& log) const override;

protected:
    left_out_count left_out_;

private:
    std::string_view name_, why_;
    bool loci_;
};

}  // namespace tandoscan
