#!/usr/bin/env bash
# The program that run_demo.sh starts for scripts/screenshots.sh: the screenshot tour of the
# window test program, connected to the demo server through the demo INI and host it is given.
set -euo pipefail
for arg in "$@"; do
  case "$arg" in
    -i*) export KAMINEX_DEMO_INI=${arg#-i} ;;
    -c*) export KAMINEX_DEMO_HOST=${arg#-c} ;;
  esac
done
exec "$KAMINEX_TOUR_PROGRAM" --gtest_filter='Screenshots.*'
