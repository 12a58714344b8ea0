#!/usr/bin/env bash
# Builds the R package's source tarball (scripts/r-package.sh) and checks it
# with R CMD check --no-manual against the build in BUILD (default build/):
# the tests and the help pages' examples run with its plug-in, tool and
# sample reference set. Fails on any error or warning of the check, and
# after ten minutes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" --r
build="$(cd "${1:-$root/build}" && pwd)"
for needed in libtarrow.so tarrow refdata; do
  [ -e "$build/$needed" ] || { echo "r-tests: $build/$needed is missing; build first (bash scripts/test.sh)" >&2; exit 1; }
done
tarball="$(bash "$root/scripts/r-package.sh" "$build")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
(cd "$work" && TARROW_BUILD="$build" TARROW_PLUGIN="$build/libtarrow.so" TARROW_REFDATA="$build/refdata" \
   _R_CHECK_FORCE_SUGGESTS_=true timeout 600 R CMD check --no-manual "$tarball" >check.out 2>&1) || status=$?
log="$work/tarrow.Rcheck/00check.log"
if [ "$status" -ne 0 ] || [ ! -f "$log" ] || grep -qE "^\* .*\.\.\. *(WARNING|ERROR)|^(WARNING|ERROR)" "$log"; then
  cat "$work/check.out" >&2
  [ -f "$work/tarrow.Rcheck/tests/testthat.Rout.fail" ] && cat "$work/tarrow.Rcheck/tests/testthat.Rout.fail" >&2
  echo "r-tests: R CMD check failed (status $status)" >&2
  exit 1
fi
grep -E "NOTE|Status" "$log" || true
echo "r-tests: R CMD check passed"
