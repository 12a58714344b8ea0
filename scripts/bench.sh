#!/usr/bin/env bash
# Builds Tarrow for speed with the benchmarks and prints the figures:
# preparation of the generated real-world-size reference set beside
# deciphering and splitting its files, resident memory against the plaintext
# size, and requests per second of every mode beside its parse-and-write floor.
# Extra arguments go to the mode benchmarks (Google Benchmark flags, e.g.
# --benchmark_filter=APC). The build directory defaults to build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TARROW_BENCH_BUILD:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARROW_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target bench_prepare bench_modes bench_stages >/dev/null

# One core: the figures are per core, and a pinned process measures steadier.
pin=()
if command -v taskset >/dev/null 2>&1; then pin=(taskset -c "$(( $(nproc) - 1 ))"); fi

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(date -u +%Y-%m-%d)"
echo "== preparation"
"${pin[@]}" "./$build/bench_prepare"
echo "== modes"
"${pin[@]}" "./$build/bench_modes" "$@"
echo "== stages (trace off)"
"${pin[@]}" "./$build/bench_stages"
