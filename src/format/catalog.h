// What the genotyper catalogs share: each line's motif and ID, and the
// count of repeats a catalog leaves out because its genotyper would refuse
// them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/formatter.h"
#include "scan/loci.h"

namespace tandoscan {

// A kept repeat as the catalogs write it: 0-based start, end past the
// last base, the motif as read from the first base and the canonical
// motif, both upper case.
struct catalog_entry {
    std::int64_t start0, end;
    std::string motif, canonical;
};

// Fills `e` for `r` (the strings are reused between calls).
void make_catalog_entry(catalog_entry& e, const repeat_record& r, const char* dna,
                        std::string& scratch);

// The unique ID of a catalog line: ID_START0_END_CANONICAL, with the
// characters `escape` lists percent-escaped in the record's ID.
void append_catalog_id(std::string& out, std::string_view record_id, const catalog_entry& e,
                       std::string_view escape);
// The same ID for a locus, of its span and its main motif's canonical form.
void append_locus_id(std::string& out, std::string_view record_id, const locus& l,
                     std::string_view canonical, std::string_view escape = {});

// Calls `line(entry, repeat)` for every kept repeat of `batch`, the entry
// filled in; `line` returns whether it wrote that repeat. Returns how many
// it wrote and adds how many it did not to `refused`.
template <class Line>
std::int64_t for_each_entry(const repeat_table& batch, const char* dna, std::int64_t& refused,
                            Line&& line) {
    catalog_entry e;
    std::string scratch;
    std::int64_t written = 0;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        prefetch_unit(batch, i, dna);
        const repeat_record& r = batch[i];
        if (r.id < 0) continue;
        make_catalog_entry(e, r, dna, scratch);
        if (line(e, r))
            ++written;
        else
            ++refused;
    }
    return written;
}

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
