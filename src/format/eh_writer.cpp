#include "format/eh_writer.h"

#include <algorithm>

#include "format/id_text.h"
#include "format/motif.h"
#include "base/text.h"

namespace tandoscan {

namespace {

bool iupac_upper(char c) {
    return std::string_view("ACGTBDHKMNSRVWY").find(c) != std::string_view::npos;
}

bool iupac_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), iupac_upper);
}

// The bases from `from` to `to`, upper case, when ExpansionHunter reads
// them as a sequence of its structure.
bool iupac_bases(const char* dna, std::int64_t from, std::int64_t to, std::string& out) {
    out.clear();
    append_upper(out, std::string_view(dna + from, static_cast<std::size_t>(to - from)));
    return iupac_text(out);
}

// A region names its record byte for byte, and a JSON string holds
// Unicode text only.
bool eh_names_record(std::string_view id) {
    return id.find_first_of(":-") == std::string_view::npos && is_utf8(id);
}

void append_eh_region(std::string& text, std::string_view id, std::int64_t from, std::int64_t to) {
    text += '"';
    text += id;
    text += ':';
    append_int(text, from);
    text += '-';
    append_int(text, to);
    text += '"';
}

// The `n` bases of a window of the record, kept as the window moves: the
// repeats of a batch come sorted by start, so that each flank's window
// moves by little from one repeat to the next, and only the bases it
// gains or loses are looked at (a window that jumps is counted anew).
class n_window {
public:
    explicit n_window(const char* dna) : dna_(dna) {}

    std::int64_t count(std::int64_t from, std::int64_t to) {
        if (to - from < (from > lo_ ? from - lo_ : lo_ - from) + (to > hi_ ? to - hi_ : hi_ - to)) {
            lo_ = hi_ = from;
            n_ = 0;
        }
        for (; hi_ < to; ++hi_) n_ += dna_[hi_] == 'n';
        for (; hi_ > to; --hi_) n_ -= dna_[hi_ - 1] == 'n';
        for (; lo_ > from; --lo_) n_ += dna_[lo_ - 1] == 'n';
        for (; lo_ < from; ++lo_) n_ -= dna_[lo_] == 'n';
        return n_;
    }

private:
    const char* dna_;
    std::int64_t lo_ = 0, hi_ = 0, n_ = 0;  // the window [lo_, hi_) holds n_
};

// The default flanks of a region from `from` to `to` fit the record and
// hold at most EH_MAX_FLANK_N bases n (counted by the windows).
bool flanks_fit(std::int64_t from, std::int64_t to, std::int64_t bases, n_window& left,
                n_window& right) {
    const std::int64_t before = from - EH_FLANK, after = to + EH_FLANK;
    return before >= 0 && after <= bases &&
           left.count(before, from) + right.count(to, after) <= EH_MAX_FLANK_N;
}

}  // namespace

// Quotes and backslashes escaped, control characters as \u00XX, UTF-8
// kept as it is: lossless, so distinct names stay distinct. A byte that is
// no part of valid UTF-8 (which no locus's name holds: such a record is
// left out) is written as the character of its value, so that the text is
// valid JSON whatever it is given.
void append_json_text(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (std::size_t len = utf8_length(p + i, n - i); len > 0) {
            out.append(text.substr(i, len));
            i += len;
            continue;
        } else {
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
        ++i;
    }
}

std::int64_t eh_formatter::append_batch(const repeat_table& batch, const record_view& record,
                                        std::string& text, std::vector<entry_mark>&) const {
    const bool region_ok = eh_names_record(record.id);
    std::string id;
    append_json_text(id, record.id);
    std::int64_t refused = 0, written = 0;
    n_window left(record.dna), right(record.dna);
    for_each_entry(batch, record.dna, refused, [&](const catalog_entry& e, const repeat_record&) {
        if (!region_ok || !iupac_text(e.motif) ||
            !flanks_fit(e.start0, e.end, record.bases, left, right))
            return false;
        // Entries are joined by the separator, within a part as between
        // parts (the sink's).
        if (!text.empty()) text += EH_SEPARATOR;
        ++written;
        text += "  {\"LocusId\": \"";
        append_catalog_id(text, id, e, "");
        text += "\", \"LocusStructure\": \"(";
        text += e.motif;
        text += ")*\", \"ReferenceRegion\": ";
        append_eh_region(text, id, e.start0, e.end);
        text += ", \"VariantType\": \"Repeat\"}";
        return true;
    });
    left_out_.add(refused);
    return written;
}

std::int64_t eh_locus_formatter::append_loci(const locus_batch& batch, const record_view& record,
                                             std::string& text) const {
    const bool region_ok = eh_names_record(record.id);
    std::string id, structure, between;
    append_json_text(id, record.id);
    std::int64_t written = 0;
    n_window left(record.dna), right(record.dna);
    for (std::size_t i = 0; i < batch.loci.size() && region_ok; ++i) {
        const locus& l = batch.loci[i];
        const locus_note& n = batch.notes[i];
        const std::span<const locus_member> members = batch.members_of(l);
        // The members one after the other, each its whole copies.
        bool apart = true;
        structure.clear();
        for (std::size_t k = 0; apart && k < members.size(); ++k) {
            const repeat_record& r = members[k].repeat;
            if (k > 0) {
                const repeat_record& before = members[k - 1].repeat;
                apart = before.stop <= r.start && r.start - before.stop <= EH_MAX_MERGE &&
                        iupac_bases(record.dna, before.stop - 1, r.start - 1, between);
                structure += between;
            }
            const std::string_view motif = batch.motif(n, batch.motif_of(l.first + k));
            apart = apart && iupac_text(motif);
            structure += '(';
            structure += motif;
            structure += ")*";
        }
        std::int64_t from = members.front().repeat.start - 1, to = members.back().repeat.stop - 1;
        if (!apart) {
            if (!iupac_text(batch.main_motif(n))) continue;
            structure.clear();
            structure += '(';
            structure += batch.main_motif(n);
            structure += ")*";
            from = l.from;
            to = l.to;
        }
        if (!flanks_fit(from, to, record.bases, left, right)) continue;
        if (!text.empty()) text += EH_SEPARATOR;
        ++written;
        text += "  {\"LocusId\": \"";
        append_locus_id(text, id, l, batch.main_canonical(n));
        text += "\", \"LocusStructure\": \"";
        text += structure;
        text += "\", \"ReferenceRegion\": ";
        if (apart && members.size() > 1) {
            text += '[';
            for (std::size_t k = 0; k < members.size(); ++k) {
                if (k > 0) text += ", ";
                append_eh_region(text, id, members[k].repeat.start - 1, members[k].repeat.stop - 1);
            }
            text += "], \"VariantType\": [";
            for (std::size_t k = 0; k < members.size(); ++k)
                text += k > 0 ? ", \"Repeat\"" : "\"Repeat\"";
            text += "]}";
        } else {
            append_eh_region(text, id, from, to);
            text += ", \"VariantType\": \"Repeat\"}";
        }
    }
    left_out_.add(static_cast<std::int64_t>(batch.loci.size()) - written);
    return written;
}

}  // namespace tandoscan
