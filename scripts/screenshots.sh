#!/usr/bin/env bash
# Pictures of the main window and every dialog under Xvfb, for a person to look at, with the
# remote pane connected to the demo server (Shift_JIS and EUC-JP names).
# Usage: bash scripts/screenshots.sh [OUTDIR] [BUILDDIR]   (default /tmp/kaminex-shots, build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-/tmp/kaminex-shots}
build=${2:-$root/build}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cmake --build "$build" --target test_ui >/dev/null
export KAMINEX_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb KAMINEX_TOUR_PROGRAM=$build/tests/test_ui
xvfb-run -a -s "-screen 0 1280x860x24 -dpi 96" \
  bash "$root/scripts/demo/run_demo.sh" "$(mktemp -d)" "$root/scripts/demo/shoot_tour.sh"
echo "screenshots in $out"
