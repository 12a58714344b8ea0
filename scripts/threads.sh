#!/usr/bin/env bash
# The concurrency checks, built with ThreadSanitizer, which must report
# nothing: the stress tests of many threads grouping, reading the schema and
# the report and re-preparing at once, and `tarrow group` and `tarrow compare`
# on worker threads, whose output must equal that of one job. Uses build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

echo "== ThreadSanitizer: the concurrency stress tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARROW_SANITIZE_THREAD=ON >/dev/null
cmake --build build-tsan --target tests_hardening
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
  timeout 600 ./build-tsan/tests_hardening --gtest_brief=1 --gtest_filter='Concurrent*'

echo "== ThreadSanitizer: tarrow group on four threads"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for copy in $(seq 1 40); do cat examples/*.jsonl; done > "$work/requests.jsonl"
for jobs in 1 4; do
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" ./build-tsan/tarrow group --quiet --allow-failures \
    --refdata build-tsan/refdata --jobs "$jobs" "$work/requests.jsonl" -o "$work/out$jobs.jsonl"
done
cmp "$work/out1.jsonl" "$work/out4.jsonl"

echo "== ThreadSanitizer: tarrow compare and a run summary on four threads"
cp -r data "$work/plain"
sed -i 's/^EM,Combination,I 05+T 01,TRUE,VB01Z,/EM,Combination,I 05+T 01,TRUE,VB02Z,/' "$work/plain/TriggerAndRulesToHrg.csv"
./build-tsan/tarrow pack "$work/plain" "$work/changed" > /dev/null
for jobs in 1 4; do
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" ./build-tsan/tarrow compare --quiet --json --old build-tsan/refdata \
    --new "$work/changed" --jobs "$jobs" "$work/requests.jsonl" -o "$work/changes$jobs.jsonl" > "$work/compare$jobs.json"
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" ./build-tsan/tarrow group --quiet --allow-failures \
    --refdata build-tsan/refdata --jobs "$jobs" "$work/requests.jsonl" -o /dev/null --summary-json "$work/summary$jobs.json"
done
cmp "$work/changes1.jsonl" "$work/changes4.jsonl"
cmp "$work/compare1.json" "$work/compare4.json"
cmp "$work/summary1.json" "$work/summary4.json"
echo "threads: ThreadSanitizer found no race"
