#!/usr/bin/env bash
# Installs what the tests need, builds everything (the fuzz targets too, with clang) and runs
# every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
lists=(build run)
for f in scripts/packages/test-*.txt; do [ -e "$f" ] && lists+=("$(basename "$f" .txt)"); done
bash scripts/install-packages.sh "${lists[@]}"

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
if [ -d tests/fuzz ] && ls tests/fuzz/fuzz_*.cpp >/dev/null 2>&1; then
  cmake -S . -B build-fuzz -G Ninja -DKAMINEX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build build-fuzz -j "$jobs"
fi
# The session under AddressSanitizer where events handled inside a synchronous wait may free
# what waits (the other programs run sanitized in the fuzz build above).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAMINEX_ASAN=ON \
  -DKAMINEX_BUILD_UI=OFF
cmake --build build-asan -j "$jobs" --target test_session
build-asan/tests/test_session --gtest_filter='NestedWait.*'
cd build
ctest --output-on-failure -j "$jobs" --timeout 600
