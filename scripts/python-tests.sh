#!/usr/bin/env bash
# Tests the Python package installed into a fresh virtual environment, with
# its binding (compiled over the host core) and the build's plug-in, as a
# user installs it. Expects the build in BUILD (default build/); CTest runs it
# as the test python_package.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
python=/usr/bin/python3
if ! "$python" -c "import pandas, dask, distributed, pytest" 2>/dev/null; then
  echo "python-tests: Debian's python3-pandas, python3-dask, python3-distributed and python3-pytest are needed (bash scripts/setup.sh)" >&2
  exit 1
fi
venv="$build/python-venv"
"$python" -m venv --system-site-packages --clear "$venv"
# pip builds in the source tree; a private copy keeps parallel runs apart.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The binding compiles the host core, and the version comes from CMakeLists.txt.
mkdir -p "$work/src"
cp -r "$root/python" "$work/python"
cp -r "$root/src/host" "$root/src/util" "$work/src/"
cp "$root/CMakeLists.txt" "$work/"
rm -rf "$work/python/build" "$work/python/"*.egg-info
TARROW_PLUGIN="$build/libtarrow.so" "$venv/bin/pip" install -q --no-build-isolation --no-index "$work/python"
"$venv/bin/python" -c "import tarrow._native" || { echo "python-tests: the compiled part did not build" >&2; exit 1; }
(cd "$work" && env -u TARROW_PLUGIN TARROW_INSTALLED=1 TARROW_BUILD="$build" \
   "$venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests")
