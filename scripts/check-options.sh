#!/usr/bin/env bash
# Configures Tarrow with every combination of the build options that
# docs/install.md lists, each in a scratch folder, and builds the combination
# that no other check builds: the suites without the tool. CTest runs it as the
# test build_options.
#   bash scripts/check-options.sh
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

configure() {
  local name=$1; shift
  if ! cmake -S "$source_dir" -B "$scratch/$name" -G Ninja "$@" >"$scratch/$name.log" 2>&1; then
    cat "$scratch/$name.log" >&2
    echo "FAIL: $name ($*) does not configure" >&2
    exit 1
  fi
  echo "configures: $name"
}

for tools in ON OFF; do
  for tests in ON OFF; do
    for benchmarks in ON OFF; do
      configure "tools-$tools-tests-$tests-bench-$benchmarks" -DTARROW_BUILD_TOOLS=$tools \
        -DTARROW_BUILD_TESTS=$tests -DTARROW_BUILD_BENCHMARKS=$benchmarks
    done
  done
done
configure install-off -DTARROW_INSTALL=OFF
configure sanitize -DTARROW_SANITIZE=ON
configure sanitize-thread -DTARROW_SANITIZE_THREAD=ON
if command -v clang++ >/dev/null; then
  configure fuzzers -DTARROW_BUILD_FUZZERS=ON -DCMAKE_CXX_COMPILER=clang++
fi

if ! cmake --build "$scratch/tools-OFF-tests-ON-bench-OFF" -j "$(nproc)" >"$scratch/build.log" 2>&1; then
  tail -40 "$scratch/build.log" >&2
  echo "FAIL: the suites without the tool do not build" >&2
  exit 1
fi
echo "builds: tools-OFF-tests-ON-bench-OFF"
