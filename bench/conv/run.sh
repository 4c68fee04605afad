#!/usr/bin/env bash
# File conversion speed: kaminex-cli conv against nkf and iconv on the same 100 MB mixed text,
# Shift_JIS to EUC-JP and back, and Shift_JIS to UTF-8 and back. Prints the best of RUNS
# timings and the ratios.
#   bench/conv/run.sh [BUILD_DIR] [SIZE_MB] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
size=${2:-100}
runs=${3:-3}
cmake --build "$build" --target kaminex-cli kx_bench_conv_text >/dev/null
cli=$build/src/app/kaminex-cli
gen=$build/bench/conv/kx_bench_conv_text
command -v nkf >/dev/null || { echo "nkf is needed (apt-get install nkf)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$gen" "$size" "$work/sjis.txt"
nkf -S -e -x <"$work/sjis.txt" >"$work/euc.txt"
iconv -f CP932 -t UTF-8 <"$work/sjis.txt" >"$work/utf8.txt"

# best wall time in seconds of running "$@" RUNS times
best() {
  local best_ns=
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    local ns=$((t1 - t0))
    if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  awk -v ns="$best_ns" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

sh_in() { local cmd=$1 in=$2 out=$3; sh -c "$cmd <'$in' >'$out'"; }

echo "input: $size MB mixed Shift_JIS text (and its EUC-JP and UTF-8 forms), best of $runs runs"
printf '%-10s %10s %10s %10s %10s %14s %14s\n' direction kaminex kx-auto nkf iconv kaminex/nkf kaminex/iconv
for dir in sjis-euc euc-sjis sjis-utf8 utf8-sjis; do
  case $dir in
    sjis-euc) in=$work/sjis.txt from=sjis to=euc nkfopt="-S -e -x" iconvopt="-f SHIFT_JIS -t EUC-JP" ;;
    euc-sjis) in=$work/euc.txt from=euc to=sjis nkfopt="-E -s -x" iconvopt="-f EUC-JP -t SHIFT_JIS" ;;
    sjis-utf8) in=$work/sjis.txt from=sjis to=utf8 nkfopt="-S -w -x" iconvopt="-f CP932 -t UTF-8" ;;
    utf8-sjis) in=$work/utf8.txt from=utf8 to=sjis nkfopt="-W -s -x" iconvopt="-f UTF-8 -t CP932" ;;
  esac
  kx=$(best "$cli" conv --from "$from" --to "$to" "$in" "$work/out.kx")
  # Detection needs no answer for these texts; --assume only keeps a surprise from blocking.
  assume=$from
  [ "$from" = utf8 ] && assume=sjis
  kxa=$(best "$cli" conv --from auto --assume "$assume" --to "$to" "$in" "$work/out.kxa")
  nk=$(best sh_in "nkf $nkfopt" "$in" "$work/out.nkf")
  ic=$(best sh_in "iconv $iconvopt" "$in" "$work/out.iconv")
  awk -v d="$dir" -v kx="$kx" -v kxa="$kxa" -v nk="$nk" -v ic="$ic" 'BEGIN {
    printf "%-10s %9.3fs %9.3fs %9.3fs %9.3fs %14.2f %14.2f\n", d, kx, kxa, nk, ic, kx / nk, kx / ic }'
done
echo "(ratios are time ratios: below 1 means kaminex is faster)"
