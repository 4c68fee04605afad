#!/usr/bin/env bash
# Listing parser benchmark: generates a UNIX listing of LINES lines (default 1,000,000),
# measures the parser on it, and times awk splitting the same lines as a reference.
#   bash bench/listing/run.sh [BUILD_DIR] [LINES]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
lines=${2:-1000000}
cmake --build "$build" --target bench_listing >/dev/null
bin=$build/bench/listing/bench_listing
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" generate "$lines" "$work/list.txt"
"$bin" measure "$work/list.txt" 5 | tee "$work/ours"

# Reference: awk reading every line's size and name field, best of 3.
best=
for _ in 1 2 3; do
  start=$(date +%s.%N)
  awk '{ s += $5; n = $9 } END { print s > "/dev/null" }' "$work/list.txt"
  t=$(echo "$(date +%s.%N) - $start" | bc -l)
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
done
ours=$(sed -n 's/^parse time (best of [0-9]*): \([0-9.]*\) s$/\1/p' "$work/ours")
printf 'awk field split:    %.3f s\n' "$best"
printf 'parser time / awk:  %.2f\n' "$(echo "$ours / $best" | bc -l)"
