#!/usr/bin/env python3
"""Checks the harness SOCKS servers: curl lists an FTP server through SOCKS 4, 4A, 5 and 5
with user/password, and the raw replies that the client's error paths depend on are there
(refused user/password, no acceptable method, refused destination, closed port).
Exit 77 (skipped) when the servers file is absent."""

import os
import socket
import struct
import subprocess
import sys

SKIP = 77


def load_servers():
    path = os.environ.get("KAMINEX_SERVERS_JSON", "")
    env_path = path[:-5] + ".env" if path.endswith(".json") else ""
    if not env_path or not os.path.exists(env_path):
        print("no servers file next to %r: servers not started" % path)
        sys.exit(SKIP)
    values = {}
    with open(env_path) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            values[key[len("KAMINEX_"):].lower()] = value.strip("'")
    return values


def socks4(dest_port, host=None):
    # host given: the 4A form with the invalid address 0.0.0.1 and the name after the user id
    address = bytes([0, 0, 0, 1]) if host else socket.inet_aton("127.0.0.1")
    request = bytes([4, 1]) + struct.pack(">H", dest_port) + address + b"kaminex\0"
    if host:
        request += host.encode() + b"\0"
    return [request]


def socks5(methods, dest_port=None, login=None, host="127.0.0.1"):
    steps = [bytes([5, len(methods)] + methods)]
    if login:
        user, password = (s.encode() for s in login)
        steps.append(bytes([1, len(user)]) + user + bytes([len(password)]) + password)
    if dest_port is not None:
        name = host.encode()
        steps.append(bytes([5, 1, 0, 3, len(name)]) + name + struct.pack(">H", dest_port))
    return steps


def exchange(port, steps, until_banner):
    """Sends each step and reads its answer; with until_banner the last answer runs on to
    the end of the FTP banner that a granted connection carries."""
    answers = []
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.settimeout(5)
        for step in steps:
            s.sendall(step)
            data = s.recv(256)
            if until_banner and step is steps[-1]:
                while data and b"\r\n" not in data:
                    more = s.recv(256)
                    if not more:
                        break
                    data += more
            answers.append(data)
            if not data:
                break
    return answers


def curl_lists(proxy, ftp):
    # socks5h and socks4a hand the name to the proxy; the others need an address.
    host = "localhost" if proxy.startswith(("socks5h", "socks4a")) else "127.0.0.1"
    cmd = ["curl", "-sS", "--max-time", "10", "-x", proxy, "-u",
           "%s:%s" % (ftp["user"], ftp["password"]), "ftp://%s:%s/" % (host, ftp["port"])]
    result = subprocess.run(cmd, capture_output=True, text=True)
    return result.returncode, result.stderr.strip()


def main():
    s = load_servers()
    has_auth = "socks_auth_port" in s
    key = "vsftpd" if "vsftpd_port" in s else "pyftpd"
    ftp = {k: s["%s_%s" % (key, k)] for k in ("port", "user", "password")}
    ftp_port = int(ftp["port"])
    refused = int(s["socks_refused_port"])
    closed = probe_closed_port()
    failures = []

    proxies = [("socks4", "socks4://127.0.0.1:%s" % s["socks_port"]),
               ("socks5", "socks5://127.0.0.1:%s" % s["socks_port"]),
               ("socks5 with a name", "socks5h://127.0.0.1:%s" % s["socks_port"])]
    if has_auth:
        login = (s["socks_user"], s["socks_password"])
        proxies += [("socks5 user/password",
                     "socks5h://%s:%s@127.0.0.1:%s" % (login + (s["socks_auth_port"],))),
                    ("socks4a", "socks4a://127.0.0.1:%s" % s["socks4a_port"])]
    for name, proxy in proxies:
        status, error = curl_lists(proxy, ftp)
        if status != 0:
            failures.append("curl through %s: exit %d %s" % (name, status, error))

    # (what, port, steps, expected start of each answer, whether the destination's FTP
    # banner must follow the last answer)
    banner = b"220"
    socks = int(s["socks_port"])
    cases = [
        ("SOCKS 5 connect", socks, socks5([0], ftp_port), [b"\x05\x00", b"\x05\x00"], True),
        ("SOCKS 5 refused destination", socks, socks5([0], refused),
         [b"\x05\x00", b"\x05\x02"], False),
        ("SOCKS 5 closed port", socks, socks5([0], closed), [b"\x05\x00", b"\x05\x05"], False),
        ("SOCKS 5 user/password not offered by server", socks, socks5([2]), [b"\x05\xff"], False),
        ("SOCKS 4 connect", socks, socks4(ftp_port), [b"\x00\x5a"], True),
        ("SOCKS 4 refused destination", socks, socks4(refused), [b"\x00\x5b"], False),
    ]
    if has_auth:
        auth = int(s["socks_auth_port"])
        cases += [
            ("SOCKS 5 user/password connect", auth, socks5([2], ftp_port, login),
             [b"\x05\x02", b"\x01\x00", b"\x05\x00"], True),
            ("SOCKS 5 wrong password", auth, socks5([2], None, (login[0], "wrong")),
             [b"\x05\x02", b"\x01\x01"], False),
            ("SOCKS 5 without authentication to the user/password server", auth, socks5([0]),
             [b"\x05\xff"], False),
            ("SOCKS 5 user/password refused destination", auth, socks5([2], refused, login),
             [b"\x05\x02", b"\x01\x00", b"\x05\x02"], False),
            ("SOCKS 4A connect by name", int(s["socks4a_port"]), socks4(ftp_port, "localhost"),
             [b"\x00\x5a"], True),
        ]
    for name, port, steps, expected, granted in cases:
        try:
            answers = exchange(port, steps, granted)
        except OSError as e:
            failures.append("%s: %s" % (name, e))
            continue
        good = len(answers) == len(expected) and all(
            a.startswith(e) for a, e in zip(answers, expected))
        if good and granted and banner not in answers[-1]:
            good = False
        if not good:
            failures.append("%s: got %r, expected %r" % (name, answers, expected))

    # A direct connection to the refused destination works: the refusal is dante's ruleset.
    try:
        with socket.create_connection(("127.0.0.1", refused), timeout=5) as c:
            if not c.recv(64).startswith(banner):
                failures.append("refused destination is not a live FTP listener")
    except OSError as e:
        failures.append("refused destination is not reachable directly: %s" % e)

    for line in failures:
        print("FAIL: " + line)
    if failures:
        return 1
    print("SOCKS checks passed (%d curl listings, %d raw exchanges)" % (len(proxies), len(cases)))
    return 0


def probe_closed_port():
    # A port nobody listens on: bind it, take its number, close it again.
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


if __name__ == "__main__":
    sys.exit(main())
