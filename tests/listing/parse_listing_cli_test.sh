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

# The EUC-JP name 日本語.txt: raw bytes without a name code, Shift_JIS with --name-code euc.
euc=$(printf '\xc6\xfc\xcb\xdc\xb8\xec.txt')
sjis=$(printf '\x93\xfa\x96\x7b\x8c\xea.txt')
"$cli" parse-listing --name-code none "$data/vsftpd_list.txt" | cut -f2 >"$work/raw"
"$cli" parse-listing --name-code euc "$data/vsftpd_list.txt" | cut -f2 >"$work/disp"
[ "$(tail -n 1 "$work/raw")" = "$euc" ] || fail "name code none changed the name"
[ "$(tail -n 1 "$work/disp")" = "$sjis" ] || fail "name code euc did not give the Shift_JIS name"
[ "$(head -n 1 "$work/disp")" = "a.txt" ] || fail "name code euc changed an ASCII name"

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
