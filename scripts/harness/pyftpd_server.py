#!/usr/bin/env python3
"""A pyftpdlib FTP server for the test harness; runs in the foreground until killed.

It serves one user with full write permission from one root folder. --also-port opens a
second listener with the same server, which the harness uses as a live destination that
its SOCKS servers refuse.
"""

import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import ThreadedFTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--also-port", type=int)
    parser.add_argument("--pasv-min", type=int, required=True)
    parser.add_argument("--pasv-max", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    logging.basicConfig(filename=args.log, level=logging.INFO,
                        format="%(asctime)s %(levelname)s %(message)s")

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.passive_ports = list(range(args.pasv_min, args.pasv_max + 1))
    Handler.banner = "Kaminex test pyftpdlib ready."
    # Names are bytes in the client's code (Shift_JIS, EUC-JP); "replace" would turn every
    # byte that is not UTF-8 into U+FFFD, so let them pass through unchanged.
    Handler.unicode_errors = "surrogateescape"
    # Tests try wrong passwords on purpose; the default 3 s pause would only slow them.
    Handler.auth_failed_timeout = 0

    # One thread per session: in the single-threaded loop a session transferring in active
    # mode, or closing, could stall the others' PASV and passive data connections.
    server = ThreadedFTPServer((args.host, args.port), Handler)
    if args.also_port:
        ThreadedFTPServer((args.host, args.also_port), Handler, ioloop=server.ioloop)
    server.serve_forever(handle_exit=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
