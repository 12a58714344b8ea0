#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tarrow need. Run as
# root it installs what is missing with apt-get; otherwise it names them.
set -euo pipefail

packages=(cmake ninja-build g++ rapidjson-dev libboost-dev libgtest-dev libgmock-dev libbenchmark-dev
          libcli11-dev libcsv-dev libxxhash-dev binutils pkgconf python3 libcpp-httplib-dev)
# The charting library that the report pages of group --summary and compare --report embed.
packages+=(libjs-chart.js)
# The Python package: its build (pybind11, the interpreter's headers), pandas and Dask, its tests.
packages+=(python3-dev pybind11-dev python3-pip python3-setuptools python3-wheel python3-venv
           python3-numpy python3-pandas python3-dask python3-distributed python3-pytest)
# scripts/dask-cluster.sh: network namespaces for its hosts.
packages+=(iproute2)
case "${1:-}" in
  --windows) packages+=(g++-mingw-w64-x86-64-posix wine64) ;;
  --hardening) packages+=(clang libclang-rt-14-dev valgrind) ;;
  --browser) packages+=(chromium chromium-driver python3-selenium) ;;
  --coverage) packages+=(lcov) ;;
  --r) packages+=(r-base-dev r-cran-rcpp r-cran-testthat r-cran-data.table) ;;
  --all) packages+=(chromium chromium-driver python3-selenium g++-mingw-w64-x86-64-posix wine64 clang libclang-rt-14-dev valgrind
                    lcov r-base-dev r-cran-rcpp r-cran-testthat r-cran-data.table) ;;
esac
# The browser test installs its accessibility checker with npm; a Node.js
# that brings its own npm needs no Debian npm (the two conflict).
case "${1:-}" in
  --browser | --all) command -v npm >/dev/null || packages+=(npm) ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Tarrow needs these Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
