#!/usr/bin/env bash
# Pictures of the main window and every dialog under Xvfb, for a person to look at.
# Usage: bash scripts/screenshots.sh [OUTDIR] [BUILDDIR]   (default /tmp/kaminex-shots, build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-/tmp/kaminex-shots}
build=${2:-$root/build}
mkdir -p "$out"
cmake --build "$build" --target test_ui >/dev/null
KAMINEX_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x860x24 -dpi 96" \
  "$build/tests/test_ui" --gtest_filter='Screenshots.*'
echo "screenshots in $out"
