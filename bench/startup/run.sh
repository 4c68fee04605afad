#!/usr/bin/env bash
# Start-up and login of the real program under Xvfb, beside FileZilla's idle memory:
#   - launch to the main window mapped (median of N runs, warm cache);
#   - the demo host's login: window mapped to the logged-in title, beside the same login
#     exchange done by a bare client (connect, USER, PASS, PWD) against the same server;
#   - resident memory of the idle program and of FileZilla (Debian package), both under Xvfb.
# Usage: bash bench/startup/run.sh [BUILDDIR] [RUNS]   (a release build: -DCMAKE_BUILD_TYPE=Release)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-10}
program=$build/src/app/kaminex
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || sudo_apt=1
done
if [ "${sudo_apt:-0}" = 1 ]; then
  ${SUDO:-$( [ "$(id -u)" = 0 ] || echo sudo)} apt-get install -y -q xvfb xdotool >/dev/null
fi
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x860x24 -nolisten tcp >/dev/null 2>&1 &
sleep 1
export DISPLAY=$display QT_QPA_PLATFORM=xcb

now_ms() { date +%s%3N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

launch_ms() {
  local t0 t1 pid
  t0=$(now_ms)
  "$program" -is "-i$work/Kaminex.ini" >/dev/null 2>&1 &
  pid=$!
  xdotool search --sync --onlyvisible --name "Kaminex" >/dev/null
  t1=$(now_ms)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo $((t1 - t0))
}
"$program" -is "-i$work/Kaminex.ini" >/dev/null 2>&1 & warm=$!; sleep 2; kill $warm; wait $warm 2>/dev/null || true
startup=$(for _ in $(seq "$runs"); do launch_ms; done | median)
echo "launch to main window shown: ${startup} ms (median of $runs)"

# The demo server and its host, as run.sh uses them.
demo=$work/demo
mkdir -p "$demo"
/usr/bin/python3 "$root/scripts/demo/demo_server.py" --dir "$demo" --port-file "$demo/port" \
  --log "$demo/server.log" >/dev/null &
for _ in $(seq 100); do [ -s "$demo/port" ] && break; sleep 0.1; done
port=$(cat "$demo/port")
host=$(/usr/bin/python3 "$root/scripts/demo/demo_ini.py" --ini "$demo/Kaminex.ini" --port "$port")
login_ms() {
  local t0 t1 t2 pid
  t0=$(now_ms)
  "$program" -is "-i$demo/Kaminex.ini" "-c$host" >/dev/null 2>&1 &
  pid=$!
  xdotool search --sync --onlyvisible --name "Kaminex" >/dev/null
  t1=$(now_ms)
  # xdotool takes a regular expression: the host's brackets are escaped.
  xdotool search --sync --name "$(printf '%s' "$host" | sed 's/[][()^$.*+?|\\{}]/\\&/g') - Kaminex" >/dev/null
  t2=$(now_ms)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo $((t2 - t1))
}
bare_ms() {
  python3 - "$port" <<'PY'
import socket, sys, time
t0 = time.monotonic()
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
f = s.makefile("rb")
def reply():
    line = f.readline()
    while len(line) > 3 and line[3:4] == b"-":
        line = f.readline()
for cmd in (None, b"USER anonymous", b"PASS kaminex@localhost", b"PWD"):
    if cmd: s.sendall(cmd + b"\r\n")
    reply()
print(round((time.monotonic() - t0) * 1000))
s.close()
PY
}
login=$(for _ in $(seq "$runs"); do login_ms; done | median)
bare=$(for _ in $(seq "$runs"); do bare_ms; done | median)
echo "window shown to logged-in title: ${login} ms; the same login exchange by a bare client: ${bare} ms"

rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
"$program" -is "-i$work/Kaminex.ini" >/dev/null 2>&1 & pid=$!; sleep 3
ours=$(rss_kb $pid); kill $pid; wait $pid 2>/dev/null || true
if command -v filezilla >/dev/null; then
  HOME=$work filezilla >/dev/null 2>&1 & pid=$!; sleep 5
  theirs=$(rss_kb $pid); kill $pid; wait $pid 2>/dev/null || true
  echo "idle resident memory: Kaminex $((ours / 1024)) MB, FileZilla $((theirs / 1024)) MB"
else
  echo "idle resident memory: Kaminex $((ours / 1024)) MB (FileZilla not installed: apt-get install filezilla)"
fi
