#!/usr/bin/env bash
# Builds Tarrow and groups every bundled example against the bundled sample
# reference set. This is the README's main command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
for f in examples/*.jsonl; do
  echo "== $f"
  ./build/tarrow group --refdata build/refdata --quiet --allow-failures "$f"
done
