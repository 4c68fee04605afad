#!/usr/bin/env bash
# Local pane benchmark: makes a folder of FILES files (default 100,000) in a temporary folder,
# opens it in the local pane (offscreen, no display needed) and reports the time to the first
# screen of entries, to the whole folder shown, the longest time the event loop was held, and
# re-sorting by each column; then times `ls -l` on the same folder as a reference.
#   bash bench/localpane/run.sh [BUILD_DIR] [FILES] [numbered|hashed]
# BUILD_DIR should be a Release build (cmake -DCMAKE_BUILD_TYPE=Release). "hashed" names the
# files by random hex strings, so that no two names share a type pattern (the worst case of
# the type look-up); "numbered" (default) is a mixed folder of numbered files of many types.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
files=${2:-100000}
names=${3:-numbered}
cmake --build "$build" --target bench_localpane >/dev/null
bin=$build/bench/localpane/bench_localpane
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" make "$work/folder" "$files" "$names"
QT_QPA_PLATFORM=offscreen "$bin" measure "$work/folder" | tee "$work/ours"

# Reference: GNU ls reading, examining and sorting the same entries, best of 3.
best=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  LC_ALL=C.UTF-8 ls -l --color=never "$work/folder" >/dev/null
  t=$(echo "$(date +%s.%N) - $start" | bc -l)
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
done
full=$(sed -n 's/^whole folder shown: \([0-9.]*\) s$/\1/p' "$work/ours")
printf 'ls -l (best of 3):      %.3f s\n' "$best"
printf 'whole folder / ls -l:   %.2f\n' "$(echo "$full / $best" | bc -l)"
