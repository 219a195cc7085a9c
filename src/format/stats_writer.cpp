#include "format/stats_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "base/text.h"
#include "format/motif.h"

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
// of locus, the copies of a unit length, a length in bases, the copies of
// a motif), its key and a tally. Each batch's entries follow one that
// names its record.
enum class tally_section : std::uint8_t { length, motif, kind, record, copies, span, motif_copies };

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

// The record of a batch: its index, its bases and those that are `n`,
// its ID.
void put_record(std::string& text, const record_view& record) {
    put_raw(text, tally_section::record);
    put_raw(text, record.index);
    put_raw(text, record.bases);
    put_raw(text, record.n_bases);
    put_raw(text, static_cast<std::uint64_t>(record.id.size()));
    text += record.id;
}

// A tally of `first` (a unit length, a length in bases) and `second` (a
// number of copies; nothing for a span).
void put_numbered(std::string& text, tally_section section, std::int64_t first, std::int64_t second,
                  const repeat_tally& t) {
    put_raw(text, section);
    put_raw(text, first);
    if (section == tally_section::copies) put_raw(text, second);
    put_raw(text, t);
}

void put_motif_copies(std::string& text, std::string_view motif, std::int64_t copies,
                      const repeat_tally& t) {
    put_raw(text, tally_section::motif_copies);
    put_raw(text, static_cast<std::uint8_t>(motif.size()));
    text += motif;
    put_raw(text, copies);
    put_raw(text, t);
}

// The distributions of a batch: its repeats (or loci) by copies of their
// unit length, by length in bases, by motif and copies.
struct distributions {
    std::map<std::int64_t, repeat_tally> copies, spans;
    std::map<std::pair<std::string, std::int64_t>, repeat_tally> motif_copies;

    void put(std::string& text, std::int64_t unit_length) const {
        for (const auto& [c, t] : copies)
            put_numbered(text, tally_section::copies, unit_length, c, t);
        for (const auto& [length, t] : spans) put_numbered(text, tally_section::span, length, 0, t);
        for (const auto& [key, t] : motif_copies) put_motif_copies(text, key.first, key.second, t);
    }
};

// A pass's tallies by number of copies, made a repeat at a time: a table
// for the few copies most repeats have, a map beyond.
class copies_tally {
public:
    void add(std::int64_t times, std::int64_t length) {
        if (times >= LOW) return high_[times].add(times, length);
        const auto at = static_cast<std::size_t>(times);
        if (low_.size() <= at) low_.resize(at + 1);
        low_[at].add(times, length);
    }
    // f(copies, tally) for each number of copies met, the fewest first.
    template <class F>
    void each(F f) const {
        for (std::size_t c = 0; c < low_.size(); ++c)
            if (low_[c].repeats > 0) f(static_cast<std::int64_t>(c), low_[c]);
        for (const auto& [c, t] : high_) f(c, t);
    }

private:
    static constexpr std::int64_t LOW = 64;
    std::vector<repeat_tally> low_;
    std::map<std::int64_t, repeat_tally> high_;
};

// A motif's tally, and by copies.
struct motif_tally {
    repeat_tally all;
    copies_tally copies;
};

}  // namespace

// A batch holds one unit size: its tallies are made apart and go with its
// part.
std::int64_t stats_formatter::append_batch(const repeat_table& batch, const record_view& record,
                                           std::string& text, std::vector<entry_mark>&) const {
    if (batch.empty()) return 0;
    const std::int64_t length = batch.front().length;
    repeat_tally all;
    copies_tally copies;
    std::unordered_map<std::string, motif_tally> motifs;
    std::string canonical, scratch;
    for (const repeat_record& r : batch) {
        if (r.id < 0) continue;
        all.add(r.times, r.length);
        copies.add(r.times, r.length);
        if (static_cast<std::size_t>(length) > STATS_MOTIF_MAX) continue;
        canonical_motif(
            std::string_view(record.dna + (r.start - 1), static_cast<std::size_t>(length)),
            canonical, scratch);
        motif_tally& m = motifs[canonical];
        m.all.add(r.times, r.length);
        m.copies.add(r.times, r.length);
    }
    if (all.repeats == 0) return 0;
    put_record(text, record);
    put_length(text, length, all);
    for (const auto& [motif, m] : motifs) put_keyed(text, tally_section::motif, motif, m.all);
    copies.each([&](std::int64_t c, const repeat_tally& t) {
        put_numbered(text, tally_section::copies, length, c, t);
    });
    // A repeat of one unit length is as long as its copies make it.
    copies.each([&](std::int64_t c, const repeat_tally& t) {
        put_numbered(text, tally_section::span, c * length, 0, t);
    });
    for (const auto& entry : motifs) {
        const std::string& motif = entry.first;
        entry.second.copies.each(
            [&](std::int64_t c, const repeat_tally& t) { put_motif_copies(text, motif, c, t); });
    }
    return all.repeats;
}

// A locus counts by its main motif: its copies (those of the members
// whose motif it is) and the bases of its span.
std::int64_t stats_locus_formatter::append_loci(const locus_batch& batch, const record_view& record,
                                                std::string& text) const {
    std::map<std::int64_t, repeat_tally> lengths;
    std::unordered_map<std::string, repeat_tally> motifs;
    repeat_tally kinds[LOCUS_ROWS];
    // By main motif length: its loci's distributions.
    std::map<std::int64_t, distributions> d;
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
        const auto main_length = static_cast<std::int64_t>(main.size());
        lengths[main_length].add(one);
        distributions& of_length = d[main_length];
        of_length.copies[copies].add(one);
        of_length.spans[n.length].add(one);
        if (main.size() <= STATS_MOTIF_MAX) {
            motifs[std::string(main)].add(one);
            of_length.motif_copies[{std::string(main), copies}].add(one);
        }
        kinds[static_cast<std::size_t>(n.kind)].add(one);
        if (n.kind == locus_kind::compound) kinds[n.touching() ? 3 : 4].add(one);
    }
    if (batch.loci.empty()) return 0;
    put_record(text, record);
    for (const auto& [length, tally] : lengths) put_length(text, length, tally);
    for (const auto& [length, of_length] : d) of_length.put(text, length);
    for (const auto& [motif, tally] : motifs) put_keyed(text, tally_section::motif, motif, tally);
    for (std::size_t k = 0; k < LOCUS_ROWS; ++k)
        if (kinds[k].repeats > 0)
            put_keyed(text, tally_section::kind, std::string_view(&"01234"[k], 1), kinds[k]);
    return static_cast<std::int64_t>(batch.loci.size());
}

// The record a batch's entries count in: the row of the last record
// named, or a new one (parts are written in input order).
std::size_t stats_sink::take_record(std::string_view& text) {
    const auto index = take_raw<std::uint64_t>(text);
    const auto bases = take_raw<std::int64_t>(text);
    const auto n_bases = take_raw<std::int64_t>(text);
    const auto id_size = take_raw<std::uint64_t>(text);
    const std::string_view id = text.substr(0, id_size);
    text.remove_prefix(id_size);
    if (!records_.empty() && records_.back().index == index) return records_.size() - 1;
    records_.push_back({index, ids_.size(), id.size(), bases, n_bases});
    ids_ += id;
    return records_.size() - 1;
}

void stats_sink::take(std::string_view text) {
    // (Every batch names its record first.)
    std::size_t row = SIZE_MAX;
    while (!text.empty()) {
        const auto section = take_raw<tally_section>(text);
        switch (section) {
            case tally_section::record: row = take_record(text); continue;
            case tally_section::length: {
                const auto length = take_raw<std::int64_t>(text);
                const auto tally = take_raw<repeat_tally>(text);
                by_length_[length].add(tally);
                if (row == SIZE_MAX) continue;
                if (!record_lengths_.empty() && record_lengths_.back().row == row &&
                    record_lengths_.back().length == length)
                    record_lengths_.back().tally.add(tally);
                else
                    record_lengths_.push_back({row, length, tally});
                continue;
            }
            case tally_section::copies: {
                const auto length = take_raw<std::int64_t>(text);
                const auto copies = take_raw<std::int64_t>(text);
                by_copies_[{length, copies}].add(take_raw<repeat_tally>(text));
                continue;
            }
            case tally_section::span: {
                const auto length = take_raw<std::int64_t>(text);
                by_span_[length].add(take_raw<repeat_tally>(text));
                continue;
            }
            case tally_section::motif:
            case tally_section::kind:
            case tally_section::motif_copies: break;
        }
        const auto size = take_raw<std::uint8_t>(text);
        std::string key(text.substr(0, size));
        text.remove_prefix(size);
        if (section == tally_section::motif_copies) {
            const auto copies = take_raw<std::int64_t>(text);
            const std::size_t length = key.size();
            by_motif_copies_[{length, std::move(key), copies}].add(take_raw<repeat_tally>(text));
            continue;
        }
        const auto tally = take_raw<repeat_tally>(text);
        if (section == tally_section::motif)
            by_motif_[{key.size(), std::move(key)}].add(tally);
        else
            by_kind_[static_cast<std::size_t>(key[0] - '0')].add(tally);
    }
}

namespace {

void append_fixed(std::string& out, double value) {
    char numbers[64];
    out.append(numbers,
               static_cast<std::size_t>(std::snprintf(numbers, sizeof numbers, "%.3f", value)));
}

// Repeats per million of `bases` (0 for none).
double per_mbp(std::int64_t repeats, std::int64_t bases) {
    return bases > 0 ? static_cast<double>(repeats) * 1e6 / static_cast<double>(bases) : 0;
}

// A row: the tally `t` of the key, with `bases` in its bases column and
// its repeats per million of `per` bases.
void append_row(std::string& out, std::string_view section, std::string_view key,
                const repeat_tally& t, std::int64_t bases, std::int64_t per,
                const run_totals& totals) {
    out += section;
    out += '\t';
    out += key;
    out += '\t';
    append_int(out, t.repeats);
    out += '\t';
    append_int(out, bases);
    out += '\t';
    append_fixed(
        out, t.repeats > 0 ? static_cast<double>(t.copies) / static_cast<double>(t.repeats) : 0);
    out += '\t';
    append_int(out, t.most_copies);
    out += '\t';
    append_fixed(out, per_mbp(t.repeats, per));
    out += '\t';
    append_int(out, totals.records);
    out += '\t';
    append_int(out, totals.bases);
    out += '\n';
}

// The row of a group of repeats: the bases they hold, per million bases
// read.
void append_row(std::string& out, std::string_view section, std::string_view key,
                const repeat_tally& t, const run_totals& totals) {
    append_row(out, section, key, t, t.bases, totals.bases, totals);
}

// The rows of sequence `prefix` (nothing for the run's, "ID:" for a
// record's): its bases, those that are `n` (no repeat holds one) and the
// others, each with the repeats in them, per million of its own bases.
void append_sequence_rows(std::string& out, std::string_view section, std::string& key,
                          std::size_t prefix, const repeat_tally& t, std::int64_t bases,
                          std::int64_t n_bases, const run_totals& totals) {
    key.resize(prefix);
    key += "all";
    append_row(out, section, key, t, bases, bases, totals);
    key.resize(prefix);
    key += 'n';
    append_row(out, section, key, repeat_tally{}, n_bases, n_bases, totals);
    key.resize(prefix);
    key += "non_n";
    append_row(out, section, key, t, bases - n_bases, bases - n_bases, totals);
}

void append_text(std::string& out, std::string_view text) {
    // One line whatever the text holds.
    for (char c : text) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
}

}  // namespace

void append_stats_head(std::string& out, const stats_run& run) {
    out += "# tandoscan " TANDOSCAN_VERSION ": ";
    append_text(out, run.command_line);
    out += "\n# input: ";
    append_shell_word(out, run.input);
    out += "\n# unit_sizes: ";
    append_int(out, run.size_lo);
    if (run.size_hi != run.size_lo) {
        out += '-';
        append_int(out, run.size_hi);
    }
    // Sizes of one minimum together: "1:10 2:6 3:4 4-6:3".
    out += "\n# min_copies:";
    for (std::size_t i = 0; i < run.min_copies.size();) {
        std::size_t j = i + 1;
        while (j < run.min_copies.size() && run.min_copies[j] == run.min_copies[i]) ++j;
        out += ' ';
        append_int(out, run.size_lo + static_cast<std::int64_t>(i));
        if (j - i > 1) {
            out += '-';
            append_int(out, run.size_lo + static_cast<std::int64_t>(j - 1));
        }
        out += ':';
        append_int(out, run.min_copies[i]);
        i = j;
    }
    out += "\n# min_length: ";
    if (run.min_length > 0)
        append_int(out, run.min_length);
    else
        out += "none";
    out += "\n# loci_gap: ";
    if (run.loci_gap >= 0)
        append_int(out, run.loci_gap);
    else
        out += "none";
    out += '\n';
}

// Each record with repeats, in input order: its sequence rows, then its
// rows of each unit length, their repeats per million of its bases that
// are not `n`.
void stats_sink::append_record_rows(std::string& out, const run_totals& totals,
                                    const piece_fn& hand_on) const {
    // A length is always noted under the last record taken (take_record
    // adds a row for each record in turn), so each record's lengths lie
    // together, in the order they came: sorted by length a record at a
    // time, not all at once in a copy (a million records' worth at the end
    // of a run).
    const auto piece_done = [&] {
        if (hand_on && out.size() >= PIECE_BYTES) hand_on(out);
    };
    std::string key;
    std::size_t at = 0;
    for (std::size_t k = 0; k < records_.size(); ++k) {
        repeat_tally all;
        for (; at < record_lengths_.size() && record_lengths_[at].row == k; ++at)
            all.add(record_lengths_[at].tally);
        const record_row& r = records_[k];
        key.assign(ids_, r.id_at, r.id_size);
        key += ':';
        append_sequence_rows(out, "record_sequence", key, r.id_size + 1, all, r.bases, r.n_bases,
                             totals);
        piece_done();
    }
    std::vector<record_length> one;  // a record's lengths
    for (std::size_t i = 0; i < record_lengths_.size();) {
        const std::size_t row = record_lengths_[i].row;
        one.clear();
        for (; i < record_lengths_.size() && record_lengths_[i].row == row; ++i)
            one.push_back(record_lengths_[i]);
        std::stable_sort(
            one.begin(), one.end(),
            [](const record_length& a, const record_length& b) { return a.length < b.length; });
        const record_row& r = records_[row];
        for (std::size_t x = 0; x < one.size();) {
            repeat_tally t = one[x].tally;
            std::size_t y = x + 1;
            for (; y < one.size() && one[y].length == one[x].length; ++y) t.add(one[y].tally);
            key.assign(ids_, r.id_at, r.id_size);
            key += ':';
            append_int(key, one[x].length);
            append_row(out, "record_unit_length", key, t, t.bases, r.bases - r.n_bases, totals);
            x = y;
        }
        piece_done();
    }
}

void stats_sink::append_taken(std::string& out, const run_totals& totals,
                              const piece_fn& hand_on) const {
    out += head_;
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
    if (loci_) {
        static constexpr std::string_view KINDS[LOCUS_ROWS] = {
            "simple", "interrupted", "compound", "compound_touching", "compound_interrupted"};
        for (std::size_t k = 0; k < LOCUS_ROWS; ++k)
            append_row(out, "locus_kind", KINDS[k], by_kind_[k], totals);
    }
    const std::int64_t non_n = totals.bases - totals.n_bases;
    append_sequence_rows(out, "sequence", key, 0, total, totals.bases, totals.n_bases, totals);
    for (const auto& [length, t] : by_length_) {
        key.clear();
        append_int(key, length);
        append_row(out, "unit_length_non_n", key, t, t.bases, non_n, totals);
    }
    for (const auto& [length, t] : by_span_) {
        key.clear();
        append_int(key, length);
        append_row(out, "length", key, t, totals);
    }
    for (const auto& [k, t] : by_copies_) {
        key.clear();
        append_int(key, k.first);
        key += ':';
        append_int(key, k.second);
        append_row(out, "copies", key, t, totals);
    }
    for (const auto& [k, t] : by_motif_copies_) {
        key = std::get<1>(k);
        key += ':';
        append_int(key, std::get<2>(k));
        append_row(out, "motif_copies", key, t, totals);
    }
    append_record_rows(out, totals, hand_on);
}

}  // namespace tandoscan
