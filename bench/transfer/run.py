#!/usr/bin/env python3
"""Transfer benchmark: the engine (bench_transfer) and curl, run alternately against the
harness's vsftpd on loopback, passive mode, one file of 1 GiB each way.

    python3 bench/transfer/run.py [--build BUILD_DIR] [--rounds N] [--size-mib M] [--tls]
    python3 bench/transfer/run.py --replace [--build BUILD_DIR] [--rounds N] [--size-mib M]
                                  [--local-dir DIR] [--in-place] [--pause SECONDS]

With --tls both go through FTPS (explicit TLS, PROT P) to the harness's vsftpd with TLS:
curl --ssl-reqd -k against the engine trusting the certificate's fingerprint.

Uses the running harness named by KAMINEX_SERVERS_JSON, or starts one of its own in a
temporary folder and stops it afterwards. Local files live in /dev/shm when it has room, so
the local disk does not blur the comparison. Prints wall time, throughput and CPU time per GiB
of both programs (medians of the rounds) and their ratios against the targets: download at
least 0.9x curl's throughput, upload at least 0.8x, CPU per GiB at most 1.5x curl's.

With --replace it times downloads onto the local disk instead (default 512 MiB): one that
replaces an existing file and one that makes a new file, the engine and lftp in turn. The
engine writes a replacement beside the old file, syncs it to the disk and renames it into
place; lftp (xfer:clobber on) renames the old file to a backup, writes the new one and then
deletes the backup, syncing nothing; with --in-place it truncates the old file at the start.
Every run starts with the disk settled (sync) and the old file out of the page cache, so none
pays for the one before it. Prints the medians and the ratios; the target for both is at most
1.0x lftp's wall time. On a virtual machine that hands freed memory back to its host, --pause 3
has every run fill memory the host must give back first (as after a machine has been idle),
where the size of each write counts.
"""
import argparse
import hashlib
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from benchlib import start_harness, stop_harness  # noqa: E402


def load_servers(path):
    with open(path) as f:
        return json.load(f)


def timed(cmd):
    """Runs cmd; returns (wall seconds, CPU seconds of the child)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    result = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(cmd)}\n{result.stderr.decode(errors='replace')}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def make_source(path, size, uid, gid):
    with open(path, "wb") as f:
        chunk = os.urandom(1 << 20)
        for _ in range(size >> 20):
            f.write(chunk)
    os.chown(path, uid, gid)


def file_digest(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def replace_bench(args, engine, s):
    host, port = s["host"], s["vsftpd_port"]
    user, password, root = s["vsftpd_user"], s["vsftpd_password"], s["vsftpd_root"]
    uid, gid = int(s.get("vsftpd_uid", 0)), int(s.get("vsftpd_gid", 0))
    size = args.size_mib * 1024 * 1024
    local_dir = tempfile.mkdtemp(prefix="kx-bench-replace-", dir=args.local_dir or args.build)
    remote_dir = f"kx-bench-{os.getpid()}"
    server_dir = os.path.join(root, remote_dir)
    try:
        os.makedirs(server_dir)
        os.chown(server_dir, uid, gid)
        make_source(os.path.join(server_dir, "src"), size, uid, gid)
        remote = f"{remote_dir}/src"

        def engine_cmd(local):
            return [engine, "get", host, port, user, password, remote, local]

        def lftp_cmd(local):
            return ["lftp", "-u", f"{user},{password}", "-p", port, "-e",
                    "set ftp:ssl-allow no; set ftp:passive-mode on; set xfer:clobber on; "
                    f"set xfer:make-backup {'no' if args.in_place else 'yes'}; "
                    f"get {remote} -o {local}; quit", host]

        def run(cmd, local, replace):
            # The old file is in place (the previous run's result) or gone, on the disk and out
            # of the page cache, and the memory it held has just been freed: every run finds
            # the disk and the memory alike.
            if not replace and os.path.exists(local):
                os.remove(local)
            os.sync()
            if os.path.exists(local):
                fd = os.open(local, os.O_RDONLY)
                os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
                os.close(fd)
            time.sleep(args.pause)
            return timed(cmd(local))

        cases = [("engine replace", engine_cmd, True), ("lftp replace", lftp_cmd, True),
                 ("engine new", engine_cmd, False), ("lftp new", lftp_cmd, False)]
        locals_ = {name: os.path.join(local_dir, name.split()[0]) for name, _, _ in cases}
        for name, cmd, replace in cases[:2]:  # warm the server, and make the files to replace
            run(cmd, locals_[name], replace)
        # Replacements in a row, then new files, taking turns at going first.
        results = {name: [] for name, _, _ in cases}
        for pair in (cases[:2], cases[2:]):
            for i in range(args.rounds):
                for name, cmd, replace in pair if i % 2 == 0 else pair[::-1]:
                    results[name].append(run(cmd, locals_[name], replace))
        if sorted(os.listdir(local_dir)) != sorted(set(os.path.basename(p) for p in locals_.values())):
            sys.exit(f"files left behind in {local_dir}: {os.listdir(local_dir)}")
        want = file_digest(os.path.join(server_dir, "src"))
        for path in set(locals_.values()):
            if file_digest(path) != want:
                sys.exit(f"{path} does not hold the server's file")

        med = {k: statistics.median(w for w, _ in v) for k, v in results.items()}
        print(f"file {args.size_mib} MiB, {args.rounds} rounds, local files in {local_dir}")
        print(f"{'':15} {'wall s':>8} {'min':>8} {'max':>8} {'MiB/s':>8}")
        for k, v in results.items():
            walls = [w for w, _ in v]
            print(f"{k:15} {med[k]:8.3f} {min(walls):8.3f} {max(walls):8.3f} "
                  f"{size / med[k] / (1 << 20):8.1f}")
        ok = True
        for way in ("replace", "new"):
            pairs = [e / l for (e, _), (l, _) in zip(results[f"engine {way}"], results[f"lftp {way}"])]
            ratio = med[f"engine {way}"] / med[f"lftp {way}"]
            good = ratio <= 1.0
            ok &= good
            print(f"{way}: wall {ratio:.2f}x lftp (round by round: median {statistics.median(pairs):.2f}, "
                  f"{min(pairs):.2f}..{max(pairs):.2f}; target <= 1.0): {'met' if good else 'MISSED'}")
        return 0 if ok else 1
    finally:
        shutil.rmtree(local_dir, ignore_errors=True)
        shutil.rmtree(server_dir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--replace", action="store_true")
    parser.add_argument("--local-dir", help="folder on the disk for --replace (default: in BUILD_DIR)")
    parser.add_argument("--in-place", action="store_true",
                        help="--replace: lftp truncates the old file at the start (no backup)")
    parser.add_argument("--pause", type=float, default=0.0,
                        help="seconds to wait before each --replace run (see below)")
    args = parser.parse_args()
    if args.replace and args.size_mib == 1024 and "--size-mib" not in sys.argv:
        args.size_mib = 512

    engine = os.path.join(args.build, "bench", "transfer", "bench_transfer")
    if not os.access(engine, os.X_OK):
        sys.exit(f"{engine} not built (ninja -C {args.build} bench_transfer)")
    peer = "lftp" if args.replace else "curl"
    if not shutil.which(peer):
        sys.exit(f"{peer} not installed (apt-get install {peer})")

    servers_json, own_run = start_harness()
    s = load_servers(servers_json)
    host, port = s["host"], s["vsftpd_tls_port" if args.tls else "vsftpd_port"]
    engine_extra = ["tls=" + s["vsftpd_tls_fingerprint"]] if args.tls else []
    curl_extra = ["--ssl-reqd", "-k"] if args.tls else []
    user, password, root = s["vsftpd_user"], s["vsftpd_password"], s["vsftpd_root"]

    if args.replace:
        try:
            return replace_bench(args, engine, s)
        finally:
            stop_harness(own_run)

    size = args.size_mib * 1024 * 1024
    shm_free = shutil.disk_usage("/dev/shm").free if os.path.isdir("/dev/shm") else 0
    local_dir = tempfile.mkdtemp(prefix="kx-bench-", dir="/dev/shm" if shm_free > 4 * size else None)
    remote_dir = f"kx-bench-{os.getpid()}"
    server_dir = os.path.join(root, remote_dir)
    try:
        os.makedirs(server_dir)
        source = os.path.join(server_dir, "src")
        with open(source, "wb") as f:
            chunk = os.urandom(1 << 20)
            for _ in range(size >> 20):
                f.write(chunk)
        upload_source = os.path.join(local_dir, "up")
        shutil.copyfile(source, upload_source)
        uid, gid = int(s.get("vsftpd_uid", 0)), int(s.get("vsftpd_gid", 0))
        for p in (server_dir, source):
            os.chown(p, uid, gid)
        url = f"ftp://{user}:{password}@{host}:{port}/{remote_dir}/"

        def engine_get():
            return timed([engine, "get", host, port, user, password, f"{remote_dir}/src",
                          os.path.join(local_dir, "e")] + engine_extra)

        def curl_get():
            return timed(["curl", "-s", "--fail"] + curl_extra + ["-o", os.path.join(local_dir, "c"), url + "src"])

        def settle(name):
            # Each upload starts on a clean disk: no target to truncate, no dirty pages from
            # the upload before it being written back while it runs.
            target = os.path.join(server_dir, name)
            if os.path.exists(target):
                os.remove(target)
            os.sync()

        def engine_put():
            settle("ue")
            return timed([engine, "put", host, port, user, password, f"{remote_dir}/ue", upload_source]
                         + engine_extra)

        def curl_put():
            settle("uc")
            return timed(["curl", "-s", "--fail"] + curl_extra + ["-T", upload_source, url + "uc"])

        engine_get(), curl_get()  # warm the caches and the server
        results = {k: [] for k in ("engine get", "curl get", "engine put", "curl put")}
        for _ in range(args.rounds):
            for name, fn in (("engine get", engine_get), ("curl get", curl_get),
                             ("engine put", engine_put), ("curl put", curl_put)):
                results[name].append(fn())
        for name in ("e", "c"):
            if os.path.getsize(os.path.join(local_dir, name)) != size:
                sys.exit(f"download by {name} has the wrong size")
        for name in ("ue", "uc"):
            if os.path.getsize(os.path.join(server_dir, name)) != size:
                sys.exit(f"upload {name} has the wrong size")

        gib = size / (1 << 30)
        med = {k: (statistics.median(w for w, _ in v), statistics.median(c for _, c in v)) for k, v in results.items()}
        print(f"file {args.size_mib} MiB, {args.rounds} rounds, local files in {local_dir}")
        print(f"{'':12} {'wall s':>8} {'MiB/s':>8} {'CPU s/GiB':>10}")
        for k, (wall, cpu) in med.items():
            print(f"{k:12} {wall:8.3f} {size / wall / (1 << 20):8.1f} {cpu / gib:10.3f}")
        ok = True
        for way, target in (("get", 0.9), ("put", 0.8)):
            speed = med[f"curl {way}"][0] / med[f"engine {way}"][0]
            cpu = med[f"engine {way}"][1] / max(med[f"curl {way}"][1], 1e-9)
            good = speed >= target and cpu <= 1.5
            ok &= good
            print(f"{way}: throughput {speed:.2f}x curl (target >= {target}), "
                  f"CPU {cpu:.2f}x curl (target <= 1.5): {'met' if good else 'MISSED'}")
        return 0 if ok else 1
    finally:
        shutil.rmtree(local_dir, ignore_errors=True)
        shutil.rmtree(server_dir, ignore_errors=True)
        stop_harness(own_run)


if __name__ == "__main__":
    sys.exit(main())
