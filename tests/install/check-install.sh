#!/usr/bin/env bash
# Checks what a user gets from an installation, in a scratch folder that is
# removed afterwards; nothing needs root.
#   tree: `cmake --install` into a prefix; the installed tool groups the
#         examples exactly as the build tree does (finding its plug-in in
#         ../lib, the reference set by --refdata or TARROW_REFDATA), and hosts
#         in C++ and C compile against the installed headers and link through
#         pkg-config, and a C++ host through find_package(Tarrow).
#   deb:  `cpack -G DEB`, the package unpacked with dpkg -x into a scratch
#         root, and the examples grouped with the tool from that root.
#   subdirectory, fetchcontent: a host project that builds Tarrow from this
#         source tree with add_subdirectory or FetchContent, links
#         Tarrow::tarrow and answers as the installed hosts do; the embedded
#         build makes the plug-in alone, without the tool or the suites.
# Usage: check-install.sh tree|deb|subdirectory|fetchcontent BUILD_DIR SOURCE_DIR
set -euo pipefail
check=$1 build=$(cd "$2" && pwd) source=$(cd "$3" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The tool given answers every example exactly as the build tree's tool does,
# with the reference set named by --refdata and by TARROW_REFDATA.
group_examples() {
  local tool=$1 refdata=$2
  for example in "$source"/examples/*.jsonl; do
    "$build/tarrow" group -q --allow-failures --refdata "$build/refdata" "$example" >"$scratch/expected"
    "$tool" group -q --allow-failures --refdata "$refdata" "$example" >"$scratch/actual"
    cmp -s "$scratch/expected" "$scratch/actual" || fail "$tool answers $(basename "$example") differently"
    TARROW_REFDATA=$refdata "$tool" group -q --allow-failures "$example" >"$scratch/actual"
    cmp -s "$scratch/expected" "$scratch/actual" || fail "$tool with TARROW_REFDATA answers $(basename "$example") differently"
    TARROW_REFDATA=$scratch/none "$tool" group -q --allow-failures --refdata "$refdata" "$example" >"$scratch/actual"
    cmp -s "$scratch/expected" "$scratch/actual" || fail "$tool lets TARROW_REFDATA override --refdata"
  done
}

request='{"Group":"EM","Spell":{"Id":"s","Episodes":[{"Id":"1","Age":"45","AEPatGroup":"10","Invest":["05"],"Treat":["01"]}]}}'
version=$(sed -n 's/^project(Tarrow VERSION \([0-9]*\.[0-9]*\).*/\1/p' "$source/CMakeLists.txt")
answer="Tarrow $version "'{"Success":true,"Id":"s","Episodes":[{"Id":"1","Success":true,"HRG":"VB01Z"}]}'

case $check in
tree)
  prefix=$scratch/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
  for file in bin/tarrow lib/libtarrow.so include/tarrow/Exports.h include/tarrow/IProcessor.h \
              include/tarrow/platform/Export.h lib/pkgconfig/tarrow.pc lib/cmake/Tarrow/TarrowConfig.cmake \
              share/tarrow/refdata/Code.csv.enc share/doc/tarrow/examples/em.jsonl; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
  done
  # Moved after installation, the tree still finds itself.
  mv "$prefix" "$scratch/moved"
  prefix=$scratch/moved
  tool=$prefix/bin/tarrow

  "$tool" version | grep -qF "($prefix/bin/../lib/libtarrow.so)" || fail "the installed tool does not load ../lib/libtarrow.so"
  group_examples "$tool" "$prefix/share/tarrow/refdata"
  TARROW_PLUGIN=$build/libtarrow.so "$tool" version | grep -qF "($build/libtarrow.so)" || fail "TARROW_PLUGIN is not honoured"
  if TARROW_PLUGIN=$scratch/none.so "$tool" version >/dev/null 2>"$scratch/err"; then fail "a missing TARROW_PLUGIN loads"; fi
  grep -qF "$scratch/none.so" "$scratch/err" || fail "a missing TARROW_PLUGIN is not named"
  if (unset TARROW_REFDATA; "$tool" check >/dev/null 2>"$scratch/err"); then fail "check without a directory succeeds"; fi
  grep -qF "TARROW_REFDATA" "$scratch/err" || fail "a missing reference directory does not name TARROW_REFDATA"

  # A host that compiles against the installed headers alone.
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  # shellcheck disable=SC2046
  c++ -std=c++17 -Wall -Werror -o "$scratch/pc-consumer" "$source/tests/install/consumer/main.cc" $(pkg-config --cflags --libs tarrow)
  [ "$(LD_LIBRARY_PATH=$prefix/lib "$scratch/pc-consumer" "$prefix/share/tarrow/refdata/" "$request")" = "$answer" ] ||
    fail "the pkg-config host answers wrongly"
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$scratch/c-consumer" "$source/tests/install/consumer/main.c" \
    $(pkg-config --cflags --libs tarrow)
  [ "$(LD_LIBRARY_PATH=$prefix/lib "$scratch/c-consumer" "$prefix/share/tarrow/refdata/" "$request")" = "$answer" ] ||
    fail "the C host answers wrongly"
  cmake -S "$source/tests/install/consumer" -B "$scratch/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$scratch/consumer" >/dev/null
  [ "$("$scratch/consumer/consumer" "$prefix/share/tarrow/refdata/" "$request")" = "$answer" ] ||
    fail "the find_package host answers wrongly"
  ;;
deb)
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null
  package=$(ls "$scratch"/package/tarrow_*.deb)
  dpkg-deb --field "$package" Package Version Depends
  dpkg -x "$package" "$scratch/root"
  tool=$scratch/root/usr/bin/tarrow
  "$tool" version | grep -qF "($scratch/root/usr/bin/../lib/libtarrow.so)" || fail "the packaged tool does not load its own plug-in"
  group_examples "$tool" "$scratch/root/usr/share/tarrow/refdata"
  ;;
subdirectory|fetchcontent)
  consumer=$scratch/consumer
  cmake -S "$source/tests/install/consumer" -B "$consumer" -G Ninja -DTARROW_CONSUME="$check" \
    -DTARROW_SOURCE="$source" >/dev/null
  cmake --build "$consumer" -j "$(nproc)" >/dev/null
  [ "$("$consumer/consumer" "$build/refdata/" "$request")" = "$answer" ] || fail "the $check host answers wrongly"
  [ "$("$consumer/consumer_c" "$build/refdata/" "$request")" = "$answer" ] || fail "the $check C host answers wrongly"
  if find "$consumer" -name tarrow -type f -perm -u+x | grep -q .; then fail "the $check build made the tool"; fi
  ;;
*) fail "unknown check $check" ;;
esac
echo "install $check: ok"
