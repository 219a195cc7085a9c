#include "format/stats_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "format/motif.h"
#include "base/text.h"

namespace tandoscan {

void repeat_tally::add(const repeat_tally& other) {
    repeats += other.repeats;
    bases += other.bases;
    copies += other.copies;
    most_copies = std::max(most_copies, other.most_copies);
}

namespace {

// A batch's tallies, as its part's text: the unit length and the batch's
// tally, the number of motifs, then each motif (its length, its letters)
// and its tally, in the machine's own byte order (made and read by one run).
template <class T>
void put_raw(std::string& text, const T& value) {
    text.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T take_raw(std::string_view& text) {
    T value{};
    std::memcpy(&value, text.data(), sizeof value);
    text.remove_prefix(sizeof value);
    return value;
}

}  // namespace

// A part's tallies: entries of a section (a unit length, a motif, a kind
// of locus), its key and a tally.
enum class tally_section : std::uint8_t { length, motif, kind };

namespace {

void put_length(std::string& text, std::int64_t length, const repeat_tally& t) {
    put_raw(text, tally_section::length);
    put_raw(text, length);
    put_raw(text, t);
}

void put_keyed(std::string& text, tally_section section, std::string_view key,
               const repeat_tally& t) {
    put_raw(text, section);
    put_raw(text, static_cast<std::uint8_t>(key.size()));
    text += key;
    put_raw(text, t);
}

}  // namespace

// A batch holds one unit size: its tallies are made apart and go with its
// part.
std::int64_t stats_formatter::append_batch(const repeat_table& batch, const record_view& record,
                                           std::string& text, std::vector<entry_mark>&) const {
    if (batch.empty()) return 0;
    const std::int64_t length = batch.front().length;
    repeat_tally all;
    std::unordered_map<std::string, repeat_tally> motifs;
    std::string canonical, scratch;
    for (const repeat_record& r : batch) {
        if (r.id < 0) continue;
        all.add(r.times, r.length);
        if (static_cast<std::size_t>(length) > STATS_MOTIF_MAX) continue;
        canonical_motif(
            std::string_view(record.dna + (r.start - 1), static_cast<std::size_t>(length)),
            canonical, scratch);
        motifs[canonical].add(r.times, r.length);
    }
    if (all.repeats == 0) return 0;
    put_length(text, length, all);
    for (const auto& [motif, tally] : motifs) put_keyed(text, tally_section::motif, motif, tally);
    return all.repeats;
}

// A locus counts by its main motif: its copies (those of the members
// whose motif it is) and the bases of its span.
std::int64_t stats_locus_formatter::append_loci(const locus_batch& batch, const record_view&,
                                                std::string& text) const {
    std::map<std::int64_t, repeat_tally> lengths;
    std::unordered_map<std::string, repeat_tally> motifs;
    repeat_tally kinds[LOCUS_ROWS];
    for (std::size_t i = 0; i < batch.loci.size(); ++i) {
        const locus& l = batch.loci[i];
        const locus_note& n = batch.notes[i];
        std::int64_t copies = 0;
        std::size_t k = l.first;
        for (const locus_member& m : batch.members_of(l))
            if (batch.motif_of(k++) == n.main) copies += m.repeat.times;
        repeat_tally one;
        one.add(copies, 0);
        one.bases = n.length;
        const std::string_view main = batch.main_canonical(n);
        lengths[static_cast<std::int64_t>(main.size())].add(one);
        if (main.size() <= STATS_MOTIF_MAX) motifs[std::string(main)].add(one);
        kinds[static_cast<std::size_t>(n.kind)].add(one);
        if (n.kind == locus_kind::compound) kinds[n.touching() ? 3 : 4].add(one);
    }
    for (const auto& [length, tally] : lengths) put_length(text, length, tally);
    for (const auto& [motif, tally] : motifs) put_keyed(text, tally_section::motif, motif, tally);
    for (std::size_t k = 0; k < LOCUS_ROWS; ++k)
        if (kinds[k].repeats > 0)
            put_keyed(text, tally_section::kind, std::string_view(&"01234"[k], 1), kinds[k]);
    return static_cast<std::int64_t>(batch.loci.size());
}

void stats_sink::take(std::string_view text) {
    while (!text.empty()) {
        const auto section = take_raw<tally_section>(text);
        if (section == tally_section::length) {
            const auto length = take_raw<std::int64_t>(text);
            by_length_[length].add(take_raw<repeat_tally>(text));
            continue;
        }
        const auto size = take_raw<std::uint8_t>(text);
        std::string key(text.substr(0, size));
        text.remove_prefix(size);
        const auto tally = take_raw<repeat_tally>(text);
        if (section == tally_section::motif)
            by_motif_[{key.size(), std::move(key)}].add(tally);
        else
            by_kind_[static_cast<std::size_t>(key[0] - '0')].add(tally);
    }
}

namespace {

void append_row(std::string& out, std::string_view section, std::string_view key,
                const repeat_tally& t, const run_totals& totals) {
    char numbers[64];
    out += section;
    out += '\t';
    out += key;
    out += '\t';
    append_int(out, t.repeats);
    out += '\t';
    append_int(out, t.bases);
    out += '\t';
    const double mean =
        t.repeats > 0 ? static_cast<double>(t.copies) / static_cast<double>(t.repeats) : 0;
    out.append(numbers,
               static_cast<std::size_t>(std::snprintf(numbers, sizeof numbers, "%.3f", mean)));
    out += '\t';
    append_int(out, t.most_copies);
    out += '\t';
    const double per_mbp =
        totals.bases > 0 ? static_cast<double>(t.repeats) * 1e6 / static_cast<double>(totals.bases)
                         : 0;
    out.append(numbers,
               static_cast<std::size_t>(std::snprintf(numbers, sizeof numbers, "%.3f", per_mbp)));
    out += '\t';
    append_int(out, totals.records);
    out += '\t';
    append_int(out, totals.bases);
    out += '\n';
}

}  // namespace

void stats_sink::append_taken(std::string& out, const run_totals& totals) const {
    if (loci_)
        out +=
            "section\tkey\tloci\tbases\tmean_copies\tmax_copies\tloci_per_mbp\trecords\t"
            "bases_read\n";
    else
        out +=
            "section\tkey\trepeats\tbases\tmean_copies\tmax_copies\trepeats_per_mbp\trecords\t"
            "bases_read\n";
    repeat_tally total;
    for (const auto& [length, t] : by_length_) total.add(t);
    append_row(out, "total", "all", total, totals);
    std::string key;
    for (const auto& [length, t] : by_length_) {
        key.clear();
        append_int(key, length);
        append_row(out, "unit_length", key, t, totals);
    }
    for (const auto& [motif, t] : by_motif_) append_row(out, "motif", motif.second, t, totals);
    if (!loci_) return;
    static constexpr std::string_view KINDS[LOCUS_ROWS] = {
        "simple", "interrupted", "compound", "compound_touching", "compound_interrupted"};
    for (std::size_t k = 0; k < LOCUS_ROWS; ++k)
        append_row(out, "locus_kind", KINDS[k], by_kind_[k], totals);
}

}  // namespace tandoscan
