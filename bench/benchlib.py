"""What the benchmark scripts share: the test harness's servers, a delaying proxy for control
connections and a timed run of a whole process."""
import os
import shutil
import socket
import subprocess
import sys
import threading
import tempfile
import time

HARNESS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scripts",
                       "harness", "ftp_harness.py")


def start_harness(build=None):
    """The servers.json of the running harness (KAMINEX_SERVERS_JSON, else BUILD/harness when a
    build folder is given), or of one started here: (its path, the folder of the harness started
    here or None). stop_harness ends the one started here."""
    servers_json = os.environ.get("KAMINEX_SERVERS_JSON")
    if (not servers_json or not os.path.exists(servers_json)) and build:
        default = os.path.join(build, "harness", "servers.json")
        servers_json = default if os.path.exists(default) else None
    if servers_json and os.path.exists(servers_json):
        return servers_json, None
    own_run = tempfile.mkdtemp(prefix="kx-bench-harness-")
    subprocess.run(["/usr/bin/python3", HARNESS, "start", "--dir", own_run], check=True)
    return os.path.join(own_run, "servers.json"), own_run


def stop_harness(own_run):
    if own_run:
        subprocess.run(["/usr/bin/python3", HARNESS, "stop", "--dir", own_run])
        shutil.rmtree(own_run, ignore_errors=True)


class DelayProxy:
    """A TCP proxy for one control connection at a time per accept: every chunk waits."""

    def __init__(self, target_port, delay_ms):
        self.target = ("127.0.0.1", target_port)
        self.delay = delay_ms / 1000.0
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(16)
        self.port = self.server.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.server.accept()
            upstream = socket.create_connection(self.target)
            # Without this, Nagle and delayed ACKs add their own 40 ms waits to the delay.
            for s in (client, upstream):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            for a, b in ((client, upstream), (upstream, client)):
                threading.Thread(target=self.pipe, args=(a, b), daemon=True).start()

    def pipe(self, src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                time.sleep(self.delay)
                dst.sendall(data)
        except OSError:
            pass
        finally:
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass


def run(cmd, timeout=None):
    """Runs cmd to its end: (wall seconds, stdout, stderr); a failure or time-out ends the
    benchmark with the tool's last words."""
    start = time.monotonic()
    try:
        result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        sys.exit(f"no end after {timeout} s: {' '.join(cmd)}")
    wall = time.monotonic() - start
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(cmd)}\n"
                 f"{result.stdout.decode(errors='replace')[-1000:]}"
                 f"{result.stderr.decode(errors='replace')[-2000:]}")
    return wall, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")
