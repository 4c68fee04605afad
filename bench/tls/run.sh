#!/usr/bin/env bash
# FTPS benchmark: the engine and curl --ssl-reqd -k alternately against the harness's vsftpd
# with TLS (require_ssl_reuse), one file of 1 GiB each way; targets: download at least 0.9x
# curl's throughput, upload at least 0.8x. Options as bench/transfer/run.py (--build, --rounds,
# --size-mib); uses the running harness of KAMINEX_SERVERS_JSON or starts one.
exec python3 "$(dirname "$0")/../transfer/run.py" --tls "$@"
