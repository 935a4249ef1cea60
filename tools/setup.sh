#!/usr/bin/env bash
# Installs what the suite needs on Debian (through sudo when not root), then configures and
# builds it. Sourced by run.sh and test.sh; safe to run again.
#   setup_for=run   the programs alone: the packages they need to build and run, the tests
#                   and benchmarks left out of the build
#   setup_for=test  (the default) everything, with what the tests drive for real
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CHRONOTAB_BUILD:-$top/build}
setup_for=${setup_for:-test}

# Building and running: the compiler and build tools, libvterm (the screens of child
# programs), the CUPS client (lp and lpstat, for printing), and the command line's parsers
# of arguments (CLI11) and JSON (nlohmann/json), both header-only.
packages=(g++ cmake ninja-build pkg-config libvterm-dev cups-client libcli11-dev nlohmann-json3-dev)
# The tests and benchmarks: their libraries, and what they drive for real (a CUPS server
# of their own, Python and LibreOffice readers of exports, an X server for the shift keys),
# clang with libFuzzer for the fuzz targets, and clang-tidy and clang-format for the checks of
# the sources.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev cups cups-bsd python3 python3-dbf
               python3-dbfread libreoffice-calc-nogui libreoffice-base-drivers xvfb xdotool
               x11-utils clang libclang-rt-dev clang-tidy clang-format)
[ "$setup_for" = run ] || packages+=("${test_packages[@]}")
packages+=(${CHRONOTAB_EXTRA_PACKAGES:-})

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

configure=(-G Ninja -DCMAKE_BUILD_TYPE=${CHRONOTAB_BUILD_TYPE:-RelWithDebInfo})
if [ "$setup_for" = run ]; then
  # A build tree made for the tests keeps them; a new one is made without.
  [ -f "$build/CMakeCache.txt" ] || configure+=(-DCHRONOTAB_TESTS=OFF -DCHRONOTAB_BENCHMARKS=OFF)
  targets=(--target programs)
else
  configure+=(-DCHRONOTAB_TESTS=ON -DCHRONOTAB_BENCHMARKS=ON)
  targets=()
fi
cmake -S "$top" -B "$build" "${configure[@]}" >&2
cmake --build "$build" -j "$(nproc)" "${targets[@]}" >&2
