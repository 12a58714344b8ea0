#!/usr/bin/env bash
# Builds Tarrow and runs every test. This is the README's test command.
set -euo pipefail
cd "$(dirname "$0")/.."
# The build's packages, and R with Rcpp for the R package's tests.
bash scripts/setup.sh --r
# The benchmarks build too, so that a short run of each checks they still work.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARROW_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
