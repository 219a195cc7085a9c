// Times the fast scanner against the plain reference scan on the first
// record of a FASTA file: scan_bench FILE SIZE_LO SIZE_HI MIN_COPIES.
// Prints "fast SECONDS" (the kernels the program takes on this machine),
// "plain SECONDS" (the kernel for processors without AVX2), "literal
// SECONDS" and whether all found the same. With SCAN_BENCH_FAST_ONLY set
// the literal scan is left out (its time is then 0).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "input/fasta_reader.h"
#include "literal_scanner.h"
#include "scan/scanner.h"
#include "scan_support.h"
#include "sequence_support.h"

using namespace tandoscan;
using testing_support::read_fasta;
using testing_support::uniform_plan;

namespace {

template <typename Scan>
double seconds(Scan&& scan) {
    auto start = std::chrono::steady_clock::now();
    scan();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of `runs` scans of the whole record into `hits`.
double best_scan(std::vector<hit_list>& hits, const char* dna, std::int64_t bases,
                 const scan_plan& plan, int runs) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        hits.clear();
        best = std::min(best, seconds([&] { find_repeats(hits, dna, bases, plan, {0, bases}); }));
    }
    return best;
}

bool same_hits(const std::vector<hit_list>& a, const std::vector<hit_list>& b) {
    bool same = a.size() == b.size();
    for (std::size_t i = 0; same && i < a.size(); ++i) {
        same = a[i].size() == b[i].size();
        for (std::size_t j = 0; same && j < a[i].size(); ++j)
            same = a[i][j].start == b[i][j].start && a[i][j].copies() == b[i][j].copies();
    }
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: scan_bench FILE SIZE_LO SIZE_HI MIN_COPIES\n");
        return 2;
    }
    int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) return 2;
    fasta_reader reader(std::make_unique<fd_source>(fd));
    sequence_record record;
    std::string log;
    if (read_fasta(reader, record, log) != read_status::record) return 2;
    const std::int64_t lo = std::atoll(argv[2]), hi = std::atoll(argv[3]),
                       min = std::atoll(argv[4]);
    const char* dna = record.bases.data();
    const std::int64_t bases = record.bases.size();

    // The fast scans are timed as the best of five runs, the literal one once.
    const scan_plan plan = uniform_plan(lo, hi, min);
    std::vector<hit_list> hits, plain_hits;
    const double fast_time = best_scan(hits, dna, bases, plan, 5);
    scanner_testing::allow_vector_kernels(false);
    const double plain_time = best_scan(plain_hits, dna, bases, plan, 5);
    scanner_testing::allow_vector_kernels(true);
    std::vector<repeat_table> literal(hits.size());
    const bool skip_literal = std::getenv("SCAN_BENCH_FAST_ONLY") != nullptr;
    double literal_time = skip_literal ? 0 : seconds([&] {
        for (std::int64_t size = lo; size <= hi; ++size)
            testing_ref::find_repeats(literal[static_cast<std::size_t>(size - lo)], dna, bases,
                                      size, min);
    });
    bool same = same_hits(hits, plain_hits);
    for (std::size_t i = 0; same && !skip_literal && i < hits.size(); ++i) {
        same = hits[i].size() == literal[i].size();
        for (std::size_t j = 0; same && j < hits[i].size(); ++j)
            same = hits[i][j].start == literal[i][j].start &&
                   hits[i][j].copies() == literal[i][j].times;
    }
    std::printf("fast %.4f\nplain %.4f\nliteral %.4f\nsame %s\n", fast_time, plain_time,
                literal_time, same ? "yes" : "no");
    return same ? 0 : 1;
}
