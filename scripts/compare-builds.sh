#!/usr/bin/env bash
# Differential check: do two builds of the plug-in answer byte-identically?
#
#   bash scripts/compare-builds.sh OLD_LIB NEW_LIB [OUT_DIR]
#
# e.g. bash scripts/compare-builds.sh ../before/build/libtarrow.so build/libtarrow.so
#
# Generates random mutations of every request in examples/*.jsonl and
# tests/host/cases.jsonl plus hostile requests (scripts/random_requests.py, with
# a fixed seed), then runs the conformance host with each library twice: over
# the sample reference set (build/refdata/) and over a generated reference set
# of real-world size, whose requests draw their codes from that set's own
# plaintext. The host's output holds the identity exports, the schema and every
# response at several buffer capacities. The preparation reports of both sets
# and of a damaged copy of the sample set are compared too.
#
# Prints "identical" and exits 0, or names the first differing request and
# exits 1 (2 for a usage or set-up error). Outputs stay in OUT_DIR (default
# build-compare/out). Needs build/conformance_host and build/refdata/ (run
# scripts/test.sh or a plain build first); the generator of the large set is
# built once into build-compare/. Environment: SEED (default 20261224),
# PER_MODE (mutated requests per mode, default 1500), HOSTILE (default 800),
# BUILD_DIR (default build).
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
old_lib=$(realpath "$1")
new_lib=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=${3:-build-compare/out}
build=${BUILD_DIR:-build}
seed=${SEED:-20261224}
per_mode=${PER_MODE:-1500}
hostile=${HOSTILE:-800}

for f in "$old_lib" "$new_lib" "$build/conformance_host" "$build/refdata"; do
  [ -e "$f" ] || { echo "compare-builds: $f is missing" >&2; exit 2; }
done
mkdir -p "$out"
out=$(realpath "$out")

# The real-world-size set: plaintext tables from the benchmark generator,
# enciphered with the build's pass phrase (or TARROW_REFDATA_KEY).
generator=build-compare/refdata_generator
if [ ! -x "$generator" ]; then
  echo "compare-builds: building the reference set generator into build-compare/" >&2
  cmake -S . -B build-compare/tree -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARROW_BUILD_BENCHMARKS=ON \
    -DTARROW_BUILD_TESTS=OFF -DTARROW_BUILD_TOOLS=OFF >/dev/null
  cmake --build build-compare/tree --target refdata_generator >/dev/null
  cp build-compare/tree/refdata_generator "$generator"
fi
rm -rf "$out/large-plain" "$out/large" "$out/damaged"
"$generator" data "$out/large-plain" "$out/large"

seeds=(examples/*.jsonl tests/host/cases.jsonl)
generate() {  # OUTPUT DATA_DIR...
  local output=$1; shift
  local data=()
  for d in "$@"; do data+=(--data "$d"); done
  /usr/bin/python3 scripts/random_requests.py --seed "$seed" --per-mode "$per_mode" --hostile "$hostile" \
    "${data[@]}" "$output" "${seeds[@]}"
}
generate "$out/sample-requests.jsonl" data &
generate "$out/large-requests.jsonl" "$out/large-plain" data &
wait %1 && wait %2

# A damaged copy of the sample set: one table cut short, one missing.
cp -r "$build/refdata" "$out/damaged"
truncate -s 2048 "$out/damaged/RuleDefs.csv.enc"
rm -f "$out/damaged/Code.csv.enc"

run() {  # NAME LIBRARY REFDATA REQUESTS
  "$build/conformance_host" "$2" "$3/" "$out/$1.txt" "$4"
}
run sample-old "$old_lib" "$build/refdata" "$out/sample-requests.jsonl" &
run sample-new "$new_lib" "$build/refdata" "$out/sample-requests.jsonl" &
run large-old "$old_lib" "$out/large" "$out/large-requests.jsonl" &
run large-new "$new_lib" "$out/large" "$out/large-requests.jsonl" &
for job in 1 2 3 4; do wait %$job; done
for set in sample large damaged; do
  dir=$build/refdata
  [ $set = large ] && dir=$out/large
  [ $set = damaged ] && dir=$out/damaged
  for side in old new; do
    lib=$old_lib
    [ $side = new ] && lib=$new_lib
    /usr/bin/python3 -c '
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.CS_Prepare.restype = ctypes.c_bool
lib.CS_GetPrepareReport.argtypes = [ctypes.c_char_p, ctypes.c_uint64]
prepared = lib.CS_Prepare(sys.argv[2].encode())
buffer = ctypes.create_string_buffer(1 << 20)
n = lib.CS_GetPrepareReport(buffer, len(buffer))
sys.stdout.write("Prepare %s\nReport %d %s\n" % (prepared, n, buffer.value.decode("utf-8", "replace")))
' "$lib" "$dir/" >"$out/report-$set-$side.txt"
  done
done

status=0
# Shows the first differing line of two host outputs and the request it answers.
first_difference() {  # SET
  local line
  line=$(cmp "$out/$1-old.txt" "$out/$1-new.txt" | sed -n 's/.* line \([0-9]*\)$/\1/p' || true)
  echo "compare-builds: the $1 set's answers differ at line $line of $out/$1-old.txt" >&2
  /usr/bin/python3 - "$out/$1-old.txt" "$out/$1-new.txt" "$out/$1-requests.jsonl" "$line" "${seeds[@]}" <<'EOF' >&2
import sys
old, new, requests, line = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def nth(path, n):
    with open(path, "rb") as f:
        for i, text in enumerate(f, 1):
            if i == n:
                return text.rstrip(b"\n")
    return b""
# Every request starts one "response" line; count them up to the differing line.
responses = 0
with open(old, "rb") as f:
    for i, text in enumerate(f, 1):
        if text.startswith(b"response "):
            responses += 1
        if i == line:
            break
cut = lambda b: b[:2000].decode("utf-8", "replace") + (" ..." if len(b) > 2000 else "")
print("  old: " + cut(nth(old, line)))
print("  new: " + cut(nth(new, line)))
if responses > 1:
    # The host answers one request before preparation, then every non-blank line.
    count = 0
    with open(requests, "rb") as f:
        for text in f:
            text = text[:-1] if text.endswith(b"\n") else text
            text = text[:-1] if text.endswith(b"\r") else text
            if not text:
                continue
            count += 1
            if count == responses - 1:
                print("  request (line %d of %s): %s" % (count, requests, cut(text)))
                break
EOF
}
for set in sample large; do
  if ! cmp -s "$out/$set-old.txt" "$out/$set-new.txt"; then
    first_difference $set
    status=1
  fi
done
for set in sample large damaged; do
  if ! cmp -s "$out/report-$set-old.txt" "$out/report-$set-new.txt"; then
    echo "compare-builds: the preparation reports of the $set set differ:" >&2
    diff "$out/report-$set-old.txt" "$out/report-$set-new.txt" | head -20 >&2 || true
    status=1
  fi
done
if [ $status -eq 0 ]; then
  echo "identical: $(grep -c '^response ' "$out/sample-old.txt") + $(grep -c '^response ' "$out/large-old.txt") requests, schema, identity and preparation reports"
fi
exit $status
