// Times the fast scanner against the plain reference scan on the first
// record of a FASTA file: scan_bench FILE SIZE_LO SIZE_HI MIN_COPIES.
// Prints "fast SECONDS", "literal SECONDS" and whether both found the same.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fasta_reader.h"
#include "literal_scanner.h"
#include "scanner.h"

using namespace tandoscan;

namespace {

template <typename Scan>
double seconds(Scan&& scan) {
    auto start = std::chrono::steady_clock::now();
    scan();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    if (reader.read_fasta(record, log) != read_status::record) return 2;
    const std::int64_t lo = std::atoll(argv[2]), hi = std::atoll(argv[3]), min = std::atoll(argv[4]);
    const char* dna = record.bases.data();
    const std::int64_t bases = record.bases.size();

    // The fast scan is timed as the best of five runs, the literal one once.
    std::vector<hit_list> hits;
    double fast_time = 1e9;
    for (int run = 0; run < 5; ++run) {
        hits.clear();
        fast_time = std::min(fast_time, seconds([&] {
            find_repeats(hits, dna, bases, scan_plan::uniform(lo, hi, min), {0, bases});
        }));
    }
    std::vector<repeat_table> literal(hits.size());
    const bool skip_literal = std::getenv("SCAN_BENCH_FAST_ONLY") != nullptr;
    double literal_time = skip_literal ? 0 : seconds([&] {
        for (std::int64_t size = lo; size <= hi; ++size)
            testing_ref::find_repeats(literal[static_cast<std::size_t>(size - lo)], dna, bases, size,
                                      min);
    });
    bool same = !skip_literal;
    for (std::size_t i = 0; same && i < hits.size(); ++i) {
        same = hits[i].size() == literal[i].size();
        for (std::size_t j = 0; same && j < hits[i].size(); ++j)
            same = hits[i][j].start == literal[i][j].start && hits[i][j].times == literal[i][j].times;
    }
    std::printf("fast %.4f\nliteral %.4f\nsame %s\n", fast_time, literal_time, same ? "yes" : "no");
    return same ? 0 : 1;
}
