#!/usr/bin/env bash
# The suite's main job: set-up and build of the programs alone, install into the build tree,
# then the clock program in this terminal (HVDIR defaults to ~/.local/share/chronotab).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
setup_for=run
source "$top/tools/setup.sh"
cmake --install "$build" --prefix "$build/install" >/dev/null
exec "$build/install/bin/chronotab" "$@"
