// The run: opens the input and the run's list of outputs, has the
// pipeline scan and format every record, writes every part of every pass
// in input order, checks every write, and ends the run with its status.
// The one room besides main and the options that sees the run's settings:
// it turns them into the scan plan and the list of outputs.
#pragma once

#include "cli/options.h"
#include "scan/scanner.h"

namespace tandoscan {

// Runs with settings that parse_options accepted, writing the report to
// `out_fd` and progress lines and diagnostics to `err_fd`. Returns the
// exit status: 0 at the normal end, 2 when the input cannot be opened or
// read, 3 when an output file cannot be opened or written, 88 when the
// input is not FASTA.
int run_driver(const run_options& options, int out_fd, int err_fd);

// The unit sizes to scan for and each one's minimum of copies: -minrep, or
// the -copies entry of that size (the last entry for larger sizes), raised
// to what -minlen asks for.
scan_plan plan_scan(const run_options& options);

}  // namespace tandoscan
