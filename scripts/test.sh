#!/usr/bin/env bash
# Installs what the tests need, builds everything (the fuzz targets too, with clang) and runs
# every test through CTest; then builds everything again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test program through CTest once more.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
lists=(build run)
for f in scripts/packages/test-*.txt; do [ -e "$f" ] && lists+=("$(basename "$f" .txt)"); done
bash scripts/install-packages.sh "${lists[@]}"

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

if [ -d tests/fuzz ] && ls tests/fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -G Ninja -DKAMINEX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build build-fuzz -j "$jobs"
fi

# The same tests sanitized: a read of freed memory, an overflow, a leak or undefined behaviour
# ends the program that did it (scripts/sanitizers/options.sh).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAMINEX_ASAN=ON
cmake --build build-asan -j "$jobs"
# shellcheck source=sanitizers/options.sh
source scripts/sanitizers/options.sh
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 900)
