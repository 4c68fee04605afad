#!/usr/bin/env python3
"""Queue benchmark: 2,000 files of 4 KiB downloaded through the reservation queue from the
harness's vsftpd, with the main session alone and with the main and sub sessions together,
beside lftp's mirror and mirror --parallel=2 in the same run (whole processes, rounds
alternating). With --delay MS the control connections of both clients go through a proxy that
holds every chunk MS milliseconds each way; then the commands per file are reported too.
Finally the queue model's operations on 5,000 reservations are timed, and the reservation
window's (offscreen) with the longest hold of its event loop.

With --tree FOLDERS the files are spread over that many folders under the top directory instead
(2,000 in 50 by default: --tree 50), downloaded by one directory job through the planner on the
main session alone, beside lftp's mirror on one connection; each side's commands are counted
from the first CWD (login excluded) and broken down by command.

    python3 bench/queue/run.py [--build BUILD_DIR] [--rounds N] [--files N] [--delay MS]
                               [--tree FOLDERS]
"""
import argparse
import json
import os
import re
import shutil
import statistics
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from benchlib import DelayProxy, run, start_harness, stop_harness  # noqa: E402


def count_files(top):
    return sum(len(files) for _, _, files in os.walk(top))


def lftp_commands(err):
    """The commands lftp sent from its first CWD on (its login and QUIT left out), by verb."""
    sent = re.findall(r"^---> (\S+)", err, re.M)
    if "CWD" in sent:
        sent = sent[sent.index("CWD"):]
    verbs = {}
    for verb in sent:
        if verb != "QUIT":
            verbs[verb] = verbs.get(verb, 0) + 1
    return verbs


def ours_commands(out):
    m = re.search(r"^commands (.*)$", out, re.M)
    words = m.group(1).split() if m else []
    return {words[i]: int(words[i + 1]) for i in range(0, len(words) - 1, 2)}


def breakdown(verbs, files):
    return ", ".join(f"{verb} {n / files:.3g}" for verb, n in sorted(verbs.items()))


def make_tree(server_dir, files, folders, uid, gid):
    os.makedirs(server_dir)
    os.chown(server_dir, uid, gid)
    for k in range(folders):
        folder = os.path.join(server_dir, f"d{k:03d}")
        os.makedirs(folder)
        os.chown(folder, uid, gid)
        for i in range(k, files, folders):
            name = os.path.join(folder, f"f{i:05d}")
            with open(name, "wb") as f:
                f.write(os.urandom(4096))
            os.chown(name, uid, gid)


def verify_tree(server_dir, local_top):
    """Every server file arrived with its bytes, under the same relative path."""
    for folder, _, files in os.walk(server_dir):
        for name in files:
            rel = os.path.relpath(os.path.join(folder, name), server_dir)
            with open(os.path.join(folder, name), "rb") as a, \
                    open(os.path.join(local_top, rel), "rb") as b:
                if a.read() != b.read():
                    sys.exit(f"{rel} differs")


def run_tree(args, bench, port, user, password, remote, local, server_dir):
    ours_name, theirs_name = "planner + queue, main session", "lftp mirror"
    ours_cmd = [bench, "tree", "127.0.0.1", port, user, password, "/" + remote, local]
    theirs_cmd = ["lftp", "-d", "-u", f"{user},{password}", "-p", port, "-e",
                  f"set ftp:passive-mode on; set ftp:prefer-epsv on; mirror /{remote} {local}; quit",
                  "127.0.0.1"]
    walls = {ours_name: [], theirs_name: []}
    verbs = {}
    for _ in range(args.rounds):
        for name, cmd in ((ours_name, ours_cmd), (theirs_name, theirs_cmd)):
            shutil.rmtree(local)
            os.makedirs(local)
            wall, out, err = run(cmd)
            got = count_files(local)
            if got != args.files:
                sys.exit(f"{name}: {got} of {args.files} files")
            # The directory job makes a folder of the directory's name; lftp fills the target.
            verify_tree(server_dir, os.path.join(local, remote) if name == ours_name else local)
            walls[name].append(wall)
            verbs[name] = ours_commands(out) if name == ours_name else lftp_commands(err)
    fps = {name: args.files / statistics.median(w) for name, w in walls.items()}
    print(f"tree: {args.files} files of 4 KiB in {args.tree} folders, {args.rounds} rounds"
          + (f", delay {args.delay} ms each way" if args.delay else ""))
    for name in (ours_name, theirs_name):
        total = sum(verbs[name].values())
        print(f"{name}: {fps[name]:.0f} files/s (median of "
              f"{', '.join(f'{w:.2f}' for w in walls[name])} s), "
              f"{total / args.files:.2f} commands per file")
        print(f"  per file: {breakdown(verbs[name], args.files)}")
    print(f"  ratio {fps[ours_name] / fps[theirs_name]:.2f}x (goal >= 1.0x)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--delay", type=int, default=0)
    parser.add_argument("--tree", type=int, default=0, metavar="FOLDERS")
    args = parser.parse_args()
    bench = os.path.join(args.build, "bench", "queue", "bench_queue")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} not built (ninja -C {args.build} bench_queue)")
    if not shutil.which("lftp"):
        sys.exit("lftp not installed (apt-get install lftp)")

    servers_json, own_run = start_harness(args.build)
    with open(servers_json) as f:
        s = json.load(f)
    port, user, password, root = (s["vsftpd_port"], s["vsftpd_user"], s["vsftpd_password"],
                                  s["vsftpd_root"])
    remote = f"kx-queue-bench-{os.getpid()}"
    server_dir = os.path.join(root, remote)
    local = tempfile.mkdtemp(prefix="kx-queue-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        uid, gid = int(s["vsftpd_uid"]), int(s["vsftpd_gid"])
        if args.tree:
            make_tree(server_dir, args.files, args.tree, uid, gid)
            if args.delay:
                proxy = DelayProxy(int(port), args.delay)
                port = str(proxy.port)
            run_tree(args, bench, port, user, password, remote, local, server_dir)
            return
        os.makedirs(server_dir)
        for i in range(args.files):
            with open(os.path.join(server_dir, f"f{i:05d}"), "wb") as f:
                f.write(os.urandom(4096))
        for name in [server_dir] + [os.path.join(server_dir, n) for n in os.listdir(server_dir)]:
            os.chown(name, uid, gid)
        if args.delay:
            proxy = DelayProxy(int(port), args.delay)
            port = str(proxy.port)

        def ours(mode):
            return [bench, "download", "127.0.0.1", port, user, password, "/" + remote, local, mode]

        def lftp(parallel):
            mirror = "mirror --parallel=2" if parallel else "mirror"
            return ["lftp", "-d", "-u", f"{user},{password}", "-p", port, "-e",
                    f"set ftp:passive-mode on; set ftp:prefer-epsv on; {mirror} /{remote} {local}; quit",
                    "127.0.0.1"]

        cases = [("queue, main session", ours("main"), "lftp mirror", lftp(False)),
                 ("queue, main and sub sessions", ours("both"), "lftp mirror --parallel=2", lftp(True))]
        for ours_name, ours_cmd, theirs_name, theirs_cmd in cases:
            walls = {ours_name: [], theirs_name: []}
            commands = {ours_name: 0.0, theirs_name: 0.0}
            for _ in range(args.rounds):
                for name, cmd in ((ours_name, ours_cmd), (theirs_name, theirs_cmd)):
                    shutil.rmtree(local)
                    os.makedirs(local)
                    wall, out, err = run(cmd)
                    if len(os.listdir(local)) != args.files:
                        sys.exit(f"{name}: {len(os.listdir(local))} of {args.files} files")
                    walls[name].append(wall)
                    if name == ours_name:
                        m = re.search(r"commands_per_file ([0-9.]+)", out)
                        commands[name] = float(m.group(1)) if m else 0.0
                    else:
                        sent = len(re.findall(r"^---> ", err, re.M))
                        commands[name] = sent / args.files
            ours_fps = args.files / statistics.median(walls[ours_name])
            theirs_fps = args.files / statistics.median(walls[theirs_name])
            print(f"{ours_name}: {ours_fps:.0f} files/s, {commands[ours_name]:.2f} commands per file")
            print(f"{theirs_name}: {theirs_fps:.0f} files/s, {commands[theirs_name]:.2f} commands per file")
            print(f"  ratio {ours_fps / theirs_fps:.2f}x (goal >= 1.0x)"
                  + (f", delay {args.delay} ms each way" if args.delay else ""))
        print("queue model, 5000 reservations:")
        _, out, _ = run([bench, "model", "5000"])
        print("  " + out.strip().replace("\n", "\n  "))
        window = os.path.join(args.build, "bench", "queue", "bench_queue_window")
        if os.access(window, os.X_OK):
            print("reservation window, 5000 reservations (goal: each under 200 ms):")
            _, out, _ = run([window, "5000"])
            print("  " + out.strip().replace("\n", "\n  "))
    finally:
        shutil.rmtree(server_dir, ignore_errors=True)
        shutil.rmtree(local, ignore_errors=True)
        stop_harness(own_run)


if __name__ == "__main__":
    main()
