#!/usr/bin/env bash
# The suite's main job: set-up and build, install into the build tree, then the clock
# program in this terminal (HVDIR defaults to ~/.local/share/chronotab).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/tools/setup.sh"
cmake --install "$build" --prefix "$build/install" >/dev/null
exec "$build/install/bin/chronotab" "$@"
