#!/usr/bin/env bash
# Runs a program against the demo FTP server:
#
#   run_demo.sh DEMO_DIR PROGRAM [ARGS...]
#
# starts scripts/demo/demo_server.py on a free port of 127.0.0.1 with its sample tree in
# DEMO_DIR/tree, registers the demo hosts in DEMO_DIR/Kaminex.ini (only its section Hosts is
# rewritten), runs
#
#   PROGRAM -iDEMO_DIR/Kaminex.ini "-cKaminex デモ (Shift_JIS)" [ARGS...]
#
# and stops the server when PROGRAM ends; exits with PROGRAM's status. SIGTERM, SIGHUP or
# SIGINT for this script end PROGRAM and then the server; the server also stops by itself
# should this script be killed outright.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?usage: run_demo.sh DEMO_DIR PROGRAM [ARGS...]}
program=${2:?usage: run_demo.sh DEMO_DIR PROGRAM [ARGS...]}
shift 2
# Debian's interpreter, which has python3-pyftpdlib (an interpreter of one's own may come first
# in PATH).
python=/usr/bin/python3
[ -x "$python" ] || python=python3

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
rm -f "$dir/port"
"$python" "$here/demo_server.py" --dir "$dir" --port-file "$dir/port" --log "$dir/server.log" \
  >/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  [ -s "$dir/port" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "run_demo.sh: the demo FTP server did not start (its log: $dir/server.log)" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$dir/port" ]; then
  echo "run_demo.sh: the demo FTP server named no port within 10 s" >&2
  exit 1
fi
port=$(cat "$dir/port")
host=$("$python" "$here/demo_ini.py" --ini "$dir/Kaminex.ini" --port "$port")
echo "Demo FTP server: ftp://127.0.0.1:$port/ (sample files: $dir/tree, log: $dir/server.log)"
echo "Demo settings:   $dir/Kaminex.ini (your own settings are not used)"

# The program runs as a job of this script, so that a signal meant for the script (kill, a closed
# terminal) ends the program too rather than leaving it without its server. A job ignores
# SIGINT, so Ctrl+C is handed on as SIGTERM.
"$program" "-i$dir/Kaminex.ini" "-c$host" "$@" <&0 &
child=$!
trap 'kill -TERM "$child" 2>/dev/null || true' INT TERM HUP
status=0
while kill -0 "$child" 2>/dev/null; do
  wait "$child" && status=0 || status=$?
done
exit "$status"
