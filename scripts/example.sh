#!/usr/bin/env bash
# Builds tandoscan and runs it on the bundled example: microsatellites of
# 1 to 6 bases with at least 3 copies, each record named by its ID in the
# index, flank, BED, feature and GFF3 files in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target tandoscan
mkdir -p out
./build/tandoscan -seq examples/example.fa -repsiz 1,6 -minrep 3 -names \
  -sql out/example -ucsc out/example -morv out/example -header -gff out/example \
  2>out/example.log
echo "progress lines in out/example.log; files: $(ls out/example_tnd.* | tr '\n' ' ')" >&2
