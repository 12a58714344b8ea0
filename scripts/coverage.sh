#!/usr/bin/env bash
# Line and branch coverage of the library's code (src/) by the test suite,
# per folder. Builds with gcov instrumentation into build-coverage (or
# TARROW_COVERAGE_BUILD), runs every test, and prints lcov's counts as a table
# of src/ folders. A view, not a gate: it fails only when the build or a test
# does. --html also writes an HTML report into the build directory.
# Branches that only an exception would take are not counted.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --coverage
build="${TARROW_COVERAGE_BUILD:-build-coverage}"
rc=(--rc lcov_branch_coverage=1 --rc geninfo_no_exception_branch=1)

# Atomic counters: the concurrency tests run many threads through the same code.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="--coverage -fprofile-update=atomic" \
  -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage >/dev/null
cmake --build "$build"
lcov --zerocounters --directory "$build" --quiet
ctest --test-dir "$build" -j"$(nproc)" --timeout 300 --output-on-failure >"$build/coverage-tests.log" ||
  { tail -40 "$build/coverage-tests.log" >&2; exit 1; }

lcov --capture --directory "$build" "${rc[@]}" --output-file "$build/all.info" --quiet 2>/dev/null
lcov --extract "$build/all.info" "$PWD/src/*" "${rc[@]}" --output-file "$build/src.info" --quiet

/usr/bin/python3 - "$build/src.info" "$PWD/src/" <<'PY'
import collections, sys
info, root = sys.argv[1], sys.argv[2]
totals = collections.defaultdict(lambda: [0, 0, 0, 0])  # lines found, hit, branches found, hit
folder = None
keys = {"LF": 0, "LH": 1, "BRF": 2, "BRH": 3}
for line in open(info):
    tag, _, value = line.strip().partition(":")
    if tag == "SF":
        folder = value[len(root):].rsplit("/", 1)[0] if value.startswith(root) else value
    elif tag in keys:
        totals[folder][keys[tag]] += int(value)
def pct(hit, found):
    return f"{100.0 * hit / found:5.1f}%" if found else "    -"
print(f"{'folder':28} {'lines':>17} {'branches':>19}")
for name in sorted(totals) + ["all of src/"]:
    lf, lh, bf, bh = [sum(t[i] for t in totals.values()) for i in range(4)] if name == "all of src/" else totals[name]
    print(f"{name:28} {lh:6}/{lf:<6} {pct(lh, lf)} {bh:7}/{bf:<7} {pct(bh, bf)}")
PY

if [ "${1:-}" = "--html" ]; then
  genhtml "$build/src.info" "${rc[@]}" --output-directory "$build/coverage-html" --quiet
  echo "HTML report: $build/coverage-html/index.html"
fi
