#!/usr/bin/env bash
# The whole test suite: set-up with the test packages, build, then every test (in-process
# and end to end).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
setup_for=test
source "$top/tools/setup.sh"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
