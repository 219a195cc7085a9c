#include "format/stats_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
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
    put_raw(text, length);
    put_raw(text, all);
    put_raw(text, static_cast<std::uint32_t>(motifs.size()));
    for (const auto& [motif, tally] : motifs) {
        put_raw(text, static_cast<std::uint8_t>(motif.size()));
        text += motif;
        put_raw(text, tally);
    }
    return all.repeats;
}

void stats_sink::take(std::string_view text) {
    while (!text.empty()) {
        const auto length = take_raw<std::int64_t>(text);
        by_length_[length].add(take_raw<repeat_tally>(text));
        for (auto motifs = take_raw<std::uint32_t>(text); motifs > 0; --motifs) {
            const auto size = take_raw<std::uint8_t>(text);
            std::string motif(text.substr(0, size));
            text.remove_prefix(size);
            by_motif_[{motif.size(), std::move(motif)}].add(take_raw<repeat_tally>(text));
        }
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
}

}  // namespace tandoscan
