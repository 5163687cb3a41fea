#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite through CTest.
#   VT_SANITIZE=1 scripts/test.sh   runs it under AddressSanitizer and UndefinedBehaviorSanitizer
#   extra arguments go to ctest, e.g.  scripts/test.sh -R Settings
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# No folder includes a layer above its own.
python3 scripts/check-layers.py
# Lets clones in other folders share compiled objects.
export CCACHE_BASEDIR="$PWD"

build=build
flags=(-DVT_BUILD_TESTS=ON)
if [ "${VT_SANITIZE:-0}" = 1 ]; then
  build=build-asan
  flags+=(-DVT_SANITIZE=ON -DVT_BUILD_BENCH=OFF)
fi
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2 "$@"
