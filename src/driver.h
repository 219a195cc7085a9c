// The run: opens the input and the requested output files, reads the
// records one by one, runs one pass per unit size over each, hands every
// pass's repeats to the filter and the writers, and ends the run.
#pragma once

#include "options.h"

namespace tandoscan {

// Runs with settings that parse_options accepted, writing the report to
// `out_fd` and progress lines and diagnostics to `err_fd`. Returns the
// exit status: 0 at the normal end, 2 when the input cannot be opened or
// read, 3 when an output file cannot be opened or written, 88 when the
// input is not FASTA.
int run_driver(const run_options& options, int out_fd, int err_fd);

}  // namespace tandoscan
