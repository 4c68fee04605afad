#!/usr/bin/env bash
# Runs kaminex-cli conv on small files and checks the bytes written and the exit status.
set -u
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
passes=0

check() {  # name, expected status, actual status, [expected hex, file]
  local name=$1 want=$2 got=$3
  if [ "$want" != "$got" ]; then
    echo "FAIL $name: status $got, expected $want"; failures=$((failures + 1)); return
  fi
  if [ $# -ge 5 ]; then
    local hex
    hex=$(od -An -tx1 -v "$5" 2>/dev/null | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
    if [ "$hex" != "$4" ]; then
      echo "FAIL $name: wrote '$hex', expected '$4'"; failures=$((failures + 1)); return
    fi
  fi
  passes=$((passes + 1))
}

# 日本 in Shift_JIS, a kana line valid in both codes.
printf 'a\r\n\x93\xfa\x96\x7b\r\n\xb1\xb2\r\n' > "$dir/sjis.txt"
"$cli" conv --from auto --to euc "$dir/sjis.txt" "$dir/out1" </dev/null >/dev/null
check "auto to euc, LF line ends" 0 $? "61 0a c6 fc cb dc 0a 8e b1 8e b2 0a" "$dir/out1"

"$cli" conv --from sjis --to jis --eol crlf --hankaku-to-zenkaku "$dir/sjis.txt" "$dir/out2" \
  </dev/null >/dev/null
check "sjis to jis widened, CR LF" 0 $? \
  "61 0d 0a 1b 24 42 46 7c 4b 5c 1b 28 42 0d 0a 1b 24 42 25 22 25 24 1b 28 42 0d 0a" "$dir/out2"

"$cli" conv --from euc --to sjis "$dir/out1" "$dir/out3" </dev/null >/dev/null
check "euc back to sjis" 0 $? "61 0d 0a 93 fa 96 7b 0d 0a b1 b2 0d 0a" "$dir/out3"

"$cli" conv --to samba "$dir/sjis.txt" "$dir/out4" </dev/null >/dev/null
check "default source is auto; samba" 0 $? \
  "61 0d 0a 3a 39 33 3a 66 61 3a 39 36 7b 0d 0a 3a 62 31 3a 62 32 0d 0a" "$dir/out4"

# UTF-8, the local text code: LF line ends by default, every code detected per line.
"$cli" conv --to utf8 "$dir/sjis.txt" "$dir/u1" </dev/null >/dev/null
check "auto to utf8, LF line ends" 0 $? "61 0a e6 97 a5 e6 9c ac 0a ef bd b1 ef bd b2 0a" "$dir/u1"

# 日 EUC, 本 JIS, あい UTF-8 (which also reads as Shift_JIS)
printf '\xc6\xfc\r\n\x1b$BK\\\x1b(B\r\n\xe3\x81\x82\xe3\x81\x84\r\n' > "$dir/mixed.txt"
"$cli" conv --to utf8 "$dir/mixed.txt" "$dir/u2" </dev/null >/dev/null
check "euc, jis and utf8 lines to utf8" 0 $? "e6 97 a5 0a e6 9c ac 0a e3 81 82 e3 81 84 0a" "$dir/u2"

"$cli" conv --from utf8 --to sjis "$dir/u1" "$dir/u3" </dev/null >/dev/null
check "utf8 back to sjis, CR LF" 0 $? "61 0d 0a 93 fa 96 7b 0d 0a b1 b2 0d 0a" "$dir/u3"

"$cli" conv --from utf8 --to euc --hankaku-to-zenkaku "$dir/u1" "$dir/u4" </dev/null >/dev/null
check "utf8 to euc widened" 0 $? "61 0a c6 fc cb dc 0a a5 a2 a5 a4 0a" "$dir/u4"

printf '\xe3\x80\x9c\n' > "$dir/wave.txt"  # 〜 as typed on Linux
"$cli" conv --from utf8 --to jis "$dir/wave.txt" "$dir/u5" </dev/null >/dev/null
check "typed wave dash to jis" 0 $? "1b 24 42 21 41 1b 28 42 0d" "$dir/u5"

# A character Shift_JIS lacks: its line stays as it was, and the log line says so. The
# file's name is not UTF-8: used as it is, shown escaped.
bad=$(printf 'emoji\xff.txt')
printf '\xe3\x81\x82\n\xf0\x9f\x98\x80\n' > "$dir/$bad"
msg=$("$cli" conv --from utf8 --to sjis "$dir/$bad" "$dir/$bad.out" </dev/null 2>&1)
check "unmappable line kept" 0 $? "82 a0 0d 0a f0 9f 98 80 0d 0a" "$dir/$bad.out"
case $msg in
  *'emoji\xFF.txt →S-JIS'*'1 行は元のまま'*) passes=$((passes + 1)) ;;
  *) echo "FAIL log line: $msg"; failures=$((failures + 1)) ;;
esac

# Only kana: the code cannot be decided without asking.
printf 'abc\n\xb1\xb2\xb3\xb4\n' > "$dir/ambiguous.txt"
msg=$("$cli" conv --to euc "$dir/ambiguous.txt" "$dir/out5" </dev/null 2>&1 >/dev/null)
check "undecided without a terminal fails" 1 $?
case $msg in *--assume*) passes=$((passes + 1)) ;; *) echo "FAIL message: $msg"; failures=$((failures + 1)) ;; esac
[ ! -e "$dir/out5" ] && passes=$((passes + 1)) || { echo "FAIL out5 left behind"; failures=$((failures + 1)); }

"$cli" conv --to euc --assume euc "$dir/ambiguous.txt" "$dir/out6" </dev/null >/dev/null
check "--assume euc" 0 $? "61 62 63 0a b1 b2 b3 b4 0a" "$dir/out6"

if command -v script >/dev/null; then
  printf '2\n' | script -qec "'$cli' conv --to euc '$dir/ambiguous.txt' '$dir/out7'" /dev/null \
    >/dev/null 2>&1
  check "answered on the terminal" 0 $? "61 62 63 0a 8e b1 8e b2 8e b3 8e b4 0a" "$dir/out7"
fi

"$cli" conv --to euc "$dir/missing.txt" "$dir/out8" </dev/null 2>/dev/null
check "missing source" 1 $?
[ ! -e "$dir/out8" ] && passes=$((passes + 1)) || { echo "FAIL out8 created"; failures=$((failures + 1)); }
mkdir "$dir/adir"
"$cli" conv --to euc "$dir/adir" "$dir/out9" </dev/null 2>/dev/null
check "directory as source" 1 $?
"$cli" conv --to euc "$dir/sjis.txt" "$dir/nodir/out" </dev/null 2>/dev/null
check "unwritable destination" 1 $?

for args in "--to" "--to utf-8 a b" "--from x --to euc a b" "--to euc a" "--to euc --bogus a b" \
  "--to euc $dir/sjis.txt $dir/sjis.txt"; do
  # shellcheck disable=SC2086
  "$cli" conv $args </dev/null >/dev/null 2>&1
  check "usage: $args" 2 $?
done

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
