/*
 * Builds GFF3 lines for repeats and for loci. The record's ID is first escaped in two ways, for
 * the first column and for attributes, and then reused for the whole batch. Both paths share one
 * routine for a repeat's feature; under a locus that feature also gains a Parent attribute, which
 * ties it to the locus's line before it.
 */
#include "format/gff_writer.h"

#include <cstring>

#include "format/catalog.h"
#include "format/motif.h"
#include "base/text.h"

namespace tandoscan {

namespace {

constexpr char HEX[] = "0123456789ABCDEF";

// Unsigned c keeps c >> 4 within 0 to 15, an index into HEX: ';' is 0x3B and becomes %3B.
void append_escaped(std::string& out, unsigned char c) {
    out += '%';
    out += HEX[c >> 4];
    out += HEX[c & 15];
}

bool plain_in_seqid(unsigned char c) {
    // strchr also finds the string's closing zero, so c must not be 0; append_gff_seqid tests that
    // first.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr(".:^*$@!+_?-|", c) != nullptr;
}

bool escaped_in_value(unsigned char c) {
    // '%' is escaped so that an ID already holding %3B does not read back as ';': it goes out as
    // %253B. Bytes above 0x7f pass, which keeps UTF-8 text whole.
    return c < 0x20 || c == 0x7f || c == ';' || c == '=' || c == '&' || c == ',' || c == '%';
}

}  // namespace

std::string_view gff_type(std::int64_t period) {
    // The tests run upwards, so 10 is still a microsatellite, 40 a minisatellite, and 41 falls
    // through to the last term.
    if (period == 1) return "monomeric_repeat";
    if (period <= 10) return "microsatellite";
    if (period <= 40) return "minisatellite";
    return "tandem_repeat";
}

void append_gff_seqid(std::string& out, std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != 0 && plain_in_seqid(c))
            out += ch;
        else
            append_escaped(out, c);
    }
}

void append_gff_value(std::string& out, std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (escaped_in_value(c))
            append_escaped(out, c);
        else
            out += ch;
    }
}

void gff_record_list::append_record_head(std::string& out, const record_view& record) const {
    out += "##sequence-region ";
    // Escaped as in the first column of the features, so that the two names match.
    append_gff_seqid(out, record.id);
    out += " 1 ";
    append_int(out, record.bases);
    out += '\n';
}

namespace {

// A repeat's feature, up to its last attribute. start and end are
// 1-based and inclusive: the repeat's first base and its last, stop - 1.
// The unit is read from the repeat's first base.
char* put_repeat_feature(char* p, std::string_view seqid, std::string_view id,
                         const record_view& record, const repeat_record& r, std::string& canonical,
                         std::string& scratch) {
    p = put(p, seqid);
    p = put(p, "\ttandoscan\t");
    p = put(p, gff_type(r.length));
    *p++ = '\t';
    p = put_int(p, r.start);
    *p++ = '\t';
    p = put_int(p, r.stop - 1);
    p = put(p, "\t.\t+\t.\tID=");
    p = write_repeat_key(p, id, r.start, record.dna, r);
    p = put(p, ";rpt_type=tandem;rpt_unit_seq=");
    // A view into the record, not a copy; start 11 means offset 10.
    const std::string_view unit(record.dna + (r.start - 1), static_cast<std::size_t>(r.length));
    p = put(p, unit);
    canonical_motif(unit, canonical, scratch);
    p = put(p, ";canonical_motif=");
    // Only ASCII capitals move, 'A' (65) to 'a' (97); rpt_unit_seq above keeps the record's own
    // case.
    for (char m : canonical) *p++ = static_cast<char>(m >= 'A' && m <= 'Z' ? m + 32 : m);
    p = put(p, ";copies=");
    p = put_int(p, r.times);
    p = put(p, ";period=");
    p = put_int(p, r.length);
    // No newline yet: append_gff_lines ends the line here, while append_loci adds the Parent
    // first.
    return p;
}

// The most bytes put_repeat_feature writes for `r`.
std::size_t repeat_feature_chars(std::string_view seqid, std::string_view id,
                                 const repeat_record& r) {
    return seqid.size() + repeat_key_chars(id) + 2 * static_cast<std::size_t>(r.length) + 180;
}

}  // namespace

std::int64_t append_gff_lines(std::string& out, const repeat_table& table,
                              const record_view& record) {
    std::string seqid, id;
    append_gff_seqid(seqid, record.id);
    append_gff_value(id, record.id);
    std::size_t most = 0;
    // Each row is sized by its own length, as a sorted table mixes unit sizes.
    for (const repeat_record& r : table)
        if (r.id >= 0) most += repeat_feature_chars(seqid, id, r);
    std::string canonical, scratch;
    text_cursor c(out, most);
    char* p = c.pos;
    std::int64_t written = 0;
    for (const repeat_record& r : table) {
        if (r.id < 0) continue;
        p = put_repeat_feature(p, seqid, id, record, r, canonical, scratch);
        *p++ = '\n';
        ++written;
    }
    c.pos = p;
    return written;
}

// A locus's feature, then its members' as its children.
std::int64_t gff_locus_formatter::append_loci(const locus_batch& batch, const record_view& record,
                                              std::string& text) const {
    std::string seqid, id, locus_id, structure, canonical, scratch;
    append_gff_seqid(seqid, record.id);
    append_gff_value(id, record.id);
    for (std::size_t i = 0; i < batch.loci.size(); ++i) {
        const locus& l = batch.loci[i];
        const locus_note& n = batch.notes[i];
        locus_id.clear();
        // Built from the ID already escaped for attributes, and used both as the locus's ID and as
        // its members' Parent, which must be the same text.
        append_locus_id(locus_id, id, l, batch.main_canonical(n));
        structure.clear();
        append_structure(structure, batch, l, n, record.dna, "n");
        std::size_t most = seqid.size() + locus_id.size() + structure.size() + 160;
        for (std::size_t k = 0; k < n.motifs; ++k) most += 2 * batch.motif(n, k).size() + 2;
        for (const locus_member& m : batch.members_of(l))
            most += repeat_feature_chars(seqid, id, m.repeat) + locus_id.size() + 8;
        text_cursor c(text, most);
        char* p = c.pos;
        p = put(p, seqid);
        p = put(p, "\ttandoscan\trepeat_region\t");
        p = put_int(p, l.from + 1);
        *p++ = '\t';
        p = put_int(p, l.to);
        p = put(p, "\t.\t+\t.\tID=");
        p = put(p, locus_id);
        p = put(p, ";rpt_type=tandem;motifs=");
        for (std::size_t k = 0; k < n.motifs; ++k) {
            if (k > 0) *p++ = ',';
            p = put(p, batch.motif(n, k));
        }
        p = put(p, ";canonical_motifs=");
        // Same order as motifs, so the k-th canonical form belongs to the k-th motif.
        for (std::size_t k = 0; k < n.motifs; ++k) {
            if (k > 0) *p++ = ',';
            p = put(p, batch.canonical(n, k));
        }
        p = put(p, ";main_motif=");
        p = put(p, batch.main_motif(n));
        p = put(p, ";structure=");
        p = put(p, structure);
        p = put(p, ";purity=");
        p = put_purity(p, n);
        p = put(p, ";locus_kind=");
        p = put(p, locus_kind_name(n.kind));
        *p++ = '\n';
        for (const locus_member& m : batch.members_of(l)) {
            p = put_repeat_feature(p, seqid, id, record, m.repeat, canonical, scratch);
            p = put(p, ";Parent=");
            p = put(p, locus_id);
            *p++ = '\n';
        }
        // Each locus has a cursor of its own, so its end is handed back before the next one claims
        // room in text.
        c.pos = p;
    }
    // Counts loci, not lines: a locus of two members gives three lines and counts once.
    return static_cast<std::int64_t>(batch.loci.size());
}

}  // namespace tandoscan
