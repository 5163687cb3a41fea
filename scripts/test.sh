#!/usr/bin/env bash
# Installs what is missing, checks the code's format, builds everything and runs the whole test
# suite through CTest.
#   VT_SANITIZE=1 scripts/test.sh        under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   VT_SANITIZE=thread scripts/test.sh   the platform, audio, player and skin suites under
#                                        ThreadSanitizer (build-tsan/)
#   extra arguments go to ctest, e.g.  scripts/test.sh -R Settings
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# No folder includes a layer above its own.
python3 scripts/check-layers.py
./scripts/check-format.sh
# Lets clones in other folders share compiled objects.
export CCACHE_BASEDIR="$PWD"

build=build
flags=(-DVT_BUILD_TESTS=ON)
ctest_args=()
case "${VT_SANITIZE:-0}" in
  0 | "") ;;
  thread)
    build=build-tsan
    flags+=(-DVT_SANITIZE=thread -DVT_BUILD_BENCH=OFF)
    ctest_args+=(-L '^(platform|audio|player|skin)$')
    ;;
  *)
    build=build-asan
    flags+=(-DVT_SANITIZE=ON -DVT_BUILD_BENCH=OFF)
    ;;
esac
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2 "${ctest_args[@]}" "$@"

# Fuzz targets, built with clang in build-fuzz/: each runs once over its seed corpus and the inputs
# of faults found before, so a fault that comes back fails the run (fuzz/README.md: fuzzing for longer).
# Part of a plain full run only; VT_FUZZ=0 leaves it out.
if [ "${VT_SANITIZE:-0}" = 0 ] && [ "${VT_FUZZ:-1}" != 0 ] && [ $# -eq 0 ] && command -v clang++ >/dev/null; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVT_BUILD_FUZZ=ON -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz --target vt_fuzz_targets
  ctest --test-dir build-fuzz/fuzz --output-on-failure -j2
fi
