#!/usr/bin/env bash
# Starts the harness, lists through every server and stops it, N times in a row (default 10);
# after each stop checks with ss and ps that no port, process or throw-away user is left.
#   bash scripts/harness/repeat_check.sh [N]
# The unpacked ProFTPD and Pure-FTPd packages are fetched once for all rounds, into
# $KAMINEX_HARNESS_PACKAGES when set (kept), else into a temporary folder (removed).
set -uo pipefail
rounds=${1:-10}
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
[ -x "$python" ] || python=python3
problems=0
packages=${KAMINEX_HARNESS_PACKAGES:-}
if [ -z "$packages" ]; then
  packages=$(mktemp -d "${TMPDIR:-/tmp}/kaminex-harness-packages.XXXXXX")
  trap 'rm -rf "$packages"' EXIT
fi

list() {  # list URL USER PASSWORD [curl options...]
  local url=$1 user=$2 password=$3
  shift 3
  curl -sS --max-time 10 -u "$user:$password" "$@" "$url" >/dev/null || {
    echo "round $round: listing $url $* failed"
    problems=$((problems + 1))
  }
}

for round in $(seq 1 "$rounds"); do
  run=$(mktemp -d "${TMPDIR:-/tmp}/kaminex-harness.XXXXXX")
  started=$(date +%s.%N)
  if ! "$python" "$here/ftp_harness.py" start --dir "$run" --packages "$packages" 2>"$run.err"; then
    echo "round $round: start failed:"
    cat "$run.err"
    problems=$((problems + 1))
  else
    elapsed=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
    # shellcheck disable=SC1091
    source "$run/servers.env"
    list "ftp://127.0.0.1:$KAMINEX_PYFTPD_PORT/" "$KAMINEX_PYFTPD_USER" "$KAMINEX_PYFTPD_PASSWORD"
    list "ftp://127.0.0.1:$KAMINEX_PYFTPD_PORT/" "$KAMINEX_PYFTPD_USER" "$KAMINEX_PYFTPD_PASSWORD" \
      -x "socks5://127.0.0.1:$KAMINEX_SOCKS_PORT"
    if [ -n "${KAMINEX_VSFTPD_PORT:-}" ]; then
      vs="ftp://127.0.0.1:$KAMINEX_VSFTPD_PORT/"
      list "$vs" "$KAMINEX_VSFTPD_USER" "$KAMINEX_VSFTPD_PASSWORD"
      list "$vs" "$KAMINEX_VSFTPD_USER" "$KAMINEX_VSFTPD_PASSWORD" -P 127.0.0.1
      list "$vs" "$KAMINEX_VSFTPD_USER" "$KAMINEX_VSFTPD_PASSWORD" \
        -x "socks5h://$KAMINEX_SOCKS_USER:$KAMINEX_SOCKS_PASSWORD@127.0.0.1:$KAMINEX_SOCKS_AUTH_PORT"
      list "ftp://localhost:$KAMINEX_VSFTPD_PORT/" "$KAMINEX_VSFTPD_USER" "$KAMINEX_VSFTPD_PASSWORD" \
        -x "socks4a://127.0.0.1:$KAMINEX_SOCKS4A_PORT"
    fi
    if [ -n "${KAMINEX_PROFTPD_PORT:-}" ]; then
      for mode in "" "-P 127.0.0.1"; do
        # shellcheck disable=SC2086  # the mode is one option or none
        list "ftp://127.0.0.1:$KAMINEX_PROFTPD_PORT/" "$KAMINEX_PROFTPD_USER" \
          "$KAMINEX_PROFTPD_PASSWORD" $mode
        # shellcheck disable=SC2086
        list "ftp://127.0.0.1:$KAMINEX_PUREFTPD_PORT/" "$KAMINEX_PUREFTPD_USER" \
          "$KAMINEX_PUREFTPD_PASSWORD" $mode
      done
    fi
    ports=$("$python" -c 'import json, sys; print(*json.load(open(sys.argv[1]))["ports"])' \
      "$run/state.json")
    users="${KAMINEX_VSFTPD_USER:-} ${KAMINEX_SOCKS_USER:-} ${KAMINEX_PROFTPD_USER:-}"
    users+=" ${KAMINEX_PUREFTPD_USER:-}"
    if ! "$python" "$here/ftp_harness.py" stop --dir "$run" 2>>"$run.err"; then
      echo "round $round: stop reported leftovers:"
      cat "$run.err"
      problems=$((problems + 1))
    fi
    # Independent of the harness's own check: ask ss and ps.
    listening=" $(ss -Hltn | awk '{ n = split($4, a, ":"); printf "%s ", a[n] }') "
    for port in $ports; do
      if [[ $listening == *" $port "* ]]; then
        echo "round $round: port $port still listening: $(ss -Hltnp "sport = :$port")"
        problems=$((problems + 1))
      fi
    done
    left=$(ps -eo pid=,args= | grep -F "$run" | grep -v grep)
    for user in $users; do
      getent passwd "$user" >/dev/null && { echo "round $round: user $user still exists"; problems=$((problems + 1)); }
      left+=$(ps -eo pid=,user:32=,args= | awk -v u="$user" '$2 == u')
    done
    if [ -n "$left" ]; then
      echo "round $round: processes left:"
      echo "$left"
      problems=$((problems + 1))
    fi
    printf 'round %d: started in %.2f s, %d ports checked\n' "$round" "$elapsed" \
      "$(echo "$ports" | wc -w)"
  fi
  rm -rf "$run" "$run.err"
done

if [ "$problems" -ne 0 ]; then
  echo "$problems problem(s) in $rounds rounds"
  exit 1
fi
echo "$rounds rounds: every start served, every stop left no process, port or user behind"
