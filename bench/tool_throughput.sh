#!/bin/sh
# Throughput of `tarrow group` beside a tight in-process loop over CS_Process,
# on generated one-episode APC requests, and the tool's scaling with --jobs,
# on worker threads and on worker processes.
#
#   bench/tool_throughput.sh [BUILD_DIR] [RECORDS]
#
# REQUESTS_FILE, when set, is grouped instead of the generated requests
# (for instance APC spells of many episodes, where grouping and not the
# reading and writing is the limit), with REFDATA_DIR as its reference set.
#
# BUILD_DIR must be configured with -DTARROW_BUILD_BENCHMARKS=ON and built
# (targets tarrow_cli, refdata and bench_process_loop). RECORDS defaults to
# one million. Target: the tool with --jobs 1 within 1.3x of the loop's time,
# and near-linear scaling with the number of jobs.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
records=${2:-1000000}
tool="$build/tarrow"
loop="$build/bench_process_loop"
refdata="${REFDATA_DIR:-$build/refdata}"
for program in "$tool" "$loop"; do
  [ -x "$program" ] || { echo "tool_throughput: $program is not built" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
requests="$work/requests.jsonl"

if [ -n "${REQUESTS_FILE:-}" ]; then
  requests=$REQUESTS_FILE
  records=$(grep -c . "$requests")
  echo "requests: $records from $requests, $(wc -c < "$requests") bytes"
else
  # Cycle through the one-episode APC examples, each request with its own Id.
  grep -h '"Group":"APC"' "$here/../examples/apc.jsonl" > "$work/templates.jsonl"
  # Each template is cut once around its spell Id, so that generating a line
  # costs no regular-expression match.
  awk -v n="$records" '
    {
      if (match($0, /"Spell":\{"Id":"[^"]*"/)) {
        head[count] = substr($0, 1, RSTART - 1) "\"Spell\":{\"Id\":\"bench-"
        tail[count++] = "\"" substr($0, RSTART + RLENGTH)
      }
    }
    END {
      for (i = 0; i < n; i++) print head[i % count] i tail[i % count]
    }' "$work/templates.jsonl" > "$requests"
  echo "requests: $records one-episode APC requests, $(wc -c < "$requests") bytes"
fi

seconds() {  # seconds of wall time that "$@" takes, output discarded
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || [ $? -eq 1 ]
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

loop_line=$("$loop" "$build/libtarrow.so" "$refdata" "$requests")
loop_seconds=$(echo "$loop_line" | awk '{ print $3 }')
tool_seconds=$(seconds "$tool" group --quiet --refdata "$refdata" --jobs 1 "$requests" -o /dev/null)
printf '%-32s %10s %14s\n' "" "seconds" "records/s"
printf '%-32s %10.3f %14.0f\n' "in-process CS_Process loop" "$loop_seconds" "$(echo "$records $loop_seconds" | awk '{ print $1 / $2 }')"
printf '%-32s %10.3f %14.0f   (%.2fx the loop)\n' "tarrow group --jobs 1" "$tool_seconds" \
  "$(echo "$records $tool_seconds" | awk '{ print $1 / $2 }')" "$(echo "$tool_seconds $loop_seconds" | awk '{ print $1 / $2 }')"

cores=$(nproc)
single=$tool_seconds
scale() {  # jobs
  for kind in threads processes; do
    took=$(seconds "$tool" group --quiet --refdata "$refdata" --jobs "$1" --job-kind "$kind" "$requests" -o /dev/null)
    printf '%-32s %10.3f %14.0f   (%.2fx the speed of one job)\n' "tarrow group --jobs $1 $kind" "$took" \
      "$(echo "$records $took" | awk '{ print $1 / $2 }')" "$(echo "$single $took" | awk '{ print $1 / $2 }')"
  done
}
jobs=2
while [ "$jobs" -le "$cores" ]; do
  scale "$jobs"
  jobs=$((jobs * 2))
done
if [ $((jobs / 2)) -ne "$cores" ]; then scale "$cores"; fi
