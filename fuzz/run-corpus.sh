#!/bin/sh
# Runs one fuzz target once over every file in the given folders (missing folders count as empty),
# so that a seed or an old reproducer that crashes, hangs or leaks fails the run.
#   fuzz/run-corpus.sh BINARY FOLDER... [-- LIBFUZZER-OPTION...]
set -eu
bin=$1
shift
folders=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  [ -d "$1" ] && folders="$folders $1"
  shift
done
[ $# -gt 0 ] && shift
if [ -z "$folders" ]; then
  echo "no inputs for $bin"
  exit 0
fi
# One process for all files; libFuzzer stops at the first that fails. -timeout is per input.
# shellcheck disable=SC2086
find $folders -type f -print0 | sort -z |
  xargs -0 "$bin" -timeout=25 -rss_limit_mb=1536 "$@"
