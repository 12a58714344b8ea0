#!/usr/bin/env bash
# Stages the R package in BUILD/r/tarrow (default build/): r/ with the host
# core's sources, the headers they need, the examples' CSV extracts and the
# version of project(VERSION), then builds its source tarball with R CMD
# build, which is self-contained. Prints the tarball's path. With --install
# it then installs the package into R's library, with a copy of the build's
# plug-in (BUILD/libtarrow.so).
#
#     bash scripts/r-package.sh [BUILD] [--install]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
install=0
arguments=()
for argument in "$@"; do
  if [ "$argument" = --install ]; then install=1; else arguments+=("$argument"); fi
done
given="${arguments[0]:-$root/build}"
build="$(mkdir -p "$given" && cd "$given" && pwd)"
version="$(sed -n 's/^project(Tarrow VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
[ -n "$version" ] || { echo "r-package: no project(VERSION) in CMakeLists.txt" >&2; exit 1; }
out="$build/r"
stage="$out/tarrow"
rm -rf "$stage"
mkdir -p "$stage"
cp -r "$root/r/." "$stage/"
rm -f "$stage"/src/*.o "$stage"/src/*.so
mkdir -p "$stage/src/host" "$stage/src/util" "$stage/src/tarrow/platform" "$stage/inst/extdata"
cp "$root"/src/host/*.h "$root"/src/host/*.cc "$stage/src/host/"
cp "$root/src/util/WholeText.h" "$stage/src/util/"
cp "$root/include/tarrow/Exports.h" "$stage/src/tarrow/"
cp "$root/include/tarrow/platform/Export.h" "$stage/src/tarrow/platform/"
cp "$root"/examples/*.csv "$root"/examples/*.jsonl "$stage/inst/extdata/"
echo "Version: $version" >>"$stage/DESCRIPTION"
Rscript -e 'invisible(Rcpp::compileAttributes(commandArgs(TRUE)[1]))' "$stage"
objects="$(cd "$stage/src" && ls *.cpp host/*.cc | sed 's/\.cc$/.o/; s/\.cpp$/.o/' | tr '\n' ' ')"
sed "s|@OBJECTS@|$objects|" "$stage/src/Makevars.in" >"$stage/src/Makevars"
rm "$stage/src/Makevars.in"
(cd "$out" && R CMD build --no-manual --no-build-vignettes tarrow >build.log 2>&1) ||
  { cat "$out/build.log" >&2; exit 1; }
tarball="$out/tarrow_$version.tar.gz"
if [ "$install" = 1 ]; then
  [ -f "$build/libtarrow.so" ] || { echo "r-package: $build/libtarrow.so is missing; build first" >&2; exit 1; }
  TARROW_PLUGIN="$build/libtarrow.so" R CMD INSTALL "$tarball" >"$out/install.log" 2>&1 ||
    { cat "$out/install.log" >&2; exit 1; }
fi
echo "$tarball"
