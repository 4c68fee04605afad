#!/usr/bin/env bash
# Remote pane benchmark (release build recommended):
#   bash bench/remotepane/run.sh [BUILDDIR] [ENTRIES] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target bench_remote_pane >/dev/null
"$build/bench/remotepane/bench_remote_pane" "${2:-100000}" "${3:-5}"
