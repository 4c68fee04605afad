#!/usr/bin/env bash
# Drives kaminex-cli get, put, ls, mkdir, rm and quote against one harness FTP server (vsftpd,
# pyftpd, proftpd or pureftpd), directly and through SOCKS, and checks the server's disk, the local files, the exit
# status, stdout and stderr (never a password, never a raw control character) and the protocol
# log. Exit 77 (skipped) when this run has no such server.
set -uo pipefail
cli=${1:?usage: session_test.sh KAMINEX_CLI vsftpd|pyftpd|proftpd|pureftpd}
server=${2:?usage: session_test.sh KAMINEX_CLI vsftpd|pyftpd|proftpd|pureftpd}
# shellcheck source=../support/ftp_server_env.sh
source "$(dirname "$0")/../support/ftp_server_env.sh"
base="ftp://$user:$password@127.0.0.1:$port"
work=cli-$$
scratch=$(mktemp -d)
# shellcheck source=../support/cli_checks.sh
source "$(dirname "$0")/../support/cli_checks.sh"
trap 'rm -rf "$scratch" "${root:?}/$work"' EXIT
opts=()
# Pure-FTPd refuses names with a "\" byte (the second byte of ソ and 表 in Shift_JIS) and
# leaves names with control characters out of its listings.
[ "$server" = pureftpd ] && pure=1 || pure=0


head -c 300000 /dev/urandom >"$scratch/data.bin"
printf 'one\r\ntwo\r\n' >"$scratch/text.txt"

run 0 mkdir "$base/$work"
[ -d "$root/$work" ] && pass || fail "mkdir: no folder on the server"
run 0 mkdir "$base/$work"  # there already
run 1 mkdir "$base/$work/no/such/parent"
has "$scratch/err" "cannot change to /$work/no/such: 550" "mkdir without a parent"

# Binary both ways, in passive and active mode; the protocol log shows the dialogue.
run 0 put -v "$scratch/data.bin" "$base/$work/"
same "$scratch/data.bin" "$root/$work/data.bin" "put binary"
grep -qaF $'\x1b[K' "$scratch/err" && fail "a progress line without a terminal" || pass
has "$scratch/err" "TYPE I" "put log"
has "$scratch/err" "> 230" "put log"
grep -q "^PASS$" "$scratch/err" && pass || fail "the log shows PASS without the password"
grep -qF "$password" "$scratch/err" && fail "the password reached the log" || pass
run 0 get -v --active "$base/$work/data.bin" "$scratch/back.bin"
same "$scratch/data.bin" "$scratch/back.bin" "get binary"
has "$scratch/err" "PORT 127,0,0,1," "active mode"

# Standard output and standard input.
run 0 get "$base/$work/data.bin" -
same "$scratch/data.bin" "$scratch/out" "get to standard output"
"$cli" put - "$base/$work/stdin.bin" "${opts[@]}" <"$scratch/data.bin" >/dev/null 2>"$scratch/err" &&
  pass || fail "put from standard input: $(cat "$scratch/err")"
same "$scratch/data.bin" "$root/$work/stdin.bin" "put from standard input"

# Text type.
run 0 put -v --ascii "$scratch/text.txt" "$base/$work/t.txt"
has "$scratch/err" "TYPE A" "put text"
[ "$(tr -d '\r' <"$root/$work/t.txt")" = "$(tr -d '\r' <"$scratch/text.txt")" ] && pass ||
  fail "text upload content"
run 0 get --ascii "$base/$work/t.txt" "$scratch/t.txt"
[ "$(tr -d '\r' <"$scratch/t.txt")" = "$(tr -d '\r' <"$scratch/text.txt")" ] && pass ||
  fail "text download content"
# Local text files end lines with LF: a text download stores LF whatever the server sends
# (pyftpdlib sends CR LF in text mode, vsftpd the file as it lies); a text upload sends CR LF,
# which vsftpd stores as it comes.
printf 'one\ntwo\n' >"$root/$work/lf.txt"
printf 'one\ntwo\n' >"$scratch/lf.txt"
run 0 get --ascii "$base/$work/lf.txt" "$scratch/lf-back.txt"
same "$scratch/lf.txt" "$scratch/lf-back.txt" "text download with LF line ends"
if [ "$server" = vsftpd ]; then
  run 0 put --ascii "$scratch/lf.txt" "$base/$work/crlf.txt"
  [ "$(od -An -c "$root/$work/crlf.txt" | tr -d ' \n')" = 'one\r\ntwo\r\n' ] && pass ||
    fail "text upload did not send CR LF: $(od -An -c "$root/$work/crlf.txt")"
fi

# Resume: a local head of the file is completed by REST, a remote head by APPE.
head -c 100000 "$scratch/data.bin" >"$scratch/part.bin"
run 0 get -v --resume "$base/$work/data.bin" "$scratch/part.bin"
has "$scratch/err" "REST 100000" "resumed download"
same "$scratch/data.bin" "$scratch/part.bin" "resumed download"
head -c 123456 "$scratch/data.bin" >"$scratch/head.bin"
run 0 put "$scratch/head.bin" "$base/$work/up.bin"
run 0 put -v --resume "$scratch/data.bin" "$base/$work/up.bin"
has "$scratch/err" "APPE up.bin" "resumed upload"
same "$scratch/data.bin" "$root/$work/up.bin" "resumed upload"

# Listing, parsed: readable columns (type, size, ISO date, name) by default, the table for
# scripts with --tsv.
run 0 mkdir "$base/$work/folder"
run 0 ls "$base/$work"
grep -qE "^- +300000 [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} data\.bin$" "$scratch/out" &&
  pass || fail "ls: $(cat "$scratch/out")"
grep -qE "^d +[0-9]+ [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} folder$" "$scratch/out" && pass ||
  fail "ls folder: $(cat "$scratch/out")"
run 0 ls --tsv "$base/$work"
grep -qP "^0\tdata.bin\t300000\t" "$scratch/out" && pass || fail "ls --tsv: $(cat "$scratch/out")"
run 0 ls --use-list --step-cwd "$base/$work/"
has "$scratch/out" "up.bin" "ls step by step"
run 0 ls --use-nlst "$base/$work/"
has "$scratch/out" "up.bin" "ls with NLST"

# Server bytes never reach the terminal raw: an escape sequence and a tab in a name, a link
# whose target holds some; the tab adds no column.
mkdir "$root/$work/hostile"
printf x >"$root/$work/hostile/$(printf 'evil\033[2J\tname')"
ln -s "$(printf 'to\033]0;pwned\007end')" "$root/$work/hostile/link"
run 0 ls "$base/$work/hostile/"
[ $pure = 1 ] || has "$scratch/out" 'evil\x1B[2J\x09name' "escaped name"
has "$scratch/out" 'link -> to\x1B]0;pwned\x07end' "escaped link target"
LC_ALL=C grep -qaP '[\x00-\x09\x0b-\x1f]' "$scratch/out" && fail "raw control bytes: $(cat -v "$scratch/out")" ||
  pass
run 0 ls --tsv "$base/$work/hostile/"
[ -z "$(awk -F'\t' 'NF != 9' "$scratch/out")" ] && pass || fail "ls --tsv columns: $(cat -A "$scratch/out")"
LC_ALL=C grep -qaP '[\x00-\x08\x0b-\x1f]' "$scratch/out" && fail "raw control bytes: $(cat -v "$scratch/out")" ||
  pass
rm -rf "${root:?}/$work/hostile"

# MKD refused (a file of that name is there): its reply, not that of the check after it.
run 1 mkdir -v "$base/$work/data.bin"
mkd_reply=$(grep -A1 "^MKD data.bin" "$scratch/err" | sed -n 's/^> \(5.*\)/\1/p')
[ -n "$mkd_reply" ] && has "$scratch/err" "data.bin: $mkd_reply" "mkdir refusal" ||
  fail "no refusal of MKD in the log: $(cat "$scratch/err")"

# Raw commands with every line of the reply, and the server's reply when one fails.
run 0 quote "$base/$work" "MDTM data.bin"
grep -qE "^213 [0-9]{14}" "$scratch/out" && pass || fail "quote reply: $(cat "$scratch/out")"
run 0 quote "$base/" HELP
[ "$(head -c 4 "$scratch/out")" = "214-" ] && [ "$(tail -n 1 "$scratch/out" | head -c 4)" = "214 " ] &&
  [ "$(wc -l <"$scratch/out")" -ge 3 ] && pass || fail "quote HELP: $(cat "$scratch/out")"
run 1 quote "$base/$work" "XYZZY"
grep -qE ": 5[0-9][0-9] " "$scratch/err" && pass || fail "quote failure shows no reply"

# Failures print the server's reply and leave no empty local file.
run 1 get "$base/$work/missing.bin" "$scratch/missing.bin"
has "$scratch/err" "550" "missing file"
has "$scratch/err" "ftp://$user:***@127.0.0.1:$port/$work/missing.bin" "masked address"
grep -qF "$password" "$scratch/err" && fail "the password in a message" || pass
[ ! -e "$scratch/missing.bin" ] && pass || fail "a failed download left a file"
run 1 ls "ftp://$user:wrong@127.0.0.1:$port/"
grep -qE "(530|Login)" "$scratch/err" && pass || fail "wrong password: $(cat "$scratch/err")"
run 2 get "http://127.0.0.1/x" "$scratch/x"
run 2 get --name-code bogus "$base/x" "$scratch/x"

# A remote name that would leave the target folder is refused; nothing is written outside.
mkdir -p "$scratch/in"
run 1 get "$base/$work/.." "$scratch/in/"
has "$scratch/err" "このファイル名は使えません： .." "refused name"
[ -z "$(ls -A "$scratch/in")" ] && pass || fail "a refused name wrote a file"

# File names in the server's code: 日本.txt goes to the disk as EUC-JP and lists back.
run 0 put --name-code euc "$scratch/text.txt" "$base/$work/日本.txt"
[ -f "$root/$work/$(printf '\xc6\xfc\xcb\xdc').txt" ] && pass || fail "EUC-JP name on the disk"
run 0 ls --name-code euc "$base/$work/"
has "$scratch/out" "日本.txt" "EUC-JP name listed"

# Local names as users have them, and a legacy name in Shift_JIS bytes ("表示"), to a UTF-8
# server and back: every byte kept both ways.
names=("東京〜大阪.txt" "a−b.txt" "café.txt" "표.txt" "😀.bin" "ソ表能.txt" "$(printf '\x95\x5c\x8e\xa6').txt")
[ $pure = 1 ] && names=("${names[@]:0:5}")
mkdir -p "$scratch/names" "$scratch/names-back"
for n in "${names[@]}"; do printf '%s\n' "$n" >"$scratch/names/$n"; done
run 0 mkdir "$base/$work/u"
for n in "${names[@]}"; do
  run 0 put --name-code utf8 "$scratch/names/$n" "$base/$work/u/"
  same "$scratch/names/$n" "$root/$work/u/$n" "utf8 server: $n on the disk"
  run 0 get --name-code utf8 "$base/$work/u/$n" "$scratch/names-back/"
  same "$scratch/names/$n" "$scratch/names-back/$n" "utf8 server: $n back"
done
# Without --name-code the server's FEAT decides: pyftpdlib says UTF8, so the name goes as
# UTF-8 and lists back readable.
if [ "$server" = pyftpd ]; then
  run 0 put "$scratch/names/東京〜大阪.txt" "$base/$work/"
  [ -f "$root/$work/東京〜大阪.txt" ] && pass || fail "auto name code: $(ls "$root/$work" | od -c | head -3)"
  run 0 ls "$base/$work/"
  has "$scratch/out" "東京〜大阪.txt" "auto name code lists UTF-8"
fi
# To a Shift_JIS server (named so: "auto" would find UTF-8 where FEAT says so): 〜 (U+301C, as Linux input methods type it) arrives as 81 60, the emoji
# is refused with a message naming it, the others go on.
run 0 mkdir "$base/$work/s"
run 0 put --name-code none "$scratch/names/東京〜大阪.txt" "$base/$work/s/"
[ -f "$root/$work/s/$(printf '\x93\x8c\x8b\x9e\x81\x60\x91\xe5\x8d\xe3').txt" ] && pass ||
  fail "〜 did not arrive as Shift_JIS 81 60: $(ls "$root/$work/s" | od -c | head -3)"
run 1 put --name-code none "$scratch/names/😀.bin" "$base/$work/s/"
has "$scratch/err" "「😀」" "emoji refused for a Shift_JIS server"
mkdir -p "$scratch/dl"
if [ $pure = 0 ]; then
  run 0 put --name-code none "$scratch/names/ソ表能.txt" "$base/$work/s/"
  [ -f "$root/$work/s/$(printf '\x83\x5c\x95\x5c\x94\x5c').txt" ] && pass || fail "ソ表能 in Shift_JIS"
  # Downloads of Shift_JIS and EUC-JP server names become UTF-8 local names.
  run 0 get --name-code none "$base/$work/s/$(printf '\xe3\x82\xbd')表能.txt" "$scratch/dl/"
  [ -f "$scratch/dl/ソ表能.txt" ] && pass || fail "Shift_JIS name downloaded: $(ls "$scratch/dl")"
fi
run 0 get --name-code euc "$base/$work/日本.txt" "$scratch/dl/"
[ -f "$scratch/dl/日本.txt" ] && pass || fail "EUC-JP name downloaded: $(ls "$scratch/dl")"
# A server name that is no valid Shift_JIS shows escaped and still downloads byte for byte.
printf 'raw\n' >"$root/$work/s/$(printf 'bad\x85\x40')"
run 0 ls --name-code none "$base/$work/s/"
has "$scratch/out" 'bad\x85@' "invalid server name shown escaped"

# Through SOCKS 5 (and with authentication), which also forces passive mode.
run 0 ls -v --active --firewall-type 10 --firewall-host 127.0.0.1 \
  --firewall-port "$KAMINEX_SOCKS_PORT" "$base/$work"
has "$scratch/err" "SOCKS5" "socks log"
has "$scratch/out" "data.bin" "socks listing"
if [ -n "${KAMINEX_SOCKS_AUTH_PORT:-}" ]; then
  run 0 get --firewall-type 11 --firewall-host 127.0.0.1 --firewall-port "$KAMINEX_SOCKS_AUTH_PORT" \
    --firewall-user "$KAMINEX_SOCKS_USER" --firewall-pass "$KAMINEX_SOCKS_PASSWORD" \
    "$base/$work/data.bin" "$scratch/socks.bin"
  same "$scratch/data.bin" "$scratch/socks.bin" "download through SOCKS 5 with authentication"
fi

# A server that falls silent after the log-in: the command gives up instead of hanging.
silent_port_file="$scratch/silent.port"
python3 - "$silent_port_file" <<'PY' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
c, _ = s.accept()
for reply in (b"220 hi", b"331 pass", b"230 in", b'257 "/"'):
    c.sendall(reply + b"\r\n")
    c.recv(512)
time.sleep(5)
PY
silent=$!
for _ in $(seq 50); do [ -s "$silent_port_file" ] && break; sleep 0.1; done
run 1 quote --timeout 1 "ftp://u:p@127.0.0.1:$(cat "$silent_port_file")/" NOOP
has "$scratch/err" "no answer for 1 s" "silent server"
kill "$silent" 2>/dev/null
wait "$silent" 2>/dev/null

# Temporary folders left by a killed run are removed at the next start; a living run's stay.
tmp_base="$scratch/tmpbase"
mkdir -p "$tmp_base"
sleep 0 & dead=$!
wait "$dead"
mkdir -p "$tmp_base/kaminex-cli-$dead-AbC123" "$tmp_base/kaminex-cli-$$-XyZ789"
echo listing >"$tmp_base/kaminex-cli-$dead-AbC123/tmpflist0"
TMPDIR="$tmp_base" "$cli" ls "$base/$work/" "${opts[@]}" >/dev/null 2>&1
[ ! -e "$tmp_base/kaminex-cli-$dead-AbC123" ] && pass || fail "a stale temporary folder stayed"
[ -d "$tmp_base/kaminex-cli-$$-XyZ789" ] && pass || fail "a living run's temporary folder was removed"
[ -z "$(find "$tmp_base" -mindepth 1 -maxdepth 1 -newer "$tmp_base/kaminex-cli-$$-XyZ789" -name 'kaminex-cli-*')" ] &&
  pass || fail "the run left its own temporary folder"

# Deleting: one file, then the whole tree.
run 0 rm "$base/$work/t.txt"
[ ! -e "$root/$work/t.txt" ] && pass || fail "rm left the file"
run 1 rm "$base/$work/t.txt"
run 0 mkdir "$base/$work/a"
run 0 mkdir "$base/$work/a/b"
run 0 put "$scratch/text.txt" "$base/$work/a/b/deep.txt"
# A file that cannot be deleted is named in the message (the server's user may not write
# into a folder of root's).
if [ "$server" = vsftpd ] && [ "$(id -u)" = 0 ]; then
  mkdir -p "$root/$work/locked/inner"
  printf x >"$root/$work/locked/inner/stuck.txt"
  chown -R "$KAMINEX_VSFTPD_UID:$KAMINEX_VSFTPD_GID" "$root/$work/locked"
  chown root:root "$root/$work/locked/inner"
  run 1 rm -r "$base/$work/locked"
  has "$scratch/err" "cannot delete /$work/locked/inner/stuck.txt: 550" "rm -r failure names the file"
  rm -rf "${root:?}/$work/locked"
fi
run 0 rm -r "$base/$work"
[ ! -e "$root/$work" ] && pass || fail "rm -r left $(find "$root/$work" | head -5)"

echo "$server: $passes checks passed, $failures failed"
[ "$failures" -eq 0 ]
