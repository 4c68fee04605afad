#!/usr/bin/env bash
# The demo that scripts/run.sh starts: scripts/demo/run_demo.sh runs a stand-in program with
# the demo server up and the demo INI written. The stand-in reads its -i and -c arguments as the
# program does, finds the demo hosts in that INI and checks with kaminex-cli, using each host's
# port, folder and name code, that the server lists the Japanese names, serves the text and
# binary files byte for byte and takes uploads in its upload folders only. Afterwards: the
# program's status comes back, the server is gone; and the server also ends by itself when
# its parent is killed.
set -uo pipefail
cli=${1:?usage: demo_test.sh KAMINEX_CLI}
here=$(cd "$(dirname "$0")" && pwd)
demo=$(cd "$here/../../scripts/demo" && pwd)
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# The stand-in program: PROGRAM -iINI -cNAME [ARGS...], run while the demo server is up.
if [ "${2-}" = --as-program ]; then
  scratch=$3
  shift 3
  # shellcheck source=../support/cli_checks.sh
  source "$here/../support/cli_checks.sh"
  opts=()
  printf '%s\n' "$@" >"$scratch/args"
  ini=${1#-i}
  name=${2#-c}
  cp "$ini" "$scratch/ini-seen"
  # The INI's host lines: name, address, port, start folder and name code of the demo hosts.
  hosts=$(grep -a '^Host\.[0-9]*=' "$ini" | sed 's/^[^=]*=｢//; s/｣\r\?$//')
  [ "$(cut -d, -f1 <<<"$hosts" | head -1)" = "$name" ] && pass || fail "-c names no host of the INI"
  seen=0
  while IFS=, read -r hname address port _user dir _rest; do
    code=$(cut -d, -f15 <<<"$hname,$address,$port,$_user,$dir,$_rest")
    case "$code" in 0) nc=none ;; 1) nc=euc ;; *) fail "$hname: name code $code"; continue ;; esac
    base="ftp://$address:$port$dir"
    seen=$((seen + 1))

    run 0 ls --tsv --name-code "$nc" "$base/" && cut -f2 "$scratch/out" | sort >"$scratch/names"
    # 〜 (81 60 in Shift_JIS, A1 C1 in EUC-JP) reads as ～, as on Windows.
    printf '%s\n' はじめにお読みください.txt アップロード バイナリ.bin 文字コード 日本語のファイル.txt \
      東京～大阪.txt 資料 ｶﾀｶﾅ.txt | sort | diff - "$scratch/names" >/dev/null && pass ||
      fail "$hname: listing $(tr '\n' ' ' <"$scratch/names")"
    run 0 ls --tsv --name-code "$nc" "$base/資料/" &&
      [ "$(cut -f2 "$scratch/out" | sort | tr '\n' ' ')" = "$(printf '%s\n' ソフトウェア一覧.txt 予定表.csv 会議録.txt | sort | tr '\n' ' ')" ] &&
      pass || fail "$hname: 資料 lists $(cut -f2 "$scratch/out" | tr '\n' ' ')"

    # Files by their Japanese names: text in the host's code with CR LF, the three codes side
    # by side, the binary file unchanged.
    text_code=$([ "$nc" = euc ] && echo EUC-JP || echo SHIFT_JIS)
    run 0 get --name-code "$nc" "$base/日本語のファイル.txt" "$scratch/text" &&
      iconv -f "$text_code" -t UTF-8 "$scratch/text" | grep -q '^吾輩は猫である。名前はまだ無い。'$'\r''$' &&
      pass || fail "$hname: 日本語のファイル.txt is not $text_code text with CR LF"
    for f in Shift_JIS EUC-JP ISO-2022-JP; do
      run 0 get --name-code "$nc" "$base/文字コード/$f.txt" "$scratch/$f" &&
        iconv -f "$f" -t UTF-8 "$scratch/$f" | grep -q '東京〜大阪間の新幹線' && pass ||
        fail "$hname: 文字コード/$f.txt"
    done
    run 0 get --name-code "$nc" "$base/バイナリ.bin" "$scratch/bin" &&
      "$python" -c 'import sys; sys.exit(open(sys.argv[1], "rb").read() != bytes(range(256)) * 16)' \
        "$scratch/bin" && pass || fail "$hname: バイナリ.bin changed"

    # Uploads go into アップロード and nowhere else; the folder itself stays.
    printf 'アップロードの試験\r\n' >"$scratch/up.txt"
    run 0 put --name-code "$nc" "$scratch/up.txt" "$base/アップロード/試験.txt"
    run 0 mkdir --name-code "$nc" "$base/アップロード/新しいフォルダ"
    run 0 ls --tsv --name-code "$nc" "$base/アップロード/" &&
      [ "$(cut -f2 "$scratch/out" | sort | tr '\n' ' ')" = "$(printf '%s\n' 新しいフォルダ 試験.txt | sort | tr '\n' ' ')" ] &&
      pass || fail "$hname: upload folder lists $(cut -f2 "$scratch/out" | tr '\n' ' ')"
    run 1 put --name-code "$nc" "$scratch/up.txt" "$base/試験.txt"
    has "$scratch/err" "550" "$hname: an upload beside the upload folder"
    run 1 rm -r --name-code "$nc" "$base/アップロード"
    run 1 rm --name-code "$nc" "$base/日本語のファイル.txt"
  done <<<"$hosts"
  [ "$seen" = 2 ] && pass || fail "$seen demo hosts in the INI, expected 2"
  echo "stand-in program: $passes checks passed, $failures failed"
  [ "$failures" -eq 0 ] || exit 1
  exit 3  # a status of its own, which run_demo.sh must hand back
fi

scratch=$(mktemp -d)
# shellcheck source=../support/cli_checks.sh
source "$here/../support/cli_checks.sh"
orphan=""
# Whatever a failed check left running ends with the test (by pid, when it is still ours).
cleanup() {
  local p
  for p in "$orphan" "$(cat "$scratch/sleeper.pid" 2>/dev/null)"; do
    [ -n "$p" ] && grep -qaE "demo_server|sleep" "/proc/$p/cmdline" 2>/dev/null && kill "$p"
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Ended: no such process, or one that only waits to be reaped.
ended() {
  local i
  for i in $(seq 50); do
    [ -e "/proc/$1" ] || return 0
    [ "$(sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f1)" = Z ] && return 0
    sleep 0.1
  done
  return 1
}

printf '#!/bin/sh\nexec bash "%s" "%s" --as-program "%s" "$@"\n' "$0" "$cli" "$scratch" \
  >"$scratch/program"
chmod +x "$scratch/program"
bash "$demo/run_demo.sh" "$scratch/demo" "$scratch/program" extra >"$scratch/run-out" 2>&1
status=$?
cat "$scratch/run-out"
[ "$status" = 3 ] && pass || fail "run_demo.sh exited $status, not the program's 3"
[ "$(tr '\n' '|' <"$scratch/args")" = "-i$scratch/demo/Kaminex.ini|-cKaminex デモ (Shift_JIS)|extra|" ] &&
  pass || fail "program arguments: $(tr '\n' '|' <"$scratch/args")"
port=$(cat "$scratch/demo/port")
(exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && fail "the server still listens after the program" || pass

# A second run: a new port, the tree rebuilt (the upload gone), the INI rewritten for it.
bash "$demo/run_demo.sh" "$scratch/demo" true >/dev/null 2>&1 && pass || fail "second run"
grep -aq "^Host.1=｢Kaminex デモ (EUC-JP),127.0.0.1,$(cat "$scratch/demo/port")," "$scratch/demo/Kaminex.ini" &&
  pass || fail "second run: INI not rewritten for port $(cat "$scratch/demo/port")"
[ -z "$(ls -A "$scratch/demo/tree/sjis/$(printf 'アップロード' | iconv -t SHIFT_JIS)")" ] && pass ||
  fail "second run: the upload folder was not emptied"

# SIGTERM for run_demo.sh (a closed terminal, a kill) ends the program, then the server.
printf '#!/bin/sh\necho $$ >"%s/sleeper.pid"\nexec sleep 60\n' "$scratch" >"$scratch/sleeper"
chmod +x "$scratch/sleeper"
bash "$demo/run_demo.sh" "$scratch/demo" "$scratch/sleeper" >/dev/null 2>&1 &
runner=$!
for _ in $(seq 100); do [ -s "$scratch/sleeper.pid" ] && break; sleep 0.1; done
server=$(pgrep -P "$runner" -f demo_server.py)
kill -TERM "$runner"
wait "$runner"
[ $? = 143 ] && pass || fail "run_demo.sh did not end by SIGTERM"
ended "$(cat "$scratch/sleeper.pid")" && pass || fail "the program outlived run_demo.sh"
[ -n "$server" ] && ended "$server" && pass || fail "the server outlived run_demo.sh"

# A folder that holds a tree the demo did not make is not replaced.
mkdir -p "$scratch/foreign/tree" && touch "$scratch/foreign/tree/keep"
"$python" "$demo/demo_server.py" --dir "$scratch/foreign" >/dev/null 2>"$scratch/err" &&
  fail "the server replaced a foreign tree" || pass
[ -e "$scratch/foreign/tree/keep" ] && pass || fail "a foreign tree lost its file"

# The server ends with SIGTERM, and by itself when its parent dies (run_demo.sh killed).
"$python" "$demo/demo_server.py" --dir "$scratch/d2" --port-file "$scratch/d2.port" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do [ -s "$scratch/d2.port" ] && break; sleep 0.1; done
kill -TERM "$pid"
ended "$pid" && pass || fail "SIGTERM did not stop the server"
wait "$pid" 2>/dev/null
rm -f "$scratch/d2.port"
bash -c '"$0" "$1" --dir "$2" --port-file "$2.port" >/dev/null 2>&1 & echo $! >"$2.pid"
  for i in $(seq 100); do [ -s "$2.port" ] && exit 0; sleep 0.1; done; exit 1' \
  "$python" "$demo/demo_server.py" "$scratch/d2" && pass || fail "no server under a parent"
orphan=$(cat "$scratch/d2.pid")
ended "$orphan" && pass || fail "the server outlived its parent"

echo "demo: $passes checks passed, $failures failed"
[ "$failures" -eq 0 ]
