#!/usr/bin/env bash
# Checks one harness FTP server (vsftpd, pyftpd, proftpd or pureftpd) with curl: log-in and
# listing in passive and active mode, upload, download, mkdir, rename and delete, a Shift_JIS
# name that must reach the disk byte for byte, files put into the server's folder by the test
# itself, and a wrong password that must be refused.
# Exit 77 (skipped) when this run has no such server.
set -uo pipefail
server=${1:?usage: ftp_server_check.sh vsftpd|pyftpd|proftpd|pureftpd}
# shellcheck source=../support/ftp_server_env.sh
source "$(dirname "$0")/../support/ftp_server_env.sh"
base="ftp://127.0.0.1:$port"
work=proof-$$
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch" "${root:?}/$work"' EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ftp() { curl -sS --max-time 10 -u "$user:$password" "$@"; }

# "日本.txt" in Shift_JIS; servers must keep the bytes, not re-encode them.
sjis_url='%93%FA%96%7B.txt'
sjis_name=$(printf '\x93\xfa\x96\x7b.txt')
head -c 70000 /dev/urandom >"$scratch/payload"

ftp --ftp-create-dirs -T "$scratch/payload" "$base/$work/$sjis_url" || fail "upload"
cmp -s "$scratch/payload" "$root/$work/$sjis_name" || fail "uploaded file not on disk as $root/$work/<sjis name>"

for mode in passive active; do
  opts=()
  [ "$mode" = active ] && opts=(-P 127.0.0.1)
  # Pure-FTPd names "." and ".." too.
  listing=$(ftp "${opts[@]}" -l "$base/$work/" | grep -avx '\.\.\?') || fail "$mode NLST"
  [ "$listing" = "$sjis_name" ] || fail "$mode NLST gave $(printf %s "$listing" | od -An -c)"
  ftp "${opts[@]}" "$base/$work/" | grep -q 'txt' || fail "$mode LIST"
  ftp "${opts[@]}" -o "$scratch/back-$mode" "$base/$work/$sjis_url" || fail "$mode download"
  cmp -s "$scratch/payload" "$scratch/back-$mode" || fail "$mode download differs"
done

ftp -o /dev/null -Q "MKD $work/made" -Q "RNFR $work/$sjis_name" -Q "RNTO $work/made/moved.txt" \
  "$base/" || fail "MKD/RNFR/RNTO"
[ -d "$root/$work/made" ] || fail "MKD left no folder"
if [ ! -f "$root/$work/made/moved.txt" ] || [ -e "$root/$work/$sjis_name" ]; then
  fail "rename not on disk"
fi
ftp -o /dev/null -Q "DELE $work/made/moved.txt" -Q "RMD $work/made" "$base/" || fail "DELE/RMD"
[ ! -e "$root/$work/made" ] || fail "DELE/RMD left $root/$work/made"

# What a test writes into the server's folder as root must be the server user's to change
# (vsftpd: after GiveToVsftpdUser; ProFTPD and Pure-FTPd: through the default ACL of their root).
if [ "$server" != vsftpd ]; then
  mkdir -p "$root/$work/placed"
  printf 'placed' >"$root/$work/placed/p.txt"
  printf 'more' >"$scratch/more"
  ftp -T "$scratch/more" -a "$base/$work/placed/p.txt" || fail "APPE to a placed file"
  [ "$(cat "$root/$work/placed/p.txt")" = placedmore ] || fail "APPE to a placed file: content"
  ftp -o /dev/null -Q "DELE $work/placed/p.txt" -Q "RMD $work/placed" "$base/" ||
    fail "DELE/RMD of placed files"
  [ ! -e "$root/$work/placed" ] || fail "placed files left in $root/$work/placed"
fi

curl -sS --max-time 10 -u "$user:wrong-$password" -o /dev/null "$base/" 2>/dev/null
status=$?
[ "$status" -eq 67 ] || fail "wrong password: curl exit $status, expected 67 (login denied)"

[ "$failures" -eq 0 ] || exit 1
echo "$server on port $port: all checks passed"
