#!/usr/bin/env bash
# Cross-builds tarrow.dll with mingw-w64, checks its export table, and runs
# the conformance host under Wine against the Linux build's answers: both
# must be byte-identical. Expects the Linux build in build/ (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --windows
root=$(pwd)

cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build build-windows --target tarrow_plugin conformance_host
dll=build-windows/tarrow.dll

# The export table: the C exports and the members of IProcessor, nothing else.
actual=$(x86_64-w64-mingw32-objdump -p "$dll" |
  awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[ \t]*\[/ {print $NF; next} on {on=0}' | sort)
expected=$(sort <<'NAMES'
CS_Description
CS_Explain
CS_GetPrepareReport
CS_GetSchema
CS_PluginName
CS_Prepare
CS_PrepareWithKey
CS_Process
CS_ProtocolFormat
CS_VersionMjr
CS_VersionMnr
GetPlugin
GetVersion
Info
_ZN10IProcessorC1ERKS_
_ZN10IProcessorC1Ev
_ZN10IProcessorC2ERKS_
_ZN10IProcessorC2Ev
_ZN10IProcessorD0Ev
_ZN10IProcessorD1Ev
_ZN10IProcessorD2Ev
_ZN10IProcessoraSERKS_
_ZTI10IProcessor
_ZTV10IProcessor
NAMES
)
if [ "$actual" != "$expected" ]; then
  echo "tarrow.dll exports differ from the public surface:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi

# Only system DLLs may be needed.
deps=$(x86_64-w64-mingw32-objdump -p "$dll" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
for d in $deps; do
  case "$d" in
    kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ucrtbase.dll|api-ms-win-*) ;;
    *) echo "tarrow.dll needs a non-system DLL: $d" >&2; exit 1 ;;
  esac
done

winpath() { printf 'Z:%s' "$(realpath "$1" | sed 's|/|\\|g')"; }
requests=(tests/host/cases.jsonl examples/*.jsonl)

out=$(mktemp -d)
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver64
trap 'WINEPREFIX="$out/prefix" "$wineserver" -k 2>/dev/null || true; rm -rf "$out"' EXIT
build/conformance_host build/libtarrow.so "$root/build/refdata/" "$out/linux.txt" "${requests[@]}"

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
winargs=()
for r in "${requests[@]}"; do winargs+=("$(winpath "$r")"); done
WINEPREFIX="$out/prefix" WINEDEBUG=-all "$wine" build-windows/conformance_host.exe \
  "$(winpath "$dll")" "$(winpath build/refdata)\\" "$(winpath "$out")\\windows.txt" "${winargs[@]}"

WINEPREFIX="$out/prefix" "$wineserver" -w 2>/dev/null || true
if ! cmp -s "$out/linux.txt" "$out/windows.txt"; then
  echo "The Windows build answers differently from the Linux build:" >&2
  diff "$out/linux.txt" "$out/windows.txt" | head -40 >&2
  exit 1
fi
echo "Windows build: exports checked, $(grep -c '^response ' "$out/linux.txt") requests answered identically under Wine"
