#!/usr/bin/env bash
# Hostile-input checks: the whole test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the end-to-end suites under valgrind memcheck,
# and each libFuzzer target for a bounded time. Expects the normal build in
# build/ (scripts/test.sh). FUZZ_SECONDS sets the time per target (60).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --hardening
root=$(pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)

echo "== sanitizers: every test"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARROW_SANITIZE=ON >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== valgrind memcheck: the end-to-end suites"
for suite in tests_plugin tests_modes; do
  [ -x "build/$suite" ] || continue
  valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --show-leak-kinds=definite,indirect "build/$suite" --gtest_brief=1 \
    --gtest_filter="${VALGRIND_FILTER:-*}"
done

echo "== fuzzing: ${seconds}s per target"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARROW_BUILD_FUZZERS=ON -DTARROW_BUILD_TESTS=OFF -DTARROW_BUILD_TOOLS=OFF \
  -DTARROW_FUZZ_REFDATA="$root/build/refdata/" >/dev/null
cmake --build build-fuzz --target process_fuzzer refdata_fuzzer writers_fuzzer

corpus=build-fuzz/corpus
rm -rf "$corpus" && mkdir -p "$corpus/process" "$corpus/writers" "$corpus/refdata"
n=0
for f in tests/host/cases.jsonl examples/*.jsonl fuzz/seeds/*.jsonl; do
  [ -f "$f" ] || continue
  while IFS= read -r line || [ -n "$line" ]; do
    [ -n "$line" ] || continue
    n=$((n + 1))
    printf '%s' "$line" >"$corpus/process/seed$n"
    { printf '\x01\x00'; printf '%s' "$line"; } >"$corpus/writers/seed$n"
  done <"$f"
done
# One seed for the tables: the sample set's six plaintext files, 0xFF between them.
{
  for t in ValidationLists Lists RuleDefs TriggerAndRulesToHrg Combination Code; do
    cat "data/$t.csv"; printf '\xff'
  done
} >"$corpus/refdata/sample"

ASAN_OPTIONS=detect_leaks=1 ./build-fuzz/process_fuzzer -max_total_time="$seconds" -dict=fuzz/requests.dict \
  -print_final_stats=1 "$corpus/process" 2>&1 | tail -n 3
ASAN_OPTIONS=detect_leaks=1 ./build-fuzz/writers_fuzzer -max_total_time="$seconds" -dict=fuzz/requests.dict \
  -print_final_stats=1 "$corpus/writers" 2>&1 | tail -n 3
ASAN_OPTIONS=detect_leaks=1 ./build-fuzz/refdata_fuzzer -max_total_time="$seconds" -dict=fuzz/tables.dict \
  -max_len=65536 -print_final_stats=1 "$corpus/refdata" 2>&1 | tail -n 3
echo "hardening: sanitizers, valgrind and fuzzing passed"
