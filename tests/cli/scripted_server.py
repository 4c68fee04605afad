#!/usr/bin/env python3
"""A scripted FTP server for kaminex-cli's tests: it plays canned replies by command verb and
records every command line it gets, for misbehaving and hostile servers (control characters
in replies, refusals of one command but not the next). No data connections.

    scripted_server.py PORT_FILE LOG_FILE '{"MKD": "550 mkd refused", "HELP": ["214-a", "214 b"]}'

A key is a whole command line or a verb (the whole line is looked up first); a reply is a
string or a list of lines (sent as one reply). Unlisted verbs get the defaults below, others
"502 not scripted". Serves connections one after another until --seconds pass.
"""

import argparse
import json
import os
import socket
import sys
import time

DEFAULTS = {
    "GREETING": "220 scripted",
    "USER": "331 password please",
    "PASS": "230 logged in",
    "PWD": '257 "/home/u"',
    "CWD": "250 ok",
    "TYPE": "200 ok",
    "SYST": "215 UNIX Type: L8",
    "NOOP": "200 ok",
    "QUIT": "221 bye",
}


def send(conn, reply):
    lines = reply if isinstance(reply, list) else [reply]
    conn.sendall(b"".join(line.encode("utf-8", "surrogateescape") + b"\r\n" for line in lines))


def serve(conn, replies, log):
    send(conn, replies["GREETING"])
    buffer = b""
    while True:
        data = conn.recv(4096)
        if not data:
            return
        buffer += data
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            line = line.rstrip(b"\r")
            log.write(line + b"\n")
            log.flush()
            text = line.decode("utf-8", "surrogateescape")
            verb = text.split(" ", 1)[0].upper()
            send(conn, replies.get(text, replies.get(verb, "502 not scripted")))
            if verb == "QUIT":
                return


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port_file")
    parser.add_argument("log_file")
    parser.add_argument("replies", help="JSON object: verb -> reply")
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    replies = dict(DEFAULTS)
    replies.update(json.loads(args.replies))

    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(args.port_file + ".tmp", args.port_file)
    deadline = time.monotonic() + args.seconds
    with open(args.log_file, "ab") as log:
        while time.monotonic() < deadline:
            listener.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                conn, _ = listener.accept()
            except socket.timeout:
                break
            with conn:
                conn.settimeout(max(0.1, deadline - time.monotonic()))
                try:
                    serve(conn, replies, log)
                except (socket.timeout, ConnectionError):
                    pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
