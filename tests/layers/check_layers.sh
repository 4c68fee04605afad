#!/usr/bin/env bash
# The include graph of src/ points one way: each folder includes only itself and the folders
# below it, and inside src/transfer no peer includes the owner that holds it.
# Usage: check_layers.sh SRC_DIR
set -uo pipefail
src=${1:?usage: check_layers.sh SRC_DIR}
declare -A allowed=(
  [platform]="platform"
  [textconv]="textconv platform"
  [engine]="engine textconv platform"
  [listing]="listing textconv platform"
  [config]="config textconv platform"
  [session]="session engine listing textconv platform"
  [localfs]="localfs textconv platform"
  [transfer]="transfer session engine listing localfs config textconv platform"
)
status=0
for folder in "${!allowed[@]}"; do
  [ -d "$src/$folder" ] || continue
  while IFS=: read -r file line include; do
    target=${include#*\"}
    target=${target%%/*}
    case " ${allowed[$folder]} " in
      *" $target "*) ;;
      *)
        echo "$file:$line: $folder must not include $target ($include)"
        status=1
        ;;
    esac
  done < <(grep -rnoE '^#include "[a-z]+/[^"]+"' "$src/$folder")
done
# The owner of the peers is included by no peer: only its own files, the window and main().
while IFS= read -r file; do
  case "$(basename "$file")" in
    TMainController*.cpp | TMainController.h) ;;
    *)
      echo "$file: a peer in src/transfer includes the owner that holds it"
      status=1
      ;;
  esac
done < <(grep -rl '#include "transfer/TMainController.h"' "$src/transfer")
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
