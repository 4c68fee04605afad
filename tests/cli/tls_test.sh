#!/usr/bin/env bash
# kaminex-cli with TLS against vsftpd (self-signed certificate, require_ssl_reuse): an unknown
# certificate refused without a terminal, a wrong fingerprint refused, the right one and
# --insecure accepted, ftps:// as implicit TLS, transfers that keep every byte, a damaged
# trust file reported without loss, and an IPv6 address in brackets. Exit 77 when this run has no TLS server.
set -uo pipefail
cli=${1:?usage: tls_test.sh KAMINEX_CLI}
server=vsftpd
# shellcheck source=../support/ftp_server_env.sh
source "$(dirname "$0")/../support/ftp_server_env.sh"
[ -n "${KAMINEX_VSFTPD_TLS_PORT:-}" ] || { echo "no vsftpd_tls in this run"; exit 77; }
fp=$KAMINEX_VSFTPD_TLS_FINGERPRINT
explicit="ftp://$user:$password@127.0.0.1:$KAMINEX_VSFTPD_TLS_PORT"
implicit="ftps://$user:$password@127.0.0.1:$KAMINEX_VSFTPD_IMPLICIT_PORT"
work=cli-tls-$$
scratch=$(mktemp -d)
# shellcheck source=../support/cli_checks.sh
source "$(dirname "$0")/../support/cli_checks.sh"
trap 'rm -rf "$scratch" "${root:?}/$work"' EXIT
opts=(--trust-file "$scratch/trusted.txt")
# A fingerprint that differs from the server's in its first byte.
wrong=$( [ "${fp:0:2}" = "00" ] && echo "11${fp:2}" || echo "00${fp:2}")

run 1 ls --tls "$explicit/"
has "$scratch/err" "is not trusted (self-signed certificate)" "unknown certificate"
has "$scratch/err" "SHA-256  $fp" "fingerprint shown"
run 1 ls --tls --trust-fingerprint "$wrong" "$explicit/"
has "$scratch/err" "指定された指紋と一致しません" "wrong fingerprint"
run 2 ls --tls --trust-fingerprint "12:34" "$explicit/"

head -c 2000000 /dev/urandom >"$scratch/data.bin"
run 0 mkdir --tls --trust-fingerprint "${fp,,}" "$explicit/$work"
run 0 put --tls --trust-fingerprint "$fp" "$scratch/data.bin" "$explicit/$work/"
same "$scratch/data.bin" "$root/$work/data.bin" "put over TLS"
run 0 get --active --tls --trust-fingerprint "$fp" "$explicit/$work/data.bin" "$scratch/back.bin"
same "$scratch/data.bin" "$scratch/back.bin" "get over TLS, active"
run 0 ls -v --insecure "$implicit/$work/"
has "$scratch/out" "data.bin" "ls over implicit TLS"
has "$scratch/err" "accepted because of --insecure" "insecure warning"
# The log shows commands as lines of their own.
grep -qx "AUTH TLS" "$scratch/err" && fail "implicit TLS sent AUTH TLS" || pass
grep -qx "PROT P" "$scratch/err" && pass || fail "implicit TLS without PROT P"

# The same folder through vsftpd on ::1: an IPv6 address in brackets, EPSV.
if [ -n "${KAMINEX_VSFTPD_IPV6_PORT:-}" ]; then
  run 0 ls -v "ftp://$user:$password@[::1]:$KAMINEX_VSFTPD_IPV6_PORT/$work/"
  has "$scratch/out" "data.bin" "ls over IPv6"
  grep -qx "EPSV" "$scratch/err" && pass || fail "no EPSV over IPv6"
fi

# A damaged trust file is reported, read as far as it goes and left as it was.
printf '# mine\nbroken line here\n127.0.0.1:%s %s\n' "$KAMINEX_VSFTPD_TLS_PORT" "$fp" \
  >"$scratch/trusted.txt"
cp "$scratch/trusted.txt" "$scratch/trusted.before"
run 0 ls --tls "$explicit/$work/"
has "$scratch/err" "2 行目を読めません" "damaged line reported"
same "$scratch/trusted.txt" "$scratch/trusted.before" "trust file unchanged"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
