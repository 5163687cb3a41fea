#!/usr/bin/env bash
# Fails when a tracked C++ file is not formatted as the committed .clang-format says.
#   scripts/check-format.sh          checks; lists the files that differ
#   scripts/check-format.sh --fix    formats them in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then bad+=("$f"); fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "Not formatted (scripts/check-format.sh --fix, or clang-format -i):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
