#include "format/catalog.h"

#include "format/motif.h"
#include "base/text.h"

namespace tandoscan {

void make_catalog_entry(catalog_entry& e, const repeat_record& r, const char* dna,
                        std::string& scratch) {
    e.start0 = r.start - 1;
    e.end = r.stop - 1;
    const std::string_view unit(dna + (r.start - 1), static_cast<std::size_t>(r.length));
    e.motif.clear();
    append_upper(e.motif, unit);
    canonical_motif(unit, e.canonical, scratch);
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

namespace {

void append_id(std::string& out, std::string_view record_id, std::string_view escape,
               std::int64_t start0, std::int64_t end, std::string_view canonical) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (char c : record_id) {
        if (escape.find(c) == std::string_view::npos) {
            out += c;
            continue;
        }
        out += '%';
        out += HEX[static_cast<unsigned char>(c) >> 4];
        out += HEX[static_cast<unsigned char>(c) & 15];
    }
    out += '_';
    append_int(out, start0);
    out += '_';
    append_int(out, end);
    out += '_';
    out += canonical;
}

}  // namespace

void append_catalog_id(std::string& out, std::string_view record_id, const catalog_entry& e,
                       std::string_view escape) {
    append_id(out, record_id, escape, e.start0, e.end, e.canonical);
}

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
