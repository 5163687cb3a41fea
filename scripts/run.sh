#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Lets clones in other folders share compiled objects.
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target vorntone-program
cd build/bin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display here: give the program a virtual one rather than failing.
  exec xvfb-run -a ./vorntone "$@"
fi
exec ./vorntone "$@"
