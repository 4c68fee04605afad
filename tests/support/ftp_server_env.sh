# Sourced by test scripts: loads this run's harness servers and sets user, password, root and
# port of the FTP server named by $server (vsftpd, pyftpd, proftpd or pureftpd). Exits 77
# (skipped) when the servers are not started or this run has no such server.
json=${KAMINEX_SERVERS_JSON:?KAMINEX_SERVERS_JSON is not set}
env_file=${json%.json}.env
[ -r "$env_file" ] || { echo "no $env_file: servers not started"; exit 77; }
# shellcheck disable=SC1090
source "$env_file"
key=KAMINEX_${server^^}
port_var=${key}_PORT
if [ -z "${!port_var:-}" ]; then
  echo "$server skipped in this run: ${KAMINEX_SKIPPED:-}"
  exit 77
fi
user_var=${key}_USER password_var=${key}_PASSWORD root_var=${key}_ROOT
# shellcheck disable=SC2034  # used by the scripts that source this
user=${!user_var} password=${!password_var} root=${!root_var} port=${!port_var}
