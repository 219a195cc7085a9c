#include "run/driver.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "input/fasta_reader.h"
#include "format/id_text.h"
#include "run/id_set.h"
#include "output/outputs.h"
#include "work/pass.h"
#include "work/pipeline.h"
#include "work/progress.h"
#include "format/report_writer.h"
#include "output/staged_file.h"
#include "base/text.h"
#include "base/threads.h"

namespace tandoscan {

namespace {

// Output made between two checks that every buffered byte can be written.
constexpr std::uint64_t CHECK_BYTES = std::uint64_t{4} << 20;

// Output handed to the writer threads and not yet written, at most.
constexpr std::uint64_t WRITE_AHEAD_BYTES = std::uint64_t{8} << 20;

// The list of records at a file's head is kept in pieces of this size.
constexpr std::size_t HEADS_PIECE = std::size_t{1} << 20;

// With standard error a file of its own, what is buffered goes out at
// least this often (progress lines show up in time in a log being
// watched), not at every record and pass.
constexpr std::int64_t FLUSH_NS = 100'000'000;

std::int64_t now_ns() {
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The run date in the 24-character calendar form, with its newline.
std::string run_date() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::size_t n = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local);
    return std::string(text, n);
}

class run {
public:
    run(const run_options& options, int out_fd, int err_fd)
        : o_(options),
          outputs_(make_outputs(options)),
          format_(plan_formats(outputs_)),
          scan_(plan_scan(options)),
          stderr_(err_fd, "standard error", false),
          stderr_fd_(err_fd),
          out_fd_(out_fd),
          seen_(outputs_.size()),
          check_ids_(names_records_by_id(options)) {
        outputs_.front().file = output_file(out_fd, "standard output", false);
        for (const output& out : outputs_) wants_ids_ = wants_ids_ || out.sink->wants_ids();
    }
    ~run() {
        if (close_input_) ::close(input_fd_);
    }
    run(const run&) = delete;
    run& operator=(const run&) = delete;

    int execute();

private:
    int open_input();
    int refuse_same_files();
    int refuse_taken(const output& out, const struct stat& st, std::size_t before);
    int open_outputs();
    int open_output(output& out, output_file& file, std::size_t i);
    bool publish_whole();
    bool publish_compressed();
    int record_loop();
    // write_part's status once the input's end is written.
    static constexpr int END_OF_INPUT = -1;
    int write_part(pipeline& work, part& p);
    void write_to(part& p, const std::uint64_t* at);
    void end_record(const std::uint64_t* at);
    const std::uint64_t* end_of(const part& p);
    bool id_ok(std::string_view id);
    int id_failure(std::uint64_t index, std::string_view id);
    void write_at_offsets();
    void write_waiting_heads(const record_view* first);
    bool make_listed_files();
    bool close_off();
    bool any_failed() const;
    bool writes_ok();
    bool flush_all();
    bool flush_due();
    bool shares_stderr() const;
    void join_streams();
    int write_failure();
    int write_failure(pipeline& work);
    int out_of_resources(std::string_view text);
    int finish();
    output_file& report() { return outputs_.front().file; }
    // Progress lines; with -quiet they are dropped here, where they would
    // join standard error, and only messages and warnings are written.
    void log(std::string_view text) {
        if (!o_.quiet) stderr_.write(text);
    }
    // Ends the run: what was written so far reaches its files, then the
    // message.
    int fail(std::string_view text, int status) {
        flush_all();
        stderr_.write(text);
        stderr_.flush();
        joined_.flush();
        return status;
    }

    const run_options& o_;
    write_pool writers_;  // before the outputs: they use it until they are gone
    // Standard output and standard error as one open file, when they are
    // (see join_streams); before the outputs, which write into it.
    output_file joined_;
    std::vector<output> outputs_;
    const format_plan format_;
    const scan_plan scan_;
    output_file stderr_;
    const int stderr_fd_;
    const int out_fd_;
    struct stat input_ {
    }, stdout_{};                    // regular files only are compared
    std::vector<struct stat> seen_;  // each output's file, once known
    int input_fd_ = -1;
    bool close_input_ = false;
    std::unique_ptr<fasta_reader> reader_;
    // The writing loop's: how far each stream of the part being written
    // went ([output texts, log, marks]), whether each output's text of it
    // began, where each output stood before it; the record being written,
    // where in the part it began, and the outputs it has lines in; the
    // repeats kept by the pass being written, for progress lines made when
    // it is written.
    // (record_at_ and listed_ for the outputs that list their records, at
    // `listing_` of the list.)
    std::vector<std::uint64_t> cursor_, part_start_, end_, record_at_;
    std::vector<char> started_, listed_;
    std::vector<std::size_t> listing_;
    record_entry record_;
    std::shared_ptr<const void> record_keep_;
    std::int64_t pass_kept_ = 0;
    std::string late_text_, pass_log_;
    std::uint64_t checked_at_ = 0;  // output made at the last check
    // Standard error is the file of standard output or of an output (2>&1):
    // how their lines interleave depends on when each is flushed, so it is
    // flushed where it always was, at every record and pass. Otherwise
    // flushes wait for a full buffer, a message, the end, or FLUSH_NS.
    bool flush_each_ = true;
    std::int64_t flushed_at_ = 0;
    bool heads_waiting_ = false;  // some head names the first record
    bool index_output_ = false;   // some output is made as its source is written
    bool at_offsets_ = false;     // some file is written at offsets
    run_totals totals_;
    const bool check_ids_;
    bool wants_ids_ = false;  // some output names records by ID, unchecked
    id_set ids_seen_;
    std::string unpublished_;  // a file made whole that could not take its name
    int threads_ = 1;          // the work's threads, which compress too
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
    reader_ = std::make_unique<fasta_reader>(std::make_unique<fd_source>(input_fd_));
    reader_->keep_ids(check_ids_ || wants_ids_);
    ::posix_fadvise(input_fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return 0;
}

bool writable(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opening an output empties it, writing it mixes its lines with another's:
// an output that is the input itself, standard output or another output
// (a link, a redirection) would destroy or garble it. The files that exist
// are compared before anything is opened; each output once more as it is
// opened, before it is emptied, since it may be a link to a file that only
// came to be as an output before it was opened.
int run::refuse_same_files() {
    if (::fstat(input_fd_, &input_) != 0) input_ = {};
    if (::fstat(out_fd_, &stdout_) != 0) stdout_ = {};
    if (same_file(stdout_, input_))
        return fail("\nERROR - Standard output is the dna input file " + o_.dna_file + " \n", 3);
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        if (outputs_[i].path.empty()) continue;
        if (::stat(outputs_[i].path.c_str(), &seen_[i]) != 0) {
            seen_[i] = {};  // not there yet
            continue;
        }
        if (int s = refuse_taken(outputs_[i], seen_[i], i)) return s;
    }
    return 0;
}

// `st` is the file of `out`; the outputs before `before` are the others.
int run::refuse_taken(const output& out, const struct stat& st, std::size_t before) {
    if (same_file(st, input_))
        return fail(
            "\nERROR - Output file " + out.path + " is the dna input file " + o_.dna_file + " \n",
            3);
    if (same_file(st, stdout_))
        return fail("\nERROR - Output file " + out.path + " is standard output \n", 3);
    for (std::size_t i = 0; i < before; ++i)
        if (!outputs_[i].path.empty() && same_file(st, seen_[i]))
            return fail("\nERROR - Output files " + outputs_[i].path + " and " + out.path +
                            " are the same file \n",
                        3);
    return 0;
}

int run::open_outputs() {
    std::string head;
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        output& out = outputs_[i];
        if (out.path.empty()) continue;
        const text_sink& k = *out.sink;
        // A file whose head lists its records is made at the end from a
        // scratch file kept beside it.
        output_file& named = k.lists_records() ? out.named : out.file;
        if (int s = open_output(out, named, i)) return s;
        if (k.lists_records() && !open_scratch_beside(out.path, out.file))
            return fail("\nERROR - Cannot open " + out.what + " " + out.path +
                            ": no new file can be made beside it (" + std::strerror(errno) + ") \n",
                        3);
        if (k.head_waits_for_record()) {
            heads_waiting_ = true;
        } else if (!k.lists_records()) {
            head.clear();
            out.format->append_head(head);
            out.file.write(head);
        }
        if (out.dates_the_run) {
            const std::string date = run_date();
            report().write("Input Sequence File:" + o_.dna_file + " Date: " + date + "\n");
            std::string line;
            append_date_line(line, o_.dna_file, date);
            log(line);
        }
    }
    return 0;
}

// Opens output `i` into `file`. A file made whole is written under a
// temporary name, and the file it replaces is left as it is; the others
// are created or emptied, once no other run is writing them (two runs at
// once would write over each other's bytes).
int run::open_output(output& out, output_file& file, std::size_t i) {
    const std::string cannot_open = "\nERROR - Cannot open " + out.what + " " + out.path;
    if (out.whole) {
        int error = 0;
        // Compressed, the text is made in a scratch file first.
        const bool compressed = out.index != tabix_kind::none;
        output_file staged_text;
        switch (out.staged.stage(out.path, compressed ? staged_text : file, error)) {
            case staged_file::outcome::staged:
                // The file it will replace, as it is now: a link to an output
                // made before it is that output.
                if (::stat(out.staged.destination().c_str(), &seen_[i]) != 0) seen_[i] = {};
                if (int s = refuse_taken(out, seen_[i], i)) return s;
                if (compressed && !open_scratch_beside(out.path, file))
                    return fail(cannot_open + ": no new file can be made beside it (" +
                                    std::strerror(errno) + ") \n",
                                3);
                return 0;
            case staged_file::outcome::failed:
                if (error == ENOENT || error == ENOTDIR) return fail(cannot_open + " \n", 3);
                return fail(cannot_open + ": no new file can be made beside it (" +
                                std::strerror(error) + ") \n",
                            3);
            case staged_file::outcome::in_place:
                if (compressed) return fail(cannot_open + ": not a regular file \n", 3);
                break;
        }
    }
    if (!output_file::open(out.path, file)) return fail(cannot_open + " \n", 3);
    if (!file.status(seen_[i])) seen_[i] = {};
    if (int s = refuse_taken(out, seen_[i], i)) return s;
    if (!file.lock())
        return fail("\nERROR - Output file " + out.path + " is being written by another run \n", 3);
    if (!file.truncate()) return fail(cannot_open + " \n", 3);
    return 0;
}

// The files made whole, closed and renamed into place; false at the first
// that fails (the others stay unmade).
bool run::publish_whole() {
    if (!publish_compressed()) return false;
    for (output& out : outputs_) {
        if (!out.staged.is_staged()) continue;
        if (!out.file.close()) return false;
        if (!out.staged.publish()) {
            unpublished_ = out.path + " (" + std::strerror(errno) + ")";
            return false;
        }
    }
    return true;
}

// The files made whole and compressed: each one's text compressed into
// its staged file and indexed beside it (.tbi, or .csi where a position is
// too large for .tbi), all at once, each on a thread of its own; then each
// renamed into place with its index. An index of the other kind of the
// same file, from before, is stale and removed.
bool run::publish_compressed() {
    struct job {
        output* out;
        staged_file tbi, csi;
        index_made made = index_made::none;
        int error = 0;
        int threads = 1;
    };
    std::vector<job> jobs;
    for (output& out : outputs_) {
        if (!out.staged.is_staged() || out.index == tabix_kind::none) continue;
        job& j = jobs.emplace_back();
        j.out = &out;
        for (const bool csi : {false, true}) {
            output_file unused;
            int error = 0;
            const std::string path = out.path + (csi ? ".csi" : ".tbi");
            if ((csi ? j.csi : j.tbi).stage(path, unused, error) != staged_file::outcome::staged) {
                unpublished_ = path + " (" + std::strerror(error != 0 ? error : EINVAL) + ")";
                return false;
            }
        }
    }
    if (jobs.empty()) return true;
    // The run's threads shared out by the files' sizes, so that the files
    // end at about the same time.
    std::uint64_t all = 1;
    for (const job& j : jobs) all += j.out->file.bytes();
    for (job& j : jobs) {
        const double share = static_cast<double>(j.out->file.bytes()) / static_cast<double>(all);
        j.threads = std::max(1, static_cast<int>(static_cast<double>(threads_) * share + 0.5));
    }
    const auto make = [](job& j) {
        output& out = *j.out;
        j.made = bgzip_and_index(out.file, out.staged.temporary(), j.tbi.temporary(),
                                 j.csi.temporary(), out.index, j.threads);
        if (j.made == index_made::none) j.error = errno;
    };
    {
        std::vector<lean_thread> threads(jobs.size());
        for (std::size_t i = 0; i < jobs.size(); ++i)
            if (!threads[i].start([&make, &j = jobs[i]] { make(j); })) make(jobs[i]);
    }  // joined
    for (job& j : jobs) {
        output& out = *j.out;
        const bool csi = j.made == index_made::csi;
        if (j.made == index_made::none) {
            unpublished_ = out.path + " (" + std::strerror(j.error != 0 ? j.error : EIO) + ")";
            return false;
        }
        if (!out.file.close()) return false;
        if (!out.staged.publish() || !(csi ? j.csi : j.tbi).publish()) {
            unpublished_ = out.path + " (" + std::strerror(errno) + ")";
            return false;
        }
        ::unlink((out.path + (csi ? ".tbi" : ".csi")).c_str());
    }
    return true;
}

// The end of every file that has one, then the files whose head lists
// their records: once the input is read, or up to a record that could not
// be read or named, so that every file holds the records before it whole.
bool run::close_off() {
    for (output& out : outputs_) {
        // Handed on in pieces as it is made, not copied: the summary's rows
        // of a million records are tens of MB, made when the run holds the
        // most.
        std::string tail;
        out.format->append_tail(tail, totals_);
        out.sink->append_taken(tail, totals_, [&out](std::string& piece) {
            out.file.write(std::move(piece));
            piece = std::string();
        });
        out.file.write(std::move(tail));
    }
    return make_listed_files();
}

// Heads that name a record, once the first record is there (`first`), or
// at the end of an input without one.
void run::write_waiting_heads(const record_view* first) {
    if (!heads_waiting_) return;
    heads_waiting_ = false;
    std::string head;
    for (output& out : outputs_) {
        if (!out.sink->head_waits_for_record()) continue;
        head.clear();
        out.sink->append_first_head(head, first);
        out.file.write(head);
    }
}

// The files whose head lists their records: the head, the record lines,
// then the body kept aside.
bool run::make_listed_files() {
    bool ok = true;
    std::string head;
    for (output& out : outputs_) {
        if (!out.sink->lists_records() || !out.named.is_open()) continue;
        head.clear();
        out.format->append_head(head);
        out.named.write(head);
        for (std::string& piece : out.record_heads) out.named.write(std::move(piece));
        out.record_heads.clear();
        ok = out.named.copy_from(out.file) && ok;
        out.file.close();
        if (out.file.failed() || out.named.failed()) ok = false;
        ok = out.named.flush() && ok;  // closed with the others (compressed from first)
        out.file = std::move(out.named);
    }
    return ok;
}

// Regular files that no other stream shares are written at offsets (a
// file made at the end from a scratch file has its scratch so written,
// and is copied from it once its blocks are in), on writer threads of
// their own once the work has its threads. Standard output keeps to the
// offset it shares with whoever else writes to its open file
// (`{ a; b & } > f`, `xargs -P`).
void run::write_at_offsets() {
    if (flush_each_) return;
    for (output& out : outputs_)
        if (out.file.is_open() && out.file.write_at_offsets(writers_, out.path.empty()))
            at_offsets_ = true;
}

// Files that name records by their IDs would be ambiguous with a record
// that has none or one that an earlier record has. A control byte cannot
// be in a name that the readers of those files match (BED has no escape,
// and SAM, BAM and CRAM allow none in a reference's name). Notes the ID as
// seen.
bool run::id_ok(std::string_view id) {
    return !id.empty() && !has_control_byte(id) && ids_seen_.insert(id);
}

// Record `index` (from 0) has no ID, one with a control byte, or one seen
// before.
int run::id_failure(std::uint64_t index, std::string_view id) {
    std::string number;
    append_int(number, static_cast<std::int64_t>(index) + 1);
    if (close_off() && flush_all()) publish_whole();
    const std::string record = "\nERROR - Record " + number + " of dna input file " + o_.dna_file;
    if (id.empty()) return fail(record + " has no ID to name it by \n", 4);
    if (has_control_byte(id))
        return fail(record + " has the ID " + shown(id) + ", which holds a control byte \n", 4);
    return fail(record + " has the ID " + shown(id) + " of an earlier record \n", 4);
}

// The IDs of a part's records are looked up this many records ahead of
// their check.
constexpr std::size_t ID_AHEAD = 8;

// The writing loop: each part's texts go to their outputs and its progress
// lines to standard error, up to each cut, and at each cut what the run
// does there: at a record, its count, its ID checked, the heads that wait
// for a first record; at the end of a part of a pass and of a pass, the
// writes checked, and standard error flushed where it shares a file with
// another stream. Where it does not, the texts of a part go out at once
// after its cuts are seen to, and flushes wait for size and time.
int run::write_part(pipeline& work, part& p) {
    const std::size_t n = outputs_.size(), stride = n + 2;
    cursor_.assign(stride, 0);
    started_.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) part_start_[i] = outputs_[i].file.bytes();
    // (Before any text is taken: a text written whole is moved out.)
    const std::uint64_t* end = end_of(p);
    // The repeats kept by a pass in pieces so far, for its progress lines.
    bool kept_counted = false;
    for (std::size_t c = 0; c < p.cuts.size(); ++c) {
        const std::uint64_t* at = &p.at[c * stride];
        const cut& k = p.cuts[c];
        if (k.what != cut::kind::record) {
            const bool made_now = k.what == cut::kind::pass && k.value >= 0;
            if (flush_each_ || made_now) write_to(p, at);
            if (made_now) {
                pass_log_.clear();
                append_pass_log(pass_log_, format_, k.value, pass_kept_ + p.kept);
                log(pass_log_);
            }
            if (k.what == cut::kind::pass) {
                pass_kept_ = 0;
                kept_counted = true;
            }
            if (!flush_each_) continue;
            if (!writes_ok()) return write_failure(work);
            if (k.what == cut::kind::pass) stderr_.flush();
            continue;
        }
        pass_kept_ = 0;
        kept_counted = true;
        const record_entry& entry = p.records[static_cast<std::size_t>(k.value)];
        if (entry.status != read_status::record) {
            if (entry.status == read_status::not_fasta) {
                stderr_.write(std::string_view(p.log).substr(cursor_[n], at[n] - cursor_[n]));
                return fail("", 88);  // the message why is the read's
            }
            write_to(p, at);
            end_record(at);
            if (entry.status == read_status::read_error) {
                if (!close_off() || !flush_all() || !publish_whole()) return write_failure(work);
                return fail("\nERROR - Cannot read dna input file " + o_.dna_file + " \n", 2);
            }
            return END_OF_INPUT;
        }
        if (flush_each_ || index_output_) write_to(p, at);
        ++totals_.records;
        totals_.bases += entry.view.bases;
        totals_.n_bases += entry.view.n_bases;
        // A record without bases is skipped.
        if (entry.view.bases == 0) continue;
        if (check_ids_) {
            const std::size_t ahead = static_cast<std::size_t>(k.value) + ID_AHEAD;
            if (ahead < p.records.size())
                ids_seen_.prefetch(ids_seen_.hash(p.records[ahead].view.id));
            if (!id_ok(entry.view.id)) {
                write_to(p, at);
                end_record(at);
                return id_failure(entry.index, entry.view.id);
            }
        }
        if (flush_each_ && !flush_all()) return write_failure(work);
        write_waiting_heads(&entry.view);
        if (!listing_.empty()) end_record(at);
        record_ = entry;
        record_keep_.reset();
    }
    if (!kept_counted) pass_kept_ += p.kept;
    write_to(p, end);
    // The record being written may go on in the next part.
    if (record_.view.dna != nullptr && !record_keep_) record_keep_ = p.keep;
    for (std::size_t j = 0; j < listing_.size(); ++j) {
        if (end[listing_[j]] > record_at_[j]) listed_[j] = 1;
        record_at_[j] = 0;
    }
    if (!writes_ok()) return write_failure(work);
    if (flush_each_) {
        if (!p.cuts.empty() && p.cuts.back().what == cut::kind::pass) stderr_.flush();
    } else if (flush_due() && !flush_all()) {
        return write_failure(work);
    }
    return 0;
}

// The positions of a part's end, in the layout of its cuts.
const std::uint64_t* run::end_of(const part& p) {
    end_.clear();
    for (const std::string& t : p.texts) end_.push_back(t.size());
    end_.resize(outputs_.size(), 0);
    end_.push_back(p.log.size());
    end_.push_back(p.marks.size());
    return end_.data();
}

// The record being written ends at `at` of the part: the files whose head
// lists their records note it when it has lines in them.
void run::end_record(const std::uint64_t* at) {
    for (std::size_t j = 0; j < listing_.size(); ++j) {
        output& out = outputs_[listing_[j]];
        if (at[listing_[j]] > record_at_[j]) listed_[j] = 1;
        if (listed_[j] != 0 && record_.view.dna != nullptr) {
            if (out.record_heads.empty() || out.record_heads.back().size() >= HEADS_PIECE) {
                out.record_heads.emplace_back();
                out.record_heads.back().reserve(HEADS_PIECE + HEADS_PIECE / 8);
            }
            out.sink->append_record_head(out.record_heads.back(), record_.view);
        }
        record_at_[j] = at[listing_[j]];
        listed_[j] = 0;
    }
    record_ = record_entry{};
}

// Each output's text of the part up to `at`, in list order, and its
// progress lines; text made only now (the index) is made from its source
// output's text before any is written.
void run::write_to(part& p, const std::uint64_t* at) {
    const std::size_t n = outputs_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const text_sink& k = *outputs_[i].sink;
        if (!k.derived()) continue;
        const std::size_t source = k.source();
        const std::uint64_t from = cursor_[n + 1], to = at[n + 1];
        if (to == from) continue;
        late_text_.clear();
        k.derive(late_text_, record_.view, p.texts[source],
                 std::span<const entry_mark>(p.marks).subspan(from, to - from),
                 part_start_[source]);
        outputs_[i].file.write(std::string_view(late_text_));
    }
    cursor_[n + 1] = at[n + 1];
    for (std::size_t i = 0; i < n; ++i) {
        output& out = outputs_[i];
        text_sink& k = *out.sink;
        const std::uint64_t from = cursor_[i], to = at[i];
        if (to == from || k.derived()) continue;
        cursor_[i] = to;
        std::string& text = p.texts[i];
        if (k.takes_text()) {
            k.take(std::string_view(text).substr(from, to - from));
            continue;
        }
        if (started_[i] == 0 && out.has_parts) out.file.write(k.separator());
        started_[i] = 1;
        out.has_parts = true;
        if (from == 0 && to == text.size() && !flush_each_)
            out.file.write_whole(std::move(text));
        else if (from == 0 && to == text.size())
            out.file.write(std::move(text));
        else
            out.file.write(std::string_view(text).substr(from, to - from));
    }
    if (at[n] > cursor_[n]) {
        log(std::string_view(p.log).substr(cursor_[n], at[n] - cursor_[n]));
        cursor_[n] = at[n];
    }
}

bool run::any_failed() const {
    for (const output& out : outputs_)
        if (out.file.failed()) return true;
    return false;
}

// Whether every write went well so far. What is buffered goes out every
// few MB of output: a write that fails shows within that much output in
// all, whichever file it is.
bool run::writes_ok() {
    std::uint64_t made = 0;
    for (const output& out : outputs_) made += out.file.bytes();
    if (made - checked_at_ >= CHECK_BYTES) {
        checked_at_ = made;
        for (output& out : outputs_) out.file.flush();
    }
    return !any_failed();
}

// Every output but standard error; a failure to write progress lines has
// nowhere to be reported.
bool run::flush_all() {
    bool ok = true;
    for (output& out : outputs_) ok = out.file.flush() && ok;
    stderr_.flush();
    if (!flush_each_) {
        flushed_at_ = now_ns();
    } else if (joined_.is_open() && now_ns() - flushed_at_ >= FLUSH_NS) {
        ok = joined_.flush() && ok;
        flushed_at_ = now_ns();
    }
    return ok;
}

// Whether flushes wait for FLUSH_NS, and it has passed.
bool run::flush_due() { return flush_each_ || now_ns() - flushed_at_ >= FLUSH_NS; }

// Standard error is the file of standard output (the same pipe, terminal
// or file) or of an output file.
bool run::shares_stderr() const {
    struct stat err {
    }, out{};
    if (::fstat(stderr_fd_, &err) != 0) return false;
    if (::fstat(out_fd_, &out) == 0 && err.st_dev == out.st_dev && err.st_ino == out.st_ino)
        return true;
    for (std::size_t i = 0; i < outputs_.size(); ++i)
        if (!outputs_[i].path.empty() && same_file(err, seen_[i])) return true;
    return false;
}

// Standard output and standard error are one open file (2>&1), other than
// a terminal: what each writes goes into one buffer, in the order of their
// flushes, so that the bytes are as written by each flush and the system
// is called once for many. A terminal shows each line as it comes; two
// opens of one regular file each have their own offset.
void run::join_streams() {
    struct stat err {
    }, out{};
    if (::fstat(stderr_fd_, &err) != 0 || ::fstat(out_fd_, &out) != 0 || err.st_dev != out.st_dev ||
        err.st_ino != out.st_ino || ::isatty(out_fd_))
        return;
    // A stream closed at start is held on a file it cannot write to: it is
    // no way to the other's file (`>&- 2>/dev/null`).
    if (!writable(out_fd_) || !writable(stderr_fd_)) return;
    if (S_ISREG(out.st_mode) &&
        ::syscall(SYS_kcmp, ::getpid(), ::getpid(), KCMP_FILE, out_fd_, stderr_fd_) != 0)
        return;
    // An output file that is the same pipe or device is written on its own.
    for (std::size_t i = 0; i < outputs_.size(); ++i)
        if (!outputs_[i].path.empty() && seen_[i].st_dev == out.st_dev &&
            seen_[i].st_ino == out.st_ino)
            return;
    joined_ = output_file(out_fd_, "standard output", false);
    report().join(joined_);
    stderr_.join(joined_);
}

int run::write_failure() {
    if (report().failed() && report().error() == EPIPE) {  // the reader went away
        flush_all();
        return 3;
    }
    for (const output& out : outputs_)
        if (out.file.failed()) return fail("\nERROR - Cannot write " + out.file.name() + " \n", 3);
    if (!unpublished_.empty()) return fail("\nERROR - Cannot write " + unpublished_ + " \n", 3);
    return 3;
}

// A write failed: the work stops at once.
int run::write_failure(pipeline& work) {
    work.cancel();
    return write_failure();
}

int run::record_loop() {
    // More workers than the cores the process may run on would only wait
    // for each other, and hold memory meanwhile.
    const int threads = std::min(o_.threads > 0 ? o_.threads : INT_MAX, available_cores());
    threads_ = threads;
    pipeline_settings settings;
    settings.threads = threads;
    settings.mark_passes = flush_each_;
    settings.loci_gap = o_.loci_gap;
    pipeline work(scan_, format_, *reader_, settings);
    // Without a thread of its own, each block is written when handed on.
    if (at_offsets_) writers_.start(1, WRITE_AHEAD_BYTES);
    const std::size_t n = outputs_.size();
    part_start_.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (outputs_[i].sink->lists_records()) listing_.push_back(i);
        index_output_ = index_output_ || outputs_[i].sink->derived();
    }
    record_at_.assign(listing_.size(), 0);
    listed_.assign(listing_.size(), 0);
    bool first_part = true;
    for (;;) {
        part p;
        if (!work.next(p)) throw std::bad_alloc();  // the work stopped before the input's end
        // The time between flushes counts from the first part, not from
        // the threads' start: a short run is written at its end.
        if (first_part) flushed_at_ = now_ns();
        first_part = false;
        const int s = write_part(work, p);
        if (s == END_OF_INPUT) return 0;
        if (s != 0) return s;
        work.recycle(p);
    }
}

// Success is reported only once every output byte is on its way to disk.
int run::finish() {
    write_waiting_heads(nullptr);
    bool ok = close_off() && flush_all();
    for (output& out : outputs_)
        if (out.index == tabix_kind::none) ok = out.file.close() && ok;  // compressed: later
    ok = joined_.flush() && ok;
    if (!ok || !publish_whole()) return write_failure();
    std::string end_log;
    for (const output& out : outputs_) out.format->append_end_log(end_log);
    stderr_.write(end_log);  // what the catalogs left out: a warning
    log(RUN_END_LINE);
    stderr_.flush();
    joined_.flush();
    return 0;
}

int run::execute() {
    try {
        if (int s = open_input()) return s;
        if (int s = refuse_same_files()) return s;
        if (std::any_of(outputs_.begin(), outputs_.end(),
                        [](const output& out) { return out.whole; }))
            staged_file::remove_at_signals();
        if (int s = open_outputs()) return s;
        flush_each_ = shares_stderr();
        if (flush_each_) join_streams();
        write_at_offsets();
        flushed_at_ = now_ns();
        if (int s = record_loop()) return s;
        return finish();
    } catch (const std::bad_alloc&) {
        return out_of_resources("\nERROR - Out of memory \n");
    } catch (const thread_start_error&) {
        return out_of_resources("\nERROR - Cannot start a thread \n");
    }
}

// The work has stopped (the pipeline is gone): what was made reaches its
// files, then the message, which takes no memory.
int run::out_of_resources(std::string_view text) {
    flush_all();
    stderr_.write_now(text);
    return 5;
}

}  // namespace

scan_plan plan_scan(const run_options& o) {
    scan_plan plan{o.range_start, {}};
    for (std::int64_t size = o.range_start; size <= o.range_end; ++size)
        plan.min_copies.push_back(min_copies_of(o, size));
    return plan;
}

int run_driver(const run_options& options, int out_fd, int err_fd) {
    run r(options, out_fd, err_fd);
    return r.execute();
}

}  // namespace tandoscan
