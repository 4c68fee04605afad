#!/usr/bin/env python3
"""Starts and stops the real servers the tests talk to, all on 127.0.0.1.

    ftp_harness.py start --dir RUNDIR [--packages DIR]
                                         start vsftpd, pyftpdlib, ProFTPD, Pure-FTPd, two
                                         dante instances and an ssh SOCKS 4A server
    ftp_harness.py stop --dir RUNDIR     stop them, remove the throw-away users, check cleanup
    ftp_harness.py fetch --packages DIR  download and unpack ProFTPD and Pure-FTPd only

ProFTPD and Pure-FTPd cannot be installed beside vsftpd (each Debian package provides
ftp-server and conflicts with the others), so they run from their packages' contents, unpacked
once into the packages folder (default RUNDIR/packages); their libraries are installed as usual
(scripts/packages/test-harness.txt).

start writes RUNDIR/servers.json (flat "key": "value" strings) and RUNDIR/servers.env
(KAMINEX_<KEY>=value, for shell scripts). stop removes both, so a test that runs after the
servers are gone finds no file and skips instead of failing against dead ports.

Every port is picked at run time from free ports. Processes carry a per-run marker in their
environment so that stop finds every child they forked (vsftpd and dante fork per session)
and ends them by pid. Only the standard library is used here; the pyftpdlib server is a
separate script run by an interpreter that has pyftpdlib.
"""

import argparse
import fcntl
import json
import os
import pwd
import random
import secrets
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

HOST = "127.0.0.1"
MARK_VAR = "KAMINEX_HARNESS_MARK"
HERE = os.path.dirname(os.path.abspath(__file__))

# Ports are drawn below the kernel's ephemeral range so that outgoing connections of other
# programs do not take them between the check and the server's bind.
PORT_LOW, PORT_HIGH = 20000, 32000
PASV_COUNT = 40
READY_TIMEOUT = 10.0
START_ATTEMPTS = 3
STOP_GRACE = 3.0

# Sub-folders of the run folder that start owns and may wipe; nothing else is touched (the
# packages folder is kept from run to run).
OWNED_ENTRIES = ("vsftpd", "pyftpd", "proftpd", "pureftpd", "dante", "servers.json",
                 "servers.env", "state.json")

# Servers run from their unpacked Debian packages: name -> (package, program inside it).
UNPACKED = {
    "proftpd": ("proftpd-core", "usr/sbin/proftpd"),
    "pureftpd": ("pure-ftpd", "usr/sbin/pure-ftpd"),
}


class HarnessError(Exception):
    pass


def log(message):
    # A closed stderr must not cut a clean-up short.
    try:
        print("harness: " + message, file=sys.stderr, flush=True)
    except (OSError, ValueError):
        pass


# ---------------------------------------------------------------- ports

class PortPicker:
    """Hands out ports that were free when picked and never the same one twice in a run."""

    def __init__(self):
        self.taken = set()

    @staticmethod
    def is_free(port):
        # No SO_REUSEADDR: a port with connections lingering in TIME_WAIT counts as busy too.
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind((HOST, port))
            except OSError:
                return False
        return True

    def block(self, count):
        for _ in range(500):
            base = random.randint(PORT_LOW, PORT_HIGH - count)
            ports = range(base, base + count)
            if any(p in self.taken for p in ports):
                continue
            if all(self.is_free(p) for p in ports):
                self.taken.update(ports)
                return base
        raise HarnessError("found no block of %d free ports in %d-%d" % (count, PORT_LOW, PORT_HIGH))

    def one(self):
        return self.block(1)


def listening_ports():
    """Ports in LISTEN state on any local address, from /proc (no dependency on ss)."""
    ports = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    if fields[3] == "0A":
                        ports.add(int(fields[1].rsplit(":", 1)[1], 16))
        except OSError:
            pass
    return ports


# ---------------------------------------------------------------- state

class RunState:
    """What a run started, saved after every step so that stop can clean up a failed start."""

    def __init__(self, run_dir):
        self.path = os.path.join(run_dir, "state.json")
        self.data = {"mark": "", "boot": "", "procs": [], "users": [], "ports": [], "dirs": []}

    def load(self):
        try:
            with open(self.path) as f:
                self.data.update(json.load(f))
            return True
        except (OSError, ValueError):
            return False

    def save(self):
        write_atomically(self.path, json.dumps(self.data, indent=1))

    def add(self, key, value):
        self.data[key].append(value)
        self.save()


def write_atomically(path, text):
    # Owner only: the files hold the passwords of the throw-away system users.
    temp = path + ".tmp"
    with open(os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write(text)
    os.replace(temp, path)


def json_flat(values):
    # One "key": "value" pair per line: the C++ reader in tests/support relies on this shape.
    lines = ['  "%s": %s' % (k, json.dumps(str(v), ensure_ascii=False)) for k, v in values.items()]
    return "{\n" + ",\n".join(lines) + "\n}\n"


def env_lines(values):
    out = []
    for k, v in values.items():
        text = str(v).replace("'", "'\\''")
        out.append("KAMINEX_%s='%s'" % (k.upper(), text))
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------- system users

def run_tool(args, stdin_text=None):
    """Runs useradd/chpasswd/userdel, retrying while another program holds the passwd lock."""
    for attempt in range(20):
        result = subprocess.run(args, input=stdin_text, capture_output=True, text=True)
        if result.returncode == 0:
            return
        busy = "lock" in result.stderr.lower() or result.returncode == 10
        if not busy:
            break
        time.sleep(0.1 + 0.05 * attempt)
    raise HarnessError("%s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr.strip()))


def create_user(state, prefix, home, shell):
    name = prefix + secrets.token_hex(4)
    while user_exists(name):
        name = prefix + secrets.token_hex(4)
    password = secrets.token_hex(8)
    # Recorded before creation: a half-made user is still removed by stop.
    state.add("users", name)
    run_tool(["useradd", "--no-create-home", "--home-dir", home, "--shell", shell,
              "--user-group", "--comment", "Kaminex test harness", name])
    run_tool(["chpasswd"], "%s:%s\n" % (name, password))
    return name, password


def user_exists(name):
    try:
        pwd.getpwnam(name)
        return True
    except KeyError:
        return False


def remove_user(name):
    if not user_exists(name):
        return
    run_tool(["userdel", name])


# ---------------------------------------------------------------- processes

def spawn(state, args, run_dir, log_path, stdin_is_log=False):
    env = dict(os.environ)
    env[MARK_VAR] = state.data["mark"]
    with open(log_path, "ab") as out:
        # Own session, no inherited pipes: CTest must not wait for the servers to exit.
        proc = subprocess.Popen(args, stdin=out if stdin_is_log else subprocess.DEVNULL,
                                stdout=out, stderr=out, cwd=run_dir, env=env,
                                start_new_session=True)
    info = read_process(proc.pid)
    if info:
        state.add("procs", [proc.pid, info["start"]])
    return proc


def boot_id():
    try:
        with open("/proc/sys/kernel/random/boot_id") as f:
            return f.read().strip()
    except OSError:
        return ""


def read_process(pid):
    """Parent, start time (ticks since boot), owner and state of a process; None if gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        uid = os.stat("/proc/%d" % pid).st_uid
    except (OSError, IndexError):
        return None
    return {"state": fields[0], "ppid": int(fields[1]), "start": int(fields[19]), "uid": uid}


def has_mark(pid, mark):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            return ("%s=%s" % (MARK_VAR, mark)).encode() in f.read().split(b"\0")
    except OSError:
        return False


def alive(pid):
    info = read_process(pid)
    # A zombie is gone for our purposes; its parent reaps it.
    return info is not None and info["state"] != "Z"


def reap_children():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def our_pids(state):
    """Every live process of the run: the ones it started (a saved pid counts only with the
    same boot and start time, so a reused pid is never taken), those carrying the run's
    marker, those of its users, and all their descendants (sshd drops the marker)."""
    table = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            info = read_process(int(entry))
            if info and info["state"] != "Z":
                table[int(entry)] = info
    uids = set()
    for name in state.data["users"]:
        try:
            uids.add(pwd.getpwnam(name).pw_uid)
        except KeyError:
            pass
    same_boot = state.data.get("boot") == boot_id()
    started = {pid: start for pid, start in state.data["procs"]} if same_boot else {}
    mark = state.data["mark"]
    ours = set(pid for pid, info in table.items()
               if started.get(pid) == info["start"] or info["uid"] in uids
               or (mark and has_mark(pid, mark)))
    while True:
        children = set(pid for pid, info in table.items() if info["ppid"] in ours) - ours
        if not children:
            break
        ours |= children
    ours.discard(os.getpid())
    return ours


def end_processes(state):
    """SIGTERM, a short grace, then SIGKILL; returns the pids that survived both."""
    for sig, grace in ((signal.SIGTERM, STOP_GRACE), (signal.SIGKILL, 2.0)):
        pids = our_pids(state)
        if not pids:
            return set()
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            reap_children()
            if not any(alive(p) for p in pids):
                break
            time.sleep(0.05)
    reap_children()
    return our_pids(state)


# ---------------------------------------------------------------- readiness

def read_banner(port, timeout=1.0, address=HOST):
    with socket.create_connection((address, port), timeout=timeout) as s:
        s.settimeout(timeout)
        data = b""
        while b"\n" not in data:
            chunk = s.recv(512)
            if not chunk:
                break
            data += chunk
        try:
            s.sendall(b"QUIT\r\n")
        except OSError:
            pass
        return data.startswith(b"220")


def read_tls_banner(port, timeout=1.0):
    """The greeting of an implicit TLS server, which speaks only after the handshake."""
    import ssl
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    with socket.create_connection((HOST, port), timeout=timeout) as raw:
        with context.wrap_socket(raw) as s:
            s.settimeout(timeout)
            return s.recv(512).startswith(b"220")


def make_certificate(folder, name):
    """A self-signed certificate for localhost, 127.0.0.1 and ::1; returns the paths of
    certificate and key and its SHA-256 fingerprint as openssl prints it."""
    cert = os.path.join(folder, name + "-cert.pem")
    key = os.path.join(folder, name + "-key.pem")
    run_tool(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
              "-subj", "/CN=localhost/O=Kaminex test " + name,
              "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1",
              "-keyout", key, "-out", cert])
    os.chmod(key, 0o600)
    out = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha256"],
                         capture_output=True, text=True, check=True).stdout
    return cert, key, out.strip().split("=", 1)[1]


def tls_settings(cert, key):
    # Data connections must resume the control connection's session, and an upload must end
    # with close_notify: what strict servers ask of a client.
    return [("ssl_enable", "YES"), ("rsa_cert_file", cert), ("rsa_private_key_file", key),
            ("require_ssl_reuse", "YES"), ("force_local_logins_ssl", "YES"),
            ("force_local_data_ssl", "YES"), ("strict_ssl_read_eof", "YES"),
            ("ssl_ciphers", "HIGH"), ("allow_anon_ssl", "NO")]


def socks5_answers(port, method, timeout=1.0):
    with socket.create_connection((HOST, port), timeout=timeout) as s:
        s.settimeout(timeout)
        s.sendall(bytes([5, 1, method]))
        reply = s.recv(2)
        return len(reply) == 2 and reply[0] == 5


def log_tail(path, lines=40):
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError:
        return "(no log at %s)" % path
    return "\n".join(text.splitlines()[-lines:]) or "(log is empty: %s)" % path


class Server:
    """One server process: how to start it on fresh ports and how to see that it serves."""

    # vsftpd writes its start-up errors to descriptor 0, as it would to an inetd client.
    stdin_is_log = False

    def __init__(self, name, log_path):
        self.name = name
        self.log_path = log_path
        self.proc = None

    def configure(self, ports):
        raise NotImplementedError

    def command(self):
        raise NotImplementedError

    def probe(self):
        raise NotImplementedError

    def start(self, state, run_dir):
        self.proc = spawn(state, self.command(), run_dir, self.log_path, self.stdin_is_log)

    def wait_ready(self, deadline):
        while True:
            if self.proc.poll() is not None:
                return "exited with status %d" % self.proc.returncode
            try:
                if self.probe():
                    return None
            except OSError:
                pass
            if time.monotonic() >= deadline:
                return "did not accept connections within %.0f s" % READY_TIMEOUT
            time.sleep(0.05)

    def kill(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(timeout=5)


class Vsftpd(Server):
    stdin_is_log = True

    def __init__(self, base, user, root, name="vsftpd", extra=()):
        super().__init__(name, os.path.join(base, name + ".log"))
        self.base = base
        self.user = user
        self.root = root
        self.conf = os.path.join(base, name + ".conf")
        # Settings that differ from the plain instance; None removes one.
        self.extra = list(extra)
        self.tls_probe = ("implicit_ssl", "YES") in self.extra
        self.address = "::1" if ("listen_ipv6", "YES") in self.extra else HOST

    def configure(self, ports):
        self.port = ports.one()
        self.pasv_min = ports.block(PASV_COUNT)
        self.pasv_max = self.pasv_min + PASV_COUNT - 1
        empty = os.path.join(self.base, "empty")
        os.makedirs(empty, exist_ok=True)
        os.chmod(empty, 0o755)
        settings = [
            # Foreground, one listener on loopback; nothing read from /etc/vsftpd.conf.
            ("listen", "YES"), ("listen_ipv6", "NO"), ("background", "NO"),
            ("listen_address", HOST), ("listen_port", self.port),
            ("anonymous_enable", "NO"), ("local_enable", "YES"), ("write_enable", "YES"),
            ("local_umask", "022"), ("userlist_enable", "NO"),
            ("pam_service_name", "vsftpd"),
            # The user sees its root folder as "/"; it owns that folder, hence writeable chroot.
            ("chroot_local_user", "YES"), ("allow_writeable_chroot", "YES"),
            ("secure_chroot_dir", empty), ("nopriv_user", "nobody"),
            ("pasv_enable", "YES"), ("pasv_min_port", self.pasv_min),
            ("pasv_max_port", self.pasv_max), ("port_enable", "YES"),
            # Port 20 would be shared by every harness on the machine.
            ("connect_from_port_20", "NO"),
            # Namespaces and seccomp are often unavailable inside containers.
            ("isolate", "NO"), ("isolate_network", "NO"), ("seccomp_sandbox", "NO"),
            ("delay_failed_login", "0"),
            ("xferlog_enable", "YES"), ("xferlog_std_format", "NO"), ("log_ftp_protocol", "YES"),
            ("vsftpd_log_file", self.log_path), ("ftpd_banner", "Kaminex test vsftpd ready."),
        ]
        merged = dict(settings)
        merged.update(self.extra)
        with open(self.conf, "w") as f:
            f.writelines("%s=%s\n" % kv for kv in merged.items() if kv[1] is not None)

    def command(self):
        return [shutil.which("vsftpd") or "/usr/sbin/vsftpd", self.conf]

    def probe(self):
        if self.tls_probe:
            return read_tls_banner(self.port)
        return read_banner(self.port, address=self.address)


class Pyftpd(Server):
    def __init__(self, base, python):
        super().__init__("pyftpd", os.path.join(base, "pyftpd.log"))
        self.base = base
        self.python = python
        self.root = os.path.join(base, "root")
        self.user = "kaminex"
        self.password = secrets.token_hex(8)

    def configure(self, ports):
        self.port = ports.one()
        self.refused_port = ports.one()
        self.pasv_min = ports.block(PASV_COUNT)
        self.pasv_max = self.pasv_min + PASV_COUNT - 1

    def command(self):
        return [self.python, os.path.join(HERE, "pyftpd_server.py"),
                "--port", str(self.port), "--also-port", str(self.refused_port),
                "--pasv-min", str(self.pasv_min), "--pasv-max", str(self.pasv_max),
                "--user", self.user, "--password", self.password,
                "--root", self.root, "--log", self.log_path]

    def probe(self):
        return read_banner(self.port) and read_banner(self.refused_port)


class Danted(Server):
    def __init__(self, base, name, auth, refused_port):
        super().__init__(name, os.path.join(base, name + ".log"))
        self.base = base
        self.auth = auth
        self.refused_port = refused_port
        self.conf = os.path.join(base, name + ".conf")
        self.pidfile = os.path.join(base, name + ".pid")

    def configure(self, ports):
        self.port = ports.one()
        method = "username" if self.auth else "none"
        privileged = ""
        if os.geteuid() == 0:
            # Checking system passwords needs the shadow file.
            privileged = "user.privileged: root\nuser.unprivileged: nobody\n"
        conf = (
            "logoutput: %(log)s\n"
            "internal: %(host)s port = %(port)d\n"
            "external: %(host)s\n"
            "clientmethod: none\n"
            "socksmethod: %(method)s\n"
            "%(privileged)s"
            "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: error\n}\n"
            # The refused destination: a live listener that the ruleset does not let through.
            "socks block {\n  from: 0.0.0.0/0 to: 0.0.0.0/0 port = %(refused)d\n"
            "  log: connect error\n}\n"
            "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n  log: error\n}\n"
            "socks pass {\n  from: 127.0.0.0/8 to: localhost\n  log: error\n}\n"
        ) % {"log": self.log_path, "host": HOST, "port": self.port, "method": method,
             "privileged": privileged, "refused": self.refused_port}
        with open(self.conf, "w") as f:
            f.write(conf)

    def command(self):
        return [shutil.which("danted") or "/usr/sbin/danted", "-f", self.conf,
                "-p", self.pidfile, "-N", "1"]

    def probe(self):
        return socks5_answers(self.port, 2 if self.auth else 0)


class Sshd(Server):
    """OpenSSH server for the SOCKS 4A peer below: dante has no 4A, OpenSSH's dynamic
    forwarding has. Public-key login of the throw-away user, forwarding only."""

    def __init__(self, base, user):
        super().__init__("sshd", os.path.join(base, "sshd.log"))
        self.base = base
        self.user = user
        self.conf = os.path.join(base, "sshd_config")
        self.host_key = os.path.join(base, "host_key")
        self.client_key = os.path.join(base, "client_key")
        for key in (self.host_key, self.client_key):
            run_tool(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "kaminex-harness",
                      "-f", key])
        shutil.copyfile(self.client_key + ".pub", os.path.join(base, "authorized_keys"))
        os.chmod(os.path.join(base, "authorized_keys"), 0o644)
        # sshd insists on its privilege separation folder; the ssh service makes it at boot.
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)

    def configure(self, ports):
        self.port = ports.one()
        settings = [
            ("ListenAddress", "%s:%d" % (HOST, self.port)), ("HostKey", self.host_key),
            ("PidFile", os.path.join(self.base, "sshd.pid")),
            # sshd reads key files as the user, who may not reach into the run folder;
            # a command runs as root instead.
            ("AuthorizedKeysFile", "none"),
            ("AuthorizedKeysCommand", "%s %s" % (shutil.which("cat") or "/bin/cat",
                                                 os.path.join(self.base, "authorized_keys"))),
            ("AuthorizedKeysCommandUser", "root"),
            ("StrictModes", "no"), ("UsePAM", "no"), ("PasswordAuthentication", "no"),
            ("KbdInteractiveAuthentication", "no"), ("PubkeyAuthentication", "yes"),
            ("AllowUsers", self.user), ("AllowTcpForwarding", "local"), ("PermitTTY", "no"),
            ("X11Forwarding", "no"), ("AllowAgentForwarding", "no"), ("LogLevel", "VERBOSE"),
        ]
        with open(self.conf, "w") as f:
            f.writelines("%s %s\n" % kv for kv in settings)

    def command(self):
        return [shutil.which("sshd") or "/usr/sbin/sshd", "-D", "-e", "-f", self.conf]

    def probe(self):
        with socket.create_connection((HOST, self.port), timeout=1.0) as s:
            s.settimeout(1.0)
            return s.recv(8).startswith(b"SSH-")


class SshSocks(Server):
    """ssh -D against the sshd above: a SOCKS 4, 4A and 5 server without authentication."""

    def __init__(self, base, sshd):
        super().__init__("socks4a", os.path.join(base, "socks4a.log"))
        self.sshd = sshd

    def configure(self, ports):
        self.port = ports.one()

    def command(self):
        return [shutil.which("ssh") or "/usr/bin/ssh", "-F", "/dev/null", "-N",
                "-D", "%s:%d" % (HOST, self.port), "-p", str(self.sshd.port),
                "-i", self.sshd.client_key, "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
                "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                "-o", "ExitOnForwardFailure=yes", "-o", "LogLevel=ERROR",
                "%s@%s" % (self.sshd.user, HOST)]

    def probe(self):
        return socks5_answers(self.port, 0)


def run_quietly(args, cwd=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True,
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def apt_download(packages, folder):
    """apt-get download of the packages into folder; an archive list that is missing or old
    (a machine whose packages were all installed long ago) is refreshed once."""
    args = ["apt-get", "download", "-q"]
    if os.geteuid() == 0:
        # The download runs as root anyway; without this apt warns that its own user cannot
        # write into the folder.
        args += ["-o", "APT::Sandbox::User=root"]
    result = run_quietly(args + packages, cwd=folder)
    if result.returncode != 0 and os.geteuid() == 0:
        log("apt-get download failed (%s); updating the package lists once"
            % result.stderr.strip().splitlines()[-1:])
        run_quietly(["apt-get", "update", "-q"])
        result = run_quietly(args + packages, cwd=folder)
    if result.returncode != 0:
        raise HarnessError("apt-get download %s failed: %s"
                           % (" ".join(packages), result.stderr.strip()))


def unpack_servers(packages_dir):
    """The programs of UNPACKED, downloaded and unpacked into packages_dir when not there yet;
    returns {name: program path}. Safe against concurrent runs sharing the folder."""
    os.makedirs(packages_dir, exist_ok=True)
    with open(os.path.join(packages_dir, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        programs = {name: os.path.join(packages_dir, package, program)
                    for name, (package, program) in UNPACKED.items()}
        missing = [name for name, path in programs.items() if not os.access(path, os.X_OK)]
        if not missing:
            return programs
        download = tempfile.mkdtemp(prefix="download-", dir=packages_dir)
        try:
            apt_download([UNPACKED[name][0] for name in missing], download)
            for name in missing:
                package = UNPACKED[name][0]
                debs = [f for f in os.listdir(download) if f.startswith(package + "_")]
                if len(debs) != 1:
                    raise HarnessError("apt-get download gave %s for %s" % (debs, package))
                target = os.path.join(packages_dir, package)
                partial = target + ".partial"
                shutil.rmtree(partial, ignore_errors=True)
                result = run_quietly(["dpkg-deb", "-x", os.path.join(download, debs[0]), partial])
                if result.returncode != 0:
                    raise HarnessError("dpkg-deb -x %s failed: %s" % (debs[0], result.stderr))
                shutil.rmtree(target, ignore_errors=True)
                os.rename(partial, target)
                log("unpacked %s into %s" % (debs[0], target))
        finally:
            shutil.rmtree(download, ignore_errors=True)
        return programs


class UnpackedFtpServer(Server):
    """An FTP server run from its unpacked package: a throw-away user chrooted into its root
    folder, passive and active, write enabled, on ports picked at start."""

    NAME = ""
    PASV_PORTS = PASV_COUNT

    def __init__(self, base, program, user, password, entry, root):
        super().__init__(self.NAME, os.path.join(base, self.NAME + ".log"))
        self.base = base
        self.program = program
        self.user = user
        self.password = password
        self.entry = entry
        self.root = root

    def configure(self, ports):
        self.port = ports.one()
        self.pasv_min = ports.block(self.PASV_PORTS)
        self.pasv_max = self.pasv_min + self.PASV_PORTS - 1
        self.write_config()

    def write_config(self):
        pass

    def probe(self):
        return read_banner(self.port)

    def values(self):
        keys = {"port": self.port, "user": self.user, "password": self.password,
                "root": self.root, "uid": self.entry.pw_uid, "gid": self.entry.pw_gid,
                "pasv_min": self.pasv_min, "pasv_max": self.pasv_max, "log": self.log_path}
        return {"%s_%s" % (self.name, k): v for k, v in keys.items()}


class Proftpd(UnpackedFtpServer):
    NAME = "proftpd"

    def write_config(self):
        self.conf = os.path.join(self.base, "proftpd.conf")
        settings = [
            # Foreground, one listener on loopback; nothing read from /etc/proftpd.
            ("ServerType", "standalone"), ("ServerName", '"Kaminex test ProFTPD"'),
            ("ServerIdent", 'on "Kaminex test ProFTPD ready."'),
            ("DefaultAddress", HOST), ("SocketBindTight", "on"), ("UseIPv6", "off"),
            ("Port", self.port), ("PassivePorts", "%d %d" % (self.pasv_min, self.pasv_max)),
            ("User", "nobody"), ("Group", "nogroup"),
            ("PidFile", os.path.join(self.base, "proftpd.pid")),
            ("ScoreboardFile", os.path.join(self.base, "proftpd.scoreboard")),
            ("DelayTable", "none"), ("ControlsEngine", "off"), ("WtmpLog", "off"),
            ("UseReverseDNS", "off"), ("MaxInstances", "200"),
            # Names pass as the bytes the client sends (Shift_JIS included), as on vsftpd.
            ("LangEngine", "off"), ("UseEncoding", "off"),
            # System passwords, no PAM service file needed; the user sees its root as "/".
            ("AuthPAM", "off"), ("AuthOrder", "mod_auth_unix.c"), ("RequireValidShell", "off"),
            ("DefaultRoot", "~"), ("Umask", "022"), ("AllowOverwrite", "on"),
            ("AllowStoreRestart", "on"), ("AllowRetrieveRestart", "on"),
            ("SystemLog", self.log_path), ("TransferLog", self.log_path),
            ("LogFormat", 'dialogue "%t %a %u: %r -> %s %S"'),
            ("ExtendedLog", "%s ALL dialogue" % self.log_path),
        ]
        with open(self.conf, "w") as f:
            f.writelines("%s %s\n" % kv for kv in settings)

    def command(self):
        return [self.program, "--nodaemon", "--config", self.conf]


class PureFtpd(UnpackedFtpServer):
    NAME = "pureftpd"
    # Pure-FTPd serves at most half as many sessions as it has passive ports.
    PASV_PORTS = 2 * 100

    def command(self):
        # Pure-FTPd takes everything on its command line; it logs to syslog only, apart from
        # the transfer log.
        return [self.program, "--bind", "%s,%d" % (HOST, self.port), "--login", "unix",
                "--noanonymous", "--chrooteveryone", "--dontresolve",
                "--passiveportrange", "%d:%d" % (self.pasv_min, self.pasv_max),
                "--maxclientsnumber", "100", "--maxclientsperip", "100", "--umask", "022:022",
                "--altlog", "clf:" + self.log_path]


def start_servers(state, run_dir, servers, ports):
    """Starts the servers together and waits for them; a server that fails is retried on
    new ports (another program may have taken a port after it was picked)."""
    pending = list(servers)
    for attempt in range(1, START_ATTEMPTS + 1):
        for server in pending:
            before = set(ports.taken)
            server.configure(ports)
            server.own_ports = sorted(ports.taken - before)
            server.start(state, run_dir)
        deadline = time.monotonic() + READY_TIMEOUT
        failed = []
        for server in pending:
            problem = server.wait_ready(deadline)
            if problem:
                server.kill()
                failed.append((server, problem))
        for server in pending:
            if all(server is not f for f, _ in failed):
                # stop checks that these are closed again
                state.data["ports"] += server.own_ports
        state.save()
        if not failed:
            return
        for server, problem in failed:
            log("%s %s (attempt %d of %d); its log:\n%s"
                % (server.name, problem, attempt, START_ATTEMPTS, log_tail(server.log_path)))
        pending = [server for server, _ in failed]
    raise HarnessError("could not start: " + ", ".join(s.name for s in pending))


def find_pyftpdlib_python():
    candidates = [sys.executable, "/usr/bin/python3", shutil.which("python3")]
    for python in candidates:
        if not python or not os.path.exists(python):
            continue
        if subprocess.run([python, "-c", "import pyftpdlib"], capture_output=True).returncode == 0:
            return python
    raise HarnessError("no python3 with pyftpdlib found (Debian package python3-pyftpdlib)")


def has_ipv6_loopback():
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.bind(("::1", 0))
        return True
    except OSError:
        return False


def require_programs():
    programs = ["vsftpd", "danted", "sshd", "ssh", "ssh-keygen", "openssl"]
    if os.geteuid() == 0:
        programs += ["setfacl", "apt-get", "dpkg-deb"]
    missing = [p for p in programs if not (shutil.which(p) or os.path.exists("/usr/sbin/" + p))]
    if missing:
        raise HarnessError("missing %s; install the packages in scripts/packages/test-harness.txt"
                           % ", ".join(missing))


# ---------------------------------------------------------------- commands

def wipe_owned(run_dir):
    for entry in OWNED_ENTRIES:
        path = os.path.join(run_dir, entry)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        elif os.path.lexists(path):
            os.remove(path)


def start(run_dir, packages_dir):
    os.makedirs(run_dir, exist_ok=True)
    run_dir = os.path.realpath(run_dir)
    if os.path.exists(os.path.join(run_dir, "state.json")):
        log("a previous run in %s was not stopped; stopping it first" % run_dir)
        stop(run_dir)
    wipe_owned(run_dir)
    require_programs()
    python = find_pyftpdlib_python()
    # The unpacked servers need throw-away system users like vsftpd: root only.
    programs = unpack_servers(packages_dir or os.path.join(run_dir, "packages")) \
        if os.geteuid() == 0 else {}

    state = RunState(run_dir)
    state.data["mark"] = secrets.token_hex(8)
    state.data["boot"] = boot_id()
    state.save()
    ports = PortPicker()
    try:
        values = start_all(state, run_dir, python, ports, programs)
    except BaseException:
        log("start failed; stopping what was started")
        stop(run_dir, quiet=True)
        raise
    write_atomically(os.path.join(run_dir, "servers.env"), env_lines(values))
    write_atomically(os.path.join(run_dir, "servers.json"), json_flat(values))
    log("servers ready; see %s" % os.path.join(run_dir, "servers.json"))


def reachable_by_others(path):
    path = os.path.realpath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def make_server_root(state, base, server):
    """A server may enter the root folder as its user before the chroot, so every folder
    above it must be open to others; a run folder under a private home gets one in /tmp."""
    if reachable_by_others(base):
        root = os.path.join(base, "root")
        os.makedirs(root)
        return root
    outside = tempfile.mkdtemp(prefix="kaminex-%s-" % server, dir="/tmp")
    os.chmod(outside, 0o755)
    state.add("dirs", outside)
    log("%s is not reachable for %s's user; its root folder is in %s" % (base, server, outside))
    root = os.path.join(outside, "root")
    os.makedirs(root)
    return root


def server_user(state, prefix, root):
    """A throw-away user that owns root; returns (name, password, passwd entry)."""
    # Debian's PAM service for vsftpd accepts only users with a shell from /etc/shells.
    name, password = create_user(state, prefix, root, "/bin/sh")
    entry = pwd.getpwnam(name)
    os.chown(root, entry.pw_uid, entry.pw_gid)
    return name, password, entry


def let_user_change(root, user):
    """Files and folders that tests put into root as root stay changeable by the server's user
    (as owned by it): a default ACL gives the user full access to everything made below. On a
    file system without ACLs the server still runs; fixtures then need GiveToServerUser."""
    result = subprocess.run(["setfacl", "-d", "-m", "u:%s:rwx" % user, root],
                            capture_output=True, text=True)
    if result.returncode != 0:
        log("setfacl on %s failed (%s): files that tests put there stay root's"
            % (root, result.stderr.strip()))


def start_all(state, run_dir, python, ports, programs):
    folders = {name: os.path.join(run_dir, name)
               for name in ("vsftpd", "pyftpd", "proftpd", "pureftpd", "dante")}
    for path in folders.values():
        os.makedirs(path)
    values = {"host": HOST, "run_dir": run_dir}
    unpacked_servers = []

    pyftpd = Pyftpd(folders["pyftpd"], python)
    os.makedirs(pyftpd.root)
    socks = Danted(folders["dante"], "socks", False, 0)
    first, second = [pyftpd], [socks]
    vsftpd = socks_auth = None
    if os.geteuid() == 0:
        vsftpd_root = make_server_root(state, folders["vsftpd"], "vsftpd")
        ftp_user, ftp_password, ftp_entry = server_user(state, "kxf", vsftpd_root)
        vsftpd = Vsftpd(folders["vsftpd"], ftp_user, vsftpd_root)
        # The same user and root behind explicit TLS, implicit TLS and IPv6.
        cert, key, fingerprint = make_certificate(folders["vsftpd"], "vsftpd")
        vsftpd_tls = Vsftpd(folders["vsftpd"], ftp_user, vsftpd_root, "vsftpd_tls",
                            tls_settings(cert, key))
        vsftpd_implicit = Vsftpd(folders["vsftpd"], ftp_user, vsftpd_root, "vsftpd_implicit",
                                 tls_settings(cert, key) + [("implicit_ssl", "YES")])
        extra_servers = [vsftpd_tls, vsftpd_implicit]
        vsftpd_ipv6 = None
        if has_ipv6_loopback():
            vsftpd_ipv6 = Vsftpd(folders["vsftpd"], ftp_user, vsftpd_root, "vsftpd_ipv6",
                                 [("listen", "NO"), ("listen_ipv6", "YES"),
                                  ("listen_address", None), ("listen_address6", "::1")])
            extra_servers.append(vsftpd_ipv6)
        for cls, prefix in ((Proftpd, "kxp"), (PureFtpd, "kxu")):
            name = cls.NAME
            root = make_server_root(state, folders[name], name)
            user, password, entry = server_user(state, prefix, root)
            let_user_change(root, user)
            unpacked_servers.append(cls(folders[name], programs[name], user, password, entry,
                                        root))
        first += unpacked_servers
        socks_user, socks_password = create_user(state, "kxs", "/nonexistent",
                                                  "/usr/sbin/nologin")
        socks_auth = Danted(folders["dante"], "socks_auth", True, 0)
        sshd = Sshd(folders["dante"], socks_user)
        ssh_socks = SshSocks(folders["dante"], sshd)
        first += [vsftpd, sshd] + extra_servers
        second += [socks_auth, ssh_socks]
    else:
        values["skipped"] = "vsftpd proftpd pureftpd socks_auth socks4a"
        log("not root: vsftpd, ProFTPD, Pure-FTPd, the SOCKS server with user/password and "
            "the SOCKS 4A server are skipped (they need a throw-away system user)")

    start_servers(state, run_dir, first, ports)
    # The refused destination is pyftpd's second listener, known once pyftpd runs.
    for server in second:
        if isinstance(server, Danted):
            server.refused_port = pyftpd.refused_port
    start_servers(state, run_dir, second, ports)

    values.update({
        "pyftpd_port": pyftpd.port, "pyftpd_user": pyftpd.user,
        "pyftpd_password": pyftpd.password, "pyftpd_root": pyftpd.root,
        "pyftpd_pasv_min": pyftpd.pasv_min, "pyftpd_pasv_max": pyftpd.pasv_max,
        "pyftpd_log": pyftpd.log_path,
        "socks_port": socks.port, "socks_log": socks.log_path,
        "socks_refused_host": HOST, "socks_refused_port": pyftpd.refused_port,
    })
    if vsftpd:
        values.update({
            "vsftpd_port": vsftpd.port, "vsftpd_user": vsftpd.user,
            "vsftpd_password": ftp_password, "vsftpd_root": vsftpd.root,
            "vsftpd_uid": ftp_entry.pw_uid, "vsftpd_gid": ftp_entry.pw_gid,
            "vsftpd_pasv_min": vsftpd.pasv_min, "vsftpd_pasv_max": vsftpd.pasv_max,
            "vsftpd_log": vsftpd.log_path,
            "socks_auth_port": socks_auth.port, "socks_user": socks_user,
            "socks_password": socks_password, "socks_auth_log": socks_auth.log_path,
            "socks4a_port": ssh_socks.port, "socks4a_log": sshd.log_path,
            "vsftpd_tls_port": vsftpd_tls.port, "vsftpd_tls_log": vsftpd_tls.log_path,
            "vsftpd_tls_cert": cert, "vsftpd_tls_fingerprint": fingerprint,
            "vsftpd_implicit_port": vsftpd_implicit.port,
            "vsftpd_implicit_log": vsftpd_implicit.log_path,
        })
        if vsftpd_ipv6:
            values.update({"vsftpd_ipv6_port": vsftpd_ipv6.port,
                           "vsftpd_ipv6_log": vsftpd_ipv6.log_path})
    for server in unpacked_servers:
        values.update(server.values())
    return values


def stop(run_dir, quiet=False):
    run_dir = os.path.realpath(run_dir)
    for name in ("servers.json", "servers.env"):
        path = os.path.join(run_dir, name)
        if os.path.exists(path):
            os.remove(path)
    state = RunState(run_dir)
    if not state.load():
        if not quiet:
            log("nothing to stop in %s" % run_dir)
        return True

    survivors = end_processes(state)
    leftovers = []
    for name in state.data["users"]:
        try:
            remove_user(name)
        except HarnessError as e:
            leftovers.append(str(e))
    if survivors:
        leftovers.append("processes still running: %s" % sorted(survivors))
    busy = sorted(set(state.data["ports"]) & listening_ports())
    if busy:
        leftovers.append("ports still listening: %s" % busy)
    still_users = [u for u in state.data["users"] if user_exists(u)]
    for path in state.data["dirs"]:
        shutil.rmtree(path, ignore_errors=True)
        if os.path.exists(path):
            leftovers.append("could not remove %s" % path)
    if still_users:
        leftovers.append("users still present: %s" % still_users)
    if leftovers:
        for line in leftovers:
            log(line)
        return False
    os.remove(state.path)
    if not quiet:
        log("stopped; no process, port or user left")
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("command", choices=("start", "stop", "fetch"))
    parser.add_argument("--dir", help="run folder (configs, logs, FTP roots)")
    parser.add_argument("--packages", help="folder of the unpacked ProFTPD and Pure-FTPd "
                        "packages, kept between runs (default: RUNDIR/packages)")
    args = parser.parse_args()
    if args.command == "fetch" and not args.packages:
        parser.error("fetch needs --packages")
    if args.command != "fetch" and not args.dir:
        parser.error("%s needs --dir" % args.command)
    try:
        if args.command == "fetch":
            for name, program in sorted(unpack_servers(args.packages).items()):
                log("%s: %s" % (name, program))
            return 0
        if args.command == "start":
            start(args.dir, args.packages)
            return 0
        return 0 if stop(args.dir) else 1
    except HarnessError as e:
        log(str(e))
        return 1


if __name__ == "__main__":
    sys.exit(main())
