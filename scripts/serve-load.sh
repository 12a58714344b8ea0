#!/usr/bin/env bash
# The load test of `tarrow serve` on loopback, against the tool and plug-in in
# build/ (run scripts/test.sh first): 50,000 requests one per HTTP request over
# 64 connections, then 500,000 in JSON Lines batches of 1,000, each answer
# checked against CS_Process's, with throughput and p50/p99 latency beside
# CS_Process in-process on every core. The requests are the examples and
# random mutations of them (scripts/random_requests.py). Each run stops after
# its count or 120 seconds; the whole script within 6 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 scripts/random_requests.py --seed 23 --per-mode 300 --hostile 0 --data data \
  "$work/requests.jsonl" examples/*.jsonl
run() {
  timeout 180 "$build/serve_load" "$build/tarrow" "$build/libtarrow.so" "$build/refdata" --seconds 120 "$@" \
    "$work/requests.jsonl"
}
echo "== one request per HTTP request"
run --requests 50000 --connections 64
echo "== JSON Lines batches"
run --requests 500000 --connections 64 --batch 1000
