#!/usr/bin/env bash
# The test suite again under AddressSanitizer and UndefinedBehaviorSanitizer (the preset
# asan, in build-asan): every finding stops its program and fails the test. CI runs it
# after tools/test.sh, which has installed what the build needs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${CHRONOTAB_ASAN_BUILD:-$top/build-asan}
cd "$top"
cmake --preset asan -B "$build" >&2
cmake --build "$build" -j "$(nproc)" >&2
cd "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --output-on-failure -j "$(nproc)" --timeout 300
