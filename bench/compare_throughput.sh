#!/bin/sh
# Throughput of `tarrow compare` beside `tarrow group` on the same requests,
# side by side in one run, on two corpora: one-episode APC requests and every
# example of every mode in turn. compare groups each record twice (with the
# sample set and with a copy in which one trigger row gives another HRG), so
# half of group's rate is its ceiling; the target is at least 0.45x.
#
#   bench/compare_throughput.sh [BUILD_DIR] [RECORDS] [JOBS]
#
# REQUESTS_FILE, when set, is a third corpus, grouped with REFDATA_DIR and
# compared with NEW_REFDATA_DIR (default: REFDATA_DIR itself). RECORDS
# defaults to 500,000 per corpus, JOBS to 1 and then the number of cores.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
records=${2:-500000}
tool="$build/tarrow"
[ -x "$tool" ] || { echo "compare_throughput: $tool is not built" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The changed set: the CT-with-resuscitation pair of EM gives VB02Z.
cp -r "$here/../data" "$work/plain"
sed -i 's/^EM,Combination,I 05+T 01,TRUE,VB01Z,/EM,Combination,I 05+T 01,TRUE,VB02Z,/' "$work/plain/TriggerAndRulesToHrg.csv"
"$tool" pack "$work/plain" "$work/changed" > /dev/null

# RECORDS lines cycled from FILE, each spell with its own Id.
cycle() {
  awk -v n="$records" '
    {
      if (match($0, /"Spell":\{"Id":"[^"]*"/)) {
        head[count] = substr($0, 1, RSTART - 1) "\"Spell\":{\"Id\":\"bench-"
        tail[count++] = "\"" substr($0, RSTART + RLENGTH)
      }
    }
    END { for (i = 0; i < n; i++) print head[i % count] i tail[i % count] }' "$1"
}
grep -h '"Group":"APC"' "$here/../examples/apc.jsonl" > "$work/apc-templates.jsonl"
cycle "$work/apc-templates.jsonl" > "$work/apc.jsonl"
cat "$here/../examples/"*.jsonl | grep '"Spell":{"Id"' > "$work/mixed-templates.jsonl"
cycle "$work/mixed-templates.jsonl" > "$work/mixed.jsonl"

seconds() {  # seconds of wall time that "$@" takes, output discarded
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || [ $? -eq 1 ]
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

measure() {  # name requests old new jobs
  lines=$(grep -c . "$2")
  group=$(seconds "$tool" group --quiet --refdata "$3" --jobs "$5" "$2" -o /dev/null)
  compare=$(seconds "$tool" compare --quiet --old "$3" --new "$4" --jobs "$5" "$2" -o "$work/changes.jsonl")
  printf '%-26s %5s %12.0f %12.0f %8.2fx\n' "$1" "$5" "$(echo "$lines $group" | awk '{ print $1 / $2 }')" \
    "$(echo "$lines $compare" | awk '{ print $1 / $2 }')" "$(echo "$group $compare" | awk '{ print $1 / $2 }')"
}

printf '%-26s %5s %12s %12s %9s\n' "corpus" "jobs" "group rec/s" "compare rec/s" "ratio"
for jobs in 1 ${3:-$(nproc)}; do
  measure "one-episode APC" "$work/apc.jsonl" "$build/refdata" "$work/changed" "$jobs"
  measure "every example, every mode" "$work/mixed.jsonl" "$build/refdata" "$work/changed" "$jobs"
  if [ -n "${REQUESTS_FILE:-}" ]; then
    measure "$(basename "$REQUESTS_FILE")" "$REQUESTS_FILE" "$REFDATA_DIR" "${NEW_REFDATA_DIR:-$REFDATA_DIR}" "$jobs"
  fi
done
