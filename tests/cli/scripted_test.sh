#!/usr/bin/env bash
# kaminex-cli against servers of this script's own: a pyftpdlib server whose log-in leaves the
# user in a home folder below the root (paths of an address are relative to it), and a
# scripted server that plays canned, also hostile, replies and records the commands it got.
# Also the command line itself: help, version, usage errors, passwords kept out of messages
# and out of ps, ~/.netrc and the password prompt.
set -uo pipefail
cli=${1:?usage: scripted_test.sh KAMINEX_CLI [PYTHON3]}
python=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
for p in "$python" /usr/bin/python3 python3; do
  [ -n "$p" ] && "$p" -c "import pyftpdlib" 2>/dev/null && { python=$p; break; }
done
scratch=$(mktemp -d)
# shellcheck source=../support/cli_checks.sh
source "$(dirname "$0")/../support/cli_checks.sh"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT
raw_controls() {  # file: no ESC, BEL or NUL byte may reach the terminal
  if LC_ALL=C grep -qaP '[\x00\x07\x1b]' "$1"; then fail "$2: raw control bytes: $(cat -v "$1")"; else pass; fi
}
wait_port() {  # port file
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.05; done
  echo "no port in $1"; return 1
}
scripted() {  # name, JSON replies: starts a scripted server; its port in $sport, log in $slog
  slog="$scratch/$1.log"
  "${python:-python3}" "$here/scripted_server.py" "$scratch/$1.port" "$slog" "$2" --seconds 60 &
  pids+=($!)
  wait_port "$scratch/$1.port" || exit 1
  sport=$(cat "$scratch/$1.port")
}

# ---- the command line ----
"$cli" --version >"$scratch/out" 2>&1 && grep -qE '^kaminex-cli [0-9]+\.[0-9]+' "$scratch/out" && pass ||
  fail "--version: $(cat "$scratch/out")"
for c in get put ls mkdir rm quote conv parse-listing; do
  run 0 "$c" --help && has "$scratch/out" "Usage: kaminex-cli $c" "$c --help"
done
run 2
run 2 frobnicate
has "$scratch/err" "unknown command 'frobnicate'" "unknown command"
for args in "get ftp://h/x" "get --bogus ftp://h/x y" "get --timeout 0 ftp://h/x y" \
  "get --name-code sjis ftp://h/x y" "ls ftp://h/ extra" "put - ftp://h/dir/" \
  "get --resume ftp://h/x -" "get ftp://h/dir/ y" "rm ftp://h/" "mkdir ftp://h//" \
  "get --firewall-type 10 ftp://h/x y" "get ftp://h/x;type=d y"; do
  # shellcheck disable=SC2086
  if run 2 $args; then
    grep -q "^kaminex-cli [a-z-]*: " "$scratch/err" && pass ||
      fail "usage error without the command's name: $args: $(cat "$scratch/err")"
  fi
done

# ---- passwords stay out of messages and out of ps ----
run 2 get "ftp://u:s3cret@127.0.0.1:99999/x" "$scratch/x"
has "$scratch/err" "bad port" "bad port"
hasnt "$scratch/err" "s3cret" "bad address message"
has "$scratch/err" "ftp://u:***@127.0.0.1:99999/x" "masked address"
run 2 get "ftp://u:s3cret@127.0.0.1/%zz" "$scratch/x"
hasnt "$scratch/err" "s3cret" "bad escape message"
# A server that accepts and never greets: the command waits, and ps shows it meanwhile.
"${python:-python3}" -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(4)
open(sys.argv[1], "w").write(str(s.getsockname()[1])); time.sleep(30)' "$scratch/mute.port" &
pids+=($!)
wait_port "$scratch/mute.port" || exit 1
"$cli" get --timeout 2 "ftp://u:s3cret@127.0.0.1:$(cat "$scratch/mute.port")/f" "$scratch/f" \
  --firewall-pass fws3cret >"$scratch/out" 2>"$scratch/err" </dev/null &
waiting=$!
sleep 0.5
tr '\0' ' ' <"/proc/$waiting/cmdline" >"$scratch/cmdline"
wait "$waiting"
[ $? = 1 ] && pass || fail "silent server: not status 1"
has "$scratch/cmdline" "ftp://u:" "command line read"
hasnt "$scratch/cmdline" "s3cret" "password in ps"
hasnt "$scratch/err" "s3cret" "password in the time-out message"

# ---- paths relative to the login directory ----
root="$scratch/root"
mkdir -p "$root/home/u/sub" "$root/pub"
printf 'in home\n' >"$root/home/u/f.txt"
printf 'at root\n' >"$root/f.txt"
printf 'in pub\n' >"$root/pub/p.txt"
"$python" "$here/home_dir_server.py" --port-file "$scratch/home.port" --root "$root" \
  --home /home/u --user u --password pw --seconds 60 2>"$scratch/home.log" &
pids+=($!)
wait_port "$scratch/home.port" || exit 1
home="ftp://u:pw@127.0.0.1:$(cat "$scratch/home.port")"
run 0 get "$home/f.txt" -
[ "$(cat "$scratch/out")" = "in home" ] && pass || fail "ftp://h/f.txt is not the login directory's"
for url in "$home/%2Ff.txt" "$home//f.txt" "$home/%2F/f.txt"; do
  run 0 get "$url" -
  [ "$(cat "$scratch/out")" = "at root" ] && pass || fail "$url is not the root's f.txt"
done
run 0 get "$home/%2Fpub/p.txt" "$scratch/p.txt"
[ "$(cat "$scratch/p.txt")" = "in pub" ] && pass || fail "%2Fpub/p.txt"
run 0 ls "$home/"
has "$scratch/out" " f.txt" "ls of the login directory"
hasnt "$scratch/out" " pub" "ls of the login directory"
run 0 ls "$home//"
has "$scratch/out" " pub" "ls of the root"
run 0 put "$scratch/p.txt" "$home/sub/"
[ -f "$root/home/u/sub/p.txt" ] && pass || fail "put into a relative folder"
run 0 mkdir "$home/made"
[ -d "$root/home/u/made" ] && pass || fail "mkdir relative"
run 0 rm "$home/sub/p.txt"
[ ! -e "$root/home/u/sub/p.txt" ] && pass || fail "rm relative"
run 0 rm -r "$home/made"
[ ! -e "$root/home/u/made" ] && [ -d "$root/home/u" ] && pass || fail "rm -r relative"
run 0 quote "$home/sub" "STAT"
has "$scratch/out" "211" "quote in a relative folder"

# Bytes written as %XX are the server's own and reach it unchanged, whatever its name code;
# valid UTF-8 in the same address is converted.
printf 'euc\n' >"$scratch/e.txt"
run 0 put --name-code euc "$scratch/e.txt" "$home/%C6%FC.txt"
[ -f "$root/home/u/$(printf '\xc6\xfc').txt" ] && pass || fail "%C6%FC: $(ls "$root/home/u" | od -c | head -3)"
run 0 get --name-code euc "$home/%C6%FC.txt" -
[ "$(cat "$scratch/out")" = "euc" ] && pass || fail "%C6%FC back"
run 0 put --name-code euc "$scratch/e.txt" "$home/本%C6%FC.txt"
[ -f "$root/home/u/$(printf '\xcb\xdc\xc6\xfc').txt" ] && pass || fail "本 as EUC-JP beside raw bytes"
run 0 put "$scratch/e.txt" "$home/%82%A0.txt"
[ -f "$root/home/u/$(printf '\x82\xa0').txt" ] && pass || fail "%82%A0 to a Shift_JIS server"

# Standard output and standard input.
head -c 200000 /dev/urandom >"$scratch/big.bin"
"$cli" put - "$home/fromstdin.bin" <"$scratch/big.bin" >"$scratch/out" 2>"$scratch/err" && pass ||
  fail "put -: $(cat "$scratch/err")"
cmp -s "$scratch/big.bin" "$root/home/u/fromstdin.bin" && pass || fail "put - content"
run 0 get "$home/fromstdin.bin" -
cmp -s "$scratch/big.bin" "$scratch/out" && pass || fail "get - content"
[ ! -s "$scratch/err" ] && pass || fail "get - wrote to stderr without a terminal: $(cat "$scratch/err")"
# A reader that stops early ends the command by SIGPIPE; its temporary folder goes too.
mkdir "$scratch/tmp"
TMPDIR="$scratch/tmp" "$cli" get "$home/fromstdin.bin" - 2>"$scratch/err" | head -c 10 >/dev/null
[ -z "$(ls -A "$scratch/tmp")" ] && pass || fail "a closed pipe left $(ls -A "$scratch/tmp")"
run 1 get "$home/missing.bin" -
[ ! -s "$scratch/out" ] && pass || fail "get - of a missing file printed data"

# The progress line on a terminal.
if command -v script >/dev/null; then
  script -qec "'$cli' get '$home/fromstdin.bin' '$scratch/tty.bin'" /dev/null >"$scratch/tty" 2>&1 </dev/null
  has "$scratch/tty" "KiB" "progress on a terminal"
  cmp -s "$scratch/big.bin" "$scratch/tty.bin" && pass || fail "download with progress"
fi

# ---- log-ins: ~/.netrc and the prompt (the scripted server records USER and PASS) ----
scripted login '{"PWD": "257 \"/\""}'
export HOME="$scratch/home-netrc"
mkdir -p "$HOME"
printf 'machine other.example login x password y\nmachine 127.0.0.1\n  login nuser\n  password "n pass"\nmachine 127.0.0.1 login other password opass\ndefault login duser password dpass\n' >"$HOME/.netrc"
chmod 600 "$HOME/.netrc"
s="ftp://127.0.0.1:$sport"
login_check() {  # expected USER, expected PASS, then the kaminex-cli quote arguments
  local user=$1 pass=$2; shift 2
  : >"$slog"
  run 0 quote "$@" NOOP
  has "$slog" "USER $user" "log-in user for $*"
  has "$slog" "PASS $pass" "log-in password for $*"
}
login_check nuser "n pass" "$s/"
login_check other opass "ftp://other@127.0.0.1:$sport/"
login_check other given "ftp://other:given@127.0.0.1:$sport/"
login_check anonymous "kaminex@" --no-netrc "$s/"
printf 'default login duser password dpass\n' >"$scratch/netrc2"
login_check duser dpass --netrc-file "$scratch/netrc2" "$s/"
run 1 quote --netrc-file "$scratch/none" "$s/" NOOP
if command -v script >/dev/null; then
  : >"$slog"
  { sleep 1; printf 'typed pw\n'; } | script -qec "'$cli' quote ftp://someone@127.0.0.1:$sport/ NOOP" /dev/null \
    >"$scratch/tty" 2>&1
  has "$scratch/tty" "Password for someone@127.0.0.1:$sport" "prompt"
  has "$slog" "PASS typed pw" "prompted password sent"
  hasnt "$scratch/tty" "typed pw" "prompted password echoed"
fi
unset HOME

# ---- what the server says reaches the terminal escaped ----
scripted hostile '{"HELP": ["214-first \u001b[2J", " text line", "214-more", "214 end \u0007"],
  "STAT": "211 nul \u0000 and esc \u001b]0;title\u0007 and tab \t.",
  "MKD": "550 mkd refused here", "CWD /home/u/new": "550 cwd refused here",
  "SITE": "500 site \u001b[31mno"}'
h="ftp://u:p@127.0.0.1:$sport"
run 0 quote "$h/" HELP
[ "$(wc -l <"$scratch/out")" = 4 ] && pass || fail "quote printed not every line: $(cat -v "$scratch/out")"
has "$scratch/out" 'first \x1B[2J' "quote HELP"
has "$scratch/out" "214 end \\x07" "quote HELP"
raw_controls "$scratch/out" "quote HELP"
run 0 quote "$h/" STAT
has "$scratch/out" 'nul \x00 and esc \x1B]0;title\x07 and tab \x09.' "quote STAT"
raw_controls "$scratch/out" "quote STAT"
run 1 quote "$h/" "SITE X"
has "$scratch/err" 'site \x1B[31mno' "failed quote"
raw_controls "$scratch/err" "failed quote"
run 1 mkdir "$h/new"
has "$scratch/err" "mkd refused here" "mkdir reports MKD's refusal"
hasnt "$scratch/err" "cwd refused" "mkdir reports MKD's refusal"
scripted badlogin '{"PASS": "530 \u001b]0;pwned\u0007 denied"}'
run 1 ls "ftp://u:p@127.0.0.1:$sport/"
has "$scratch/err" '530 \x1B]0;pwned\x07 denied' "log-in refusal"
raw_controls "$scratch/err" "log-in refusal"
# A refused log-in is not retried, whatever --attempts allows: one PASS, and done at once.
: >"$slog"
started=$SECONDS
run 1 ls --attempts 5 --retry-interval 1 "ftp://u:p@127.0.0.1:$sport/"
[ "$(grep -c '^PASS ' "$slog")" = 1 ] && pass || fail "refused log-in retried: $(cat "$slog")"
[ $((SECONDS - started)) -lt 3 ] && pass || fail "refused log-in took $((SECONDS - started)) s"
has "$scratch/err" "cannot log in to 127.0.0.1:$sport: 530" "refused log-in exit"
# A port nobody listens on: said as Linux tools say it.
closed=$("${python:-python3}" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
run 1 ls --attempts 1 "ftp://u:p@127.0.0.1:$closed/"
has "$scratch/err" "cannot log in to 127.0.0.1:$closed: Connection refused" "refused connection"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
