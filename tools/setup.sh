#!/usr/bin/env bash
# Installs what the suite needs to build and test on Debian (through sudo when not root),
# then configures and builds it. Sourced by run.sh and test.sh; safe to run again.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CHRONOTAB_BUILD:-$top/build}

# Debian packages: the compiler and build tools, the libraries, and what the tests drive
# for real (a pseudo terminal with a shell, CUPS for printing, Python readers of exports).
packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libvterm-dev cups cups-client cups-bsd python3 python3-dbf python3-dbfread
          libreoffice-calc-nogui libreoffice-base-drivers xvfb xdotool x11-utils
          ${CHRONOTAB_EXTRA_PACKAGES:-})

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

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${CHRONOTAB_BUILD_TYPE:-RelWithDebInfo} >&2
cmake --build "$build" -j "$(nproc)" >&2
