#!/usr/bin/env bash
# Installs what is missing, checks the code's format, builds everything and runs the whole test
# suite through CTest: first the normal build (build/), then the fuzz targets over their corpora
# (build-fuzz/), then the same suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/). One failing run fails the command.
#   VT_SANITIZE=0 scripts/test.sh        the normal build and suite (and the fuzz stage) only
#   VT_SANITIZE=1 scripts/test.sh        the AddressSanitizer/UBSan build and suite only
#   VT_SANITIZE=thread scripts/test.sh   the platform, audio, player and skin suites under
#                                        ThreadSanitizer (build-tsan/)
#   extra arguments go to ctest, e.g.  scripts/test.sh -R Settings
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# No folder includes a layer above its own.
python3 scripts/check-layers.py
./scripts/check-format.sh
# The suite expects the Chinese interface a machine without a language setting gets; the tests that
# want English ask for it themselves.
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES LANGUAGE
# Lets clones in other folders share compiled objects.
export CCACHE_BASEDIR="$PWD"

# run_suite BUILD-FOLDER CMAKE-FLAGS... -- CTEST-ARGS...
run_suite() {
  local build=$1
  shift
  local flags=()
  while [ "$1" != "--" ]; do
    flags+=("$1")
    shift
  done
  shift
  echo "== $build =="
  # Each step checked by hand: "set -e" does not hold inside a function called with "||".
  cmake -S . -B "$build" -G Ninja -DVT_BUILD_TESTS=ON "${flags[@]}" >/dev/null || return
  cmake --build "$build" || return
  ctest --test-dir "$build" --output-on-failure -j2 "$@"
}

# Fuzz targets, built with clang in build-fuzz/: each runs once over its seed corpus and the inputs
# of faults found before, so a fault that comes back fails the run (fuzz/README.md: fuzzing for longer).
# Part of a full run without ctest arguments; VT_FUZZ=0 leaves it out.
run_fuzz() {
  if [ "${VT_FUZZ:-1}" = 0 ] || [ $# -ne 0 ] || ! command -v clang++ >/dev/null; then return 0; fi
  echo "== build-fuzz =="
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVT_BUILD_FUZZ=ON -DVT_BUILD_TESTS=OFF -DVT_BUILD_BENCH=OFF >/dev/null || return
  cmake --build build-fuzz --target vt_fuzz_targets || return
  ctest --test-dir build-fuzz/fuzz --output-on-failure -j2
}

asan=(build-asan -DVT_SANITIZE=ON -DVT_BUILD_BENCH=OFF --)
case "${VT_SANITIZE:-both}" in
  both)
    status=0
    run_suite build -DVT_SANITIZE=OFF -- "$@" || status=$?
    run_fuzz "$@" || status=$?
    # Faults that only a sanitizer sees fail the run as plainly as a failing test.
    run_suite "${asan[@]}" "$@" || status=$?
    exit $status
    ;;
  0 | "")
    status=0
    run_suite build -DVT_SANITIZE=OFF -- "$@" || status=$?
    run_fuzz "$@" || status=$?
    exit $status
    ;;
  thread)
    run_suite build-tsan -DVT_SANITIZE=thread -DVT_BUILD_BENCH=OFF -- -L '^(platform|audio|player|skin)$' "$@"
    ;;
  *) run_suite "${asan[@]}" "$@" ;;
esac
