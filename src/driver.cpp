/*
 * Carries out a whole scan, from opening the input to the exit status. run::execute goes through
 * its steps in a fixed order, each returning 0 to go on or the status to end with. In the record
 * loop a pipeline hands over records and their finished parts, and commit writes them one after
 * another, so the order of the output does not depend on the worker threads. Write errors are not
 * checked at each write but looked up on the files after a record's passes and at the end.
 */
#include "driver.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bed_writer.h"
#include "fasta_reader.h"
#include "feature_writer.h"
#include "filter_report.h"
#include "output_file.h"
#include "pass_output.h"
#include "pipeline.h"
#include "sql_writer.h"
#include "text.h"

namespace tandoscan {

namespace {

// An empty name means that the file was not asked for.
struct output_names {
    std::string index, flank, feature, bed;
};

output_names make_names(const run_options& o) {
    output_names n;
    if (o.sql_on) {
        n.index = o.sql_basename + "_tnd.idx";
        n.flank = o.sql_basename + "_tnd.tfa";
    }
    if (o.morv_on) n.feature = o.morv_basename + "_tnd.feature";
    if (o.ucsc_on) n.bed = o.ucsc_basename + "_tnd.bed";
    return n;
}

// The run date in the 24-character calendar form, with its newline.
std::string run_date() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // %e pads a one-digit day with a blank, which keeps the width the same. strftime returns the
    // length without the terminating null, so the string is made from exactly that many
    // characters.
    std::size_t n = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local);
    return std::string(text, n);
}

// Keeps a reference to the options, which must outlive it, and owns the input descriptor it opens,
// hence no copies.
class run {
public:
    run(const run_options& options, int out_fd, int err_fd)
        : o_(options), names_(make_names(options)),
          stdout_(out_fd, "standard output", false), stderr_(err_fd, "standard error", false) {}
    ~run() {
        // Runs on every way out, failures included; standard input is left open.
        if (close_input_) ::close(input_fd_);
    }
    run(const run&) = delete;
    run& operator=(const run&) = delete;

    int execute();

private:
    int open_input();
    int refuse_input_as_output();
    int open_outputs();
    int open_output(const std::string& name, OutputFile& file, const char* what);
    int record_loop();
    void write_passes(pipeline& work, record_job& job);
    void commit(pass_output& pass);
    bool flush_all();
    int write_failure();
    int finish();
    void log(std::string_view text) { stderr_.write(text); }
    // Ends the run: what was written so far reaches its files, then the
    // message.
    int fail(std::string_view text, int status) {
        // The result is dropped on purpose: the run already has a status to end with.
        flush_all();
        log(text);
        stderr_.flush();
        return status;
    }

    const run_options& o_;
    output_names names_;
    OutputFile stdout_, stderr_, index_, flank_, feature_, bed_;
    int input_fd_ = -1;
    bool close_input_ = false;
    std::unique_ptr<fasta_reader> reader_;
    std::string index_lines_;
};

int run::open_input() {
    if (o_.dna_file == "-") {
        input_fd_ = 0;
    } else {
        input_fd_ = ::open(o_.dna_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (input_fd_ < 0)
            return fail("\nERROR - Cannot open dna input file " + o_.dna_file + " \n", 2);
        close_input_ = true;
    }
    // The input is read from start to end, which the call after this one tells the kernel. It is
    // only a hint: it fails on a pipe, and its result is not looked at.
    reader_ = std::make_unique<fasta_reader>(std::make_unique<fd_source>(input_fd_));
    ::posix_fadvise(input_fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return 0;
}

// Opening an output with mode "w" empties it: an output that is the input
// itself would destroy the data before it is read.
int run::refuse_input_as_output() {
    struct stat in {};
    // Only a regular file can be emptied by opening it for writing, so a pipe or terminal passes.
    // Standard input redirected from a file is checked like a named one.
    if (::fstat(input_fd_, &in) != 0 || !S_ISREG(in.st_mode)) return 0;
    for (const std::string* name : {&names_.index, &names_.flank, &names_.feature, &names_.bed}) {
        struct stat st {};
        if (name->empty() || ::stat(name->c_str(), &st) != 0) continue;
        // Device and inode identify the file itself, so another spelling of the path, a symbolic
        // link or a hard link is caught where comparing names would miss it.
        if (st.st_dev == in.st_dev && st.st_ino == in.st_ino)
            return fail("\nERROR - Output file " + *name + " is the dna input file " +
                            o_.dna_file + " \n",
                        3);
    }
    return 0;
}

int run::open_output(const std::string& name, OutputFile& file, const char* what) {
    if (OutputFile::open(name, file)) return 0;
    return fail(std::string("\nERROR - Cannot open ") + what + " " + name + " \n", 3);
}

int run::open_outputs() {
    // Taken once, so that the report and the log carry the same time. The text ends with its own
    // newline, so the one added below leaves an empty line.
    std::string date = run_date();
    if (o_.sql_on) {
        if (int s = open_output(names_.index, index_, "sql_ndx_list file")) return s;
        if (int s = open_output(names_.flank, flank_, "sql_fasta file")) return s;
        stdout_.write("Input Sequence File:" + o_.dna_file + " Date: " + date + "\n");
        log("Input Sequence File:" + o_.dna_file + " Date:" + date + "\n");
    }
    if (o_.morv_on) {
        if (int s = open_output(names_.feature, feature_, "MORV Database input file")) return s;
    }
    if (o_.ucsc_on) {
        if (int s = open_output(names_.bed, bed_, "UCSC Database input file")) return s;
        if (o_.header_on) {
            std::string header;
            // Written at opening, so the header comes before the lines of the first record.
            append_ucsc_header(header, o_.uchrom_label, o_.offset);
            bed_.write(header);
        }
    }
    return 0;
}

void run::commit(pass_output& pass) {
    stdout_.write(pass.report);
    if (index_.is_open()) {
        index_lines_.clear();
        // Must come before the flank text is written: the index lines need the flank file's byte
        // count as it stands before this part. The two files are opened together, so one test
        // covers both.
        append_index_lines(index_lines_, pass, o_.chrom_label, flank_.bytes());
        index_.write(index_lines_);
        flank_.write(pass.flank);
    }
    if (feature_.is_open()) feature_.write(pass.feature);
    if (bed_.is_open()) bed_.write(pass.bed);
    log(pass.log);
}

// The passes of a record leave in unit-size order, each pass's parts in
// their order, whatever thread built them.
void run::write_passes(pipeline& work, record_job& job) {
    pass_output part;
    // Slots are taken strictly in order, and a slot is drained until next_part returns false
    // before the next one starts. The flush after it lets progress show slot by slot.
    for (std::size_t slot = 0; slot < job.slots.size(); ++slot) {
        while (work.next_part(job, slot, part)) commit(part);
        stderr_.flush();
    }
}

// Every output but standard error; a failure to write progress lines has
// nowhere to be reported.
bool run::flush_all() {
    bool ok = stdout_.flush();
    // flush() stands before `&& ok` so that it is called on every file; the other way round, the
    // first failure would leave the later files unflushed.
    for (OutputFile* f : {&index_, &flank_, &feature_, &bed_}) ok = f->flush() && ok;
    stderr_.flush();
    return ok;
}

int run::write_failure() {
    // A closed pipe on standard output ends the run without a message.
    if (stdout_.failed() && stdout_.error() == EPIPE) return 3;  // the reader went away
    for (OutputFile* f : {&stdout_, &index_, &flank_, &feature_, &bed_}) {
        if (!f->failed()) continue;
        return fail("\nERROR - Cannot write " + f->name() + " \n", 3);
    }
    return 3;
}

int run::record_loop() {
    pipeline work(o_, *reader_, o_.threads > 0 ? o_.threads : available_cores());
    std::string text;
    for (;;) {
        record_job& job = work.next_record();
        // Logged before the status is looked at, so the reader's messages also appear when the
        // record ends the run.
        log(job.read_log);
        if (job.status == read_status::not_fasta) return fail("", 88);
        if (job.status == read_status::read_error) {
            // A write failure found here takes precedence over the read error: status 3 instead of
            // 2.
            if (!flush_all()) return write_failure();
            return fail("\nERROR - Cannot read dna input file " + o_.dna_file + " \n", 2);
        }
        const std::int64_t bases = job.status == read_status::record ? job.record.bases.size() : 0;
        text = " total bases read=";
        append_int(text, bases);
        text += " \n";
        log(text);
        // Tested after the count is logged, so a normal run's last count line says 0.
        if (job.status == read_status::end_of_file) return 0;
        // A record without bases is skipped.
        if (bases > 0) {
            if (!flush_all()) return write_failure();
            write_passes(work, job);
            if (stdout_.failed() || index_.failed() || flank_.failed() || feature_.failed() ||
                bed_.failed())
                return write_failure();
        }
        // Records without bases are released too. The job may not be used after this, as the
        // pipeline has it back.
        work.release(job);
    }
}

// Success is reported only once every output byte is on its way to disk.
int run::finish() {
    bool ok = flush_all();
    // An error may show up only at closing, so its result counts as well; the closing message
    // follows only when nothing failed.
    for (OutputFile* f : {&index_, &flank_, &feature_, &bed_}) ok = f->close() && ok;
    if (!ok) return write_failure();
    log(" End of nucleotides. Exiting!\n");
    stderr_.flush();
    return 0;
}

// The order matters: comparing files needs the open input, and must be done before open_outputs
// empties anything.
int run::execute() {
    if (int s = open_input()) return s;
    if (int s = refuse_input_as_output()) return s;
    if (int s = open_outputs()) return s;
    if (int s = record_loop()) return s;
    return finish();
}

}  // namespace

int run_driver(const run_options& options, int out_fd, int err_fd) {
    run r(options, out_fd, err_fd);
    return r.execute();
}

}  // namespace tandoscan
