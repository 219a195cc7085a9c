/*
 * Builds the usage and --help texts by appending to the caller's string; it writes to no stream.
 * print_help begins with the whole text of print_usage and adds the further options, calling
 * append_files at three places to make the lines on files from the table of outputs. The lines on
 * the oldest files are literals in print_usage, and several notes in print_help restate what the
 * table's rows set, so a change to the table may need a change of words here too.
 */
#include "cli/usage.h"

#include "cli/output_kinds.h"

namespace tandoscan {

namespace {

// The lines of the further options on the files that --help lists at
// `place`, in the table's order: the option, the base name and the file it
// names, then the row's words; the text from column 10, as the others'.
void append_files(std::string& out, help_place place) {
    // Counts the characters before the text, so the text starts at column 10 when columns are
    // counted from 1.
    static constexpr std::size_t COLUMN = 9;
    for (const output_kind& kind : output_kinds()) {
        // The three calls in print_help pass different places, so a row is listed at most once;
        // rows marked in_usage are left to the literals of print_usage.
        if (kind.help != place) continue;
        // Drops the dash: "-gff" gives "gff". The option may not be empty, as substr(1) would then
        // throw.
        const std::string_view stem = kind.option.substr(1);
        out += ' ';
        out += kind.option;
        const std::size_t used = 1 + kind.option.size();
        // "-gff" uses 5 characters with its leading blank and gets 4 more blanks. "-gangstr" uses
        // 9 and gets the single blank that keeps it apart from the text, which then starts one
        // column later. Testing first also keeps the unsigned subtraction from wrapping.
        out.append(used < COLUMN ? COLUMN - used : 1, ' ');
        out += stem;
        // For the GFF3 row the line reads "gff_basename: gff_basename_tnd.gff3, " followed by the
        // row's words.
        out += "_basename: ";
        out += stem;
        out += "_basename";
        out += kind.suffix;
        out += ", ";
        out += kind.about;
        out += '\n';
    }
}

}  // namespace

// `out` is added to, not cleared, which lets print_help continue the same string.
void print_usage(std::string& out, std::string_view program) {
    static constexpr std::string_view rule =
        "********************************************************************\n";
    out += "\n\n";
    out += "************************TANDOSCAN********************************************\n";
    out += "*****************************************************************************\n";
    out += "usage:";
    out += program;
    out += " -seq dna_file -repsiz repeat_size -minrep min_num_reps > stdout\n";
    out += "(Optional switches) -sql sql_basename -ucsc ucsc_out -morv morv_out\n";
    out += "(Optional switches) -chrom chromosome/string identifier\n";
    out += "(Optional switches) -mchrom chromosome/string identifier for KALD MORV files\n";
    out += "(Optional switches) -uchrom chromosome/string identifier for UCSC bed files\n";
    out += "(Optional switches) -offset offset to add to positions of repeats\n";
    out +=
        "(Optional switches) -header turns on printing of header for UCSC browser required for\n";
    out +=
        "                            input of user supplied tracks but not locally added tracks\n";
    out += " \n";
    out += " -seq    dna_file in fasta format (REQUIRED)\n";
    out +=
        " -repsiz repeat_size: size of repeating element eg. 2 would find ATATATATAT (REQUIRED)\n";
    out +=
        "         repeat_size: two numbers separated by a comma can indicate a range of sizes "
        "(optional form)\n";
    out += " -minrep min_num_reps: minimum number of times repeated to be reported (REQUIRED)\n";
    out += " OPTIONAL command parameters: **************************************\n";
    // The file names in this and the next lines repeat the suffixes of the -sql, -ucsc and -morv
    // rows; a suffix changed there has to be changed here by hand.
    out += " -sql    sql_basename: sql .idx and .tfa output files will be named \n";
    out += "         sql_basename: sql_basename_tnd.idx and sql_basename_tnd.tfa \n";
    out += " -ucsc   ucsc_basename: ucsc_basename_tnd.bed in UCSC bed format\n";
    out += " -morv   morv_basename: morv_basename_tnd.feature file for KALD MORV db\n";
    out += " -chrom  seq identifier: chromosome # or identifier eg. 1, X, Y, etc. \n";
    out +=
        "         a variant of chrom must be specified if either -sql -ucsc or -morv are invoked\n";
    out += "         variants include -mchrom and -uchrom (see below)\n";
    out += "         just -chrom will pass the same token to sql, ucsc, and morv\n";
    out +=
        "         if the -sql option is used then -chrom must be used to pass the chromosome label "
        "to the sql output\n";
    out +=
        " -mchrom may be used to specify the chromosome label passed to the KALD MORV db output\n";
    out += " -uchrom may be used to specify the chromosome label passed to the UCSC bed output\n";
    out += " -off[set] number to be added to repeat positions for comparing with other sequences\n";
    out += "           offset is only added to the morv sql and ucsc files NOT the stdout list\n";
    out += " -header turns on printing of header for UCSC browser required for\n";
    out += "         input of user supplied tracks but not locally added tracks\n";
    out += "         the header info incudes the browser position, feature name etc.\n";
    out += rule;
    out += " tandoscan: perfect tandem repeat finder, written by the tandoscan developers\n";
    out += " Send comments and requests to the tandoscan project's issue tracker\n";
    out += rule;
    out += "\n";
    out += "\n";
}

void print_help(std::string& out, std::string_view program) {
    print_usage(out, program);
    out += "Further options:\n";
    out +=
        " -threads threads: worker threads (default: one per core); the output is the same for any "
        "number\n";
    out +=
        " -names  name each record in the files by its ID (its header up to the first blank), "
        "whole;\n";
    out += "         no -chrom, -uchrom or -mchrom label is needed then\n";
    append_files(out, help_place::after_names);
    // In the example list, size 1 needs 10 copies, size 2 needs 6, size 3 needs 4, and sizes from
    // 4 up need 3.
    out +=
        " -copies list: minimum copies per unit size, the i-th number for size i, the last for "
        "larger sizes\n";
    out += "         (eg. 10,6,4,3,3,3); takes the place of -minrep\n";
    // With 20 bases asked for, a unit of 3 needs ceil(20/3) = 7 copies, which is 21 bases.
    out +=
        " -minlen bases: minimum repeat length; a unit of k bases then needs ceil(bases/k) "
        "copies\n";
    append_files(out, help_place::among_catalogs);
    // Stands after the catalogs' lines but speaks for the GFF3 file too; it matches the rows that
    // set names_by_id.
    out +=
        "         the catalogs and the GFF3 file name records by their IDs, sorted by position\n";
    append_files(out, help_place::after_catalogs);
    // Restates base_checked: a new row that sets it under another kind of name needs a mention
    // here.
    out +=
        "         the base names of -gff, the catalogs and -stats may not be empty, -, a "
        "directory,\n";
    out += "         or in /dev, /proc or /sys\n";
    // Names the files whose rows set an index. The ExpansionHunter catalog is left out because its
    // row has none.
    out +=
        " -bgzip  the GFF3 file and the TRGT, HipSTR, LongTR and GangSTR catalogs "
        "bgzip-compressed (.gz),\n";
    out +=
        "         each with its tabix index beside it (.tbi, or .csi for a record past 512 Mbp)\n";
    out +=
        " -loci   gap: the GFF3 file, the catalogs and -stats describe loci instead of repeats:\n";
    out +=
        "         repeats of any unit size (with their partial copies) that overlap or lie at "
        "most\n";
    out += "         gap bases apart, joined (0: only touching or overlapping ones)\n";
    out +=
        " -quiet  no progress lines on standard error: only errors, warnings and the catalogs'\n";
    out += "         counts of what they left out\n";
    out += " every argument is an option or the value of the option before it;\n";
    out += " a number may be followed by blanks, nothing else\n";
    out += " --help  this text\n";
    out += " --version the version\n";
}

}  // namespace tandoscan
