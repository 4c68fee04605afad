#!/usr/bin/env python3
"""A pyftpdlib FTP server whose log-in leaves the user in a home folder below the server's
root, as a server without chroot does: "PWD" answers the home folder, and paths of an address
are relative to it. Writes its port to --port-file and serves until killed or --seconds pass.
"""

import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--home", required=True, help="the login folder, from the root")
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--seconds", type=float, default=120)
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    class Handler(FTPHandler):
        def on_login(self, username):
            self.fs.cwd = args.home

    Handler.authorizer = authorizer
    Handler.unicode_errors = "surrogateescape"
    Handler.auth_failed_timeout = 0
    server = FTPServer(("127.0.0.1", 0), Handler)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.address[1]))
    os.rename(args.port_file + ".tmp", args.port_file)
    threading.Timer(args.seconds, server.close_all).start()
    server.serve_forever(handle_exit=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
