# Checks shared by the kaminex-cli test scripts. The caller sets cli, scratch, and opts (extra
# options after every command line, may be empty); failures and passes count here.
failures=0
passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }
run() {  # expected status, then the command line; keeps stdout and stderr
  local want=$1; shift
  "$cli" "$@" ${opts[@]+"${opts[@]}"} >"$scratch/out" 2>"$scratch/err" </dev/null
  local got=$?
  if [ "$got" != "$want" ]; then
    fail "$* -> status $got, expected $want; stderr: $(head -c 400 "$scratch/err")"
    return 1
  fi
  pass
}
has() {  # file, fixed text, what
  grep -qaF -- "$2" "$1" && pass || fail "$3: no '$2' in $(head -c 600 "$1" | cat -v)"
}
hasnt() {  # file, fixed text, what
  grep -qaF -- "$2" "$1" && fail "$3: '$2' in $(head -c 600 "$1" | cat -v)" || pass
}
same() {  # a, b, what
  cmp -s "$1" "$2" && pass || fail "$3: files differ"
}
