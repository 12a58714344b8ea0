#!/usr/bin/env bash
# The concurrency checks: the stress tests of many threads grouping, reading
# the schema and the report and re-preparing at once, built with
# ThreadSanitizer, which must report nothing. Uses build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

echo "== ThreadSanitizer: the concurrency stress tests"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARROW_SANITIZE_THREAD=ON >/dev/null
cmake --build build-tsan --target tests_hardening
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
  timeout 600 ./build-tsan/tests_hardening --gtest_brief=1 --gtest_filter='Concurrent*'
echo "threads: ThreadSanitizer found no race"
