#!/usr/bin/env bash
# Throughput of `tarrow serve` on one request per HTTP request, side by side
# with an older build of the tool whose `serve` is the thread-per-connection
# cpp-httplib server, in one run over the same varied requests (the examples
# and random mutations of them), each server with the plug-in of this build:
#
#   bash bench/serve_throughput.sh OLD_TOOL [CONNECTIONS]
#
# OLD_TOOL is the `tarrow` executable of a build before the move to
# Boost.Beast. Needs build/serve_load (run scripts/test.sh first). Prints the
# load test's lines for each server, alternating twice.
set -euo pipefail
cd "$(dirname "$0")/.."
old=${1:?usage: bench/serve_throughput.sh OLD_TOOL [CONNECTIONS]}
connections=${2:-64}
build=${BUILD_DIR:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 scripts/random_requests.py --seed 29 --per-mode 300 --hostile 0 --data data \
  "$work/requests.jsonl" examples/*.jsonl
for round in 1 2; do
  for tool in "$build/tarrow" "$old"; do
    echo "== round $round: $([ "$tool" = "$old" ] && echo "old server" || echo "this build")"
    timeout 180 "$build/serve_load" "$tool" "$build/libtarrow.so" "$build/refdata" --seconds 60 \
      --requests 50000 --connections "$connections" "$work/requests.jsonl" | grep -E 'requests/s|p50|answers' || true
  done
done
