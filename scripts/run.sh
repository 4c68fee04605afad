#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it.
#
#   bash scripts/run.sh                    the program, logged in to a demo FTP server
#   bash scripts/run.sh --no-demo [ARGS]   the program alone, with your own settings
#   bash scripts/run.sh ARGS               the same as --no-demo ARGS: an ftp:// address,
#                                          -cHOST, -iFILE or a folder is meant for real use
#   bash scripts/run.sh --demo [ARGS]      the demo, ARGS given to the program after its own
#
# The demo (scripts/demo/run_demo.sh) serves a sample tree with Shift_JIS and EUC-JP names on
# a free port of 127.0.0.1, registers it in build/demo/Kaminex.ini, which the program then uses
# instead of your own settings, and stops the server when the program ends. "-is" (no splash)
# alone keeps the demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

demo=1
case "${1-}" in
  --demo) shift ;;
  --no-demo) demo=0; shift ;;
  *) for arg in "$@"; do [ "$arg" = -is ] || demo=0; done ;;
esac

bash scripts/install-packages.sh build run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target kaminex kaminex-cli
if [ "$demo" = 1 ]; then
  exec bash scripts/demo/run_demo.sh "$root/build/demo" build/src/app/kaminex "$@"
fi
exec build/src/app/kaminex "$@"
