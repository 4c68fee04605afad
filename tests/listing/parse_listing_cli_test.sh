#!/usr/bin/env bash
# kaminex-cli parse-listing on captured listings: the table it prints, the display-name
# conversion, and the exit status and message for input it cannot read.
set -u
cli=$1
data=$(cd "$(dirname "$0")/data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The vsftpd capture, read on the day it was taken.
if ! "$cli" parse-listing --today 2026/12/12 "$data/vsftpd_list.txt" >"$work/out" 2>"$work/err"; then
  fail "vsftpd listing: non-zero exit: $(cat "$work/err")"
elif ! cmp -s "$work/out" "$data/vsftpd_list.expected.tsv"; then
  fail "vsftpd listing: table differs"; diff <(cat -A "$work/out") <(cat -A "$data/vsftpd_list.expected.tsv")
fi

# The EUC-JP name 日本語.txt: UTF-8 with --name-code euc; read as Shift_JIS (none) its bytes
# make no valid name, so the unreadable bytes show escaped rather than garbled.
"$cli" parse-listing --name-code none "$data/vsftpd_list.txt" | cut -f2 >"$work/raw"
"$cli" parse-listing --name-code euc "$data/vsftpd_list.txt" | cut -f2 >"$work/disp"
[ "$(tail -n 1 "$work/disp")" = "日本語.txt" ] || fail "name code euc did not give the UTF-8 name"
[ "$(head -n 1 "$work/disp")" = "a.txt" ] || fail "name code euc changed an ASCII name"
grep -q '\\x' "$work/raw" || fail "name code none: EUC bytes were not shown escaped"
iconv -f UTF-8 -t UTF-8 "$work/raw" >/dev/null || fail "name code none printed bytes that are not UTF-8"

# Shift_JIS, UTF-8 and a hostile name (escape sequence, tab) in one listing of a UTF-8 server.
printf -- '-rw-r--r-- 1 u g 1 Jan 01 2024 \x93\xfa.txt\r\n-rw-r--r-- 1 u g 1 Jan 01 2024 日本.txt\r\n-rw-r--r-- 1 u g 1 Jan 01 2024 a\x1b[2J\tb\r\n' >"$work/mixed"
"$cli" parse-listing --name-code utf8 "$work/mixed" | cut -f2 >"$work/names"
printf '%s\n' '\x93\xFA.txt' '日本.txt' 'a\x1B[2J\x09b' | cmp -s - "$work/names" ||
  fail "mixed listing: $(cat -A "$work/names")"
"$cli" parse-listing --name-code none "$work/mixed" | cut -f2 | head -n 1 | grep -qx '日.txt' ||
  fail "name code none did not give the UTF-8 name of a Shift_JIS name"

# An empty listing prints nothing and succeeds.
: >"$work/empty"
out=$("$cli" parse-listing "$work/empty") && [ -z "$out" ] || fail "empty listing"

# Unreadable input: non-zero exit and a message naming the file.
for bad in "$work/missing.txt" "$work"; do
  if "$cli" parse-listing "$bad" >"$work/out" 2>"$work/err"; then
    fail "unreadable $bad reported success"
  elif ! grep -q "cannot read $bad" "$work/err"; then
    fail "unreadable $bad: message was: $(cat "$work/err")"
  fi
  [ -s "$work/out" ] && fail "unreadable $bad printed entries"
done

# Usage errors.
for args in "" "--name-code sjis x" "--today never x" "a b" "--bogus x"; do
  # shellcheck disable=SC2086
  "$cli" parse-listing $args >/dev/null 2>&1
  [ $? -eq 2 ] || fail "arguments '$args' did not give exit status 2"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "parse-listing: all checks passed"
