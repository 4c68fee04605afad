#!/usr/bin/env python3
"""Mirror benchmark: kaminex-cli mirror beside lftp's mirror (one connection, its default),
whole processes timed against the harness's vsftpd on loopback, rounds alternating.

The tree: 2,000 files of 4 KiB (random bytes from a fixed seed) spread evenly over 50 folders,
nested one level (10 top folders with 4 subfolders each). Four scenarios per tool and round:

  download        mirror --down into an empty local folder
  download again  the same once more: nothing changed, nothing should move
  upload          mirror --up from the local tree into an empty remote folder
  upload again    the same once more

After every run both trees must be equal (folders, names and bytes), else the run stops. The
commands each tool sent (counted from vsftpd's protocol log, login included) and the files it
moved are reported per scenario from the last round. With --delay MS the control connections
of both tools go through a proxy that holds every chunk MS milliseconds each way.

    python3 bench/mirror/run.py [--build BUILD_DIR] [--rounds N] [--files N] [--folders N]
                                [--delay MS] [--seed N] [--lftp-only]

Uses the running harness named by KAMINEX_SERVERS_JSON (or BUILD_DIR/harness/servers.json),
or starts one of its own in a temporary folder and stops it afterwards. Prints the median
seconds, the ratio Kaminex/lftp (goal <= 1.0) with the ratio of each round, and one JSON line.
"""
import argparse
import json
import os
import random
import re
import shutil
import statistics
import sys
import tempfile
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from benchlib import DelayProxy, run, start_harness, stop_harness  # noqa: E402
FILE_SIZE = 4096
RUN_TIMEOUT = 900
SCENARIOS = ("download", "download again", "upload", "upload again")
OURS, THEIRS = "Kaminex", "lftp"


class ServerLog:
    """What vsftpd logged since the last mark: the commands by verb and the files moved."""

    def __init__(self, path):
        self.path = path
        self.offset = os.path.getsize(path)

    def mark(self):
        self.offset = os.path.getsize(self.path)

    def since_mark(self):
        # vsftpd logs the QUIT before it answers, but give a lagging session a moment.
        time.sleep(0.2)
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        self.offset += len(data)
        text = data.decode(errors="replace")
        verbs = {}
        for verb in re.findall(r'FTP command: Client "[^"]*", "([^\s"]+)', text):
            verbs[verb.upper()] = verbs.get(verb.upper(), 0) + 1
        moved = len(re.findall(r"\] OK (?:DOWNLOAD|UPLOAD):", text))
        failed = re.findall(r"\] (FAIL \w+:.*)", text)
        return verbs, moved, failed


def folder_layout(folders):
    """Relative folder paths: about a fifth at the top, the rest spread below them."""
    tops = max(1, round(folders / 5))
    layout = [f"t{k:02d}" for k in range(tops)]
    for j in range(folders - tops):
        layout.append(os.path.join(layout[j % tops], f"s{j // tops}"))
    return layout


def make_tree(top, files, folders, seed):
    rng = random.Random(seed)
    layout = folder_layout(folders)
    for folder in layout:
        os.makedirs(os.path.join(top, folder))
    for i in range(files):
        with open(os.path.join(top, layout[i % folders], f"f{i:05d}"), "wb") as f:
            f.write(rng.randbytes(FILE_SIZE))


def give_to(top, uid, gid):
    """Makes a tree in vsftpd's root the server user's, as the tests do."""
    os.lchown(top, uid, gid)
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            os.lchown(os.path.join(folder, name), uid, gid)


def reset(folder, owner=None):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    if owner:
        os.lchown(folder, *owner)


def snapshot(top):
    folders, files = set(), {}
    for folder, dirs, names in os.walk(top):
        for name in dirs:
            folders.add(os.path.relpath(os.path.join(folder, name), top))
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, top)] = f.read()
    return folders, files


def check_equal(expected_top, got_top, what):
    """Stops the run unless both trees hold the same folders and files with the same bytes."""
    want_dirs, want_files = snapshot(expected_top)
    got_dirs, got_files = snapshot(got_top)
    problems = []
    problems += [f"folder missing: {p}" for p in sorted(want_dirs - got_dirs)]
    problems += [f"folder extra: {p}" for p in sorted(got_dirs - want_dirs)]
    problems += [f"file missing: {p}" for p in sorted(want_files.keys() - got_files.keys())]
    problems += [f"file extra: {p}" for p in sorted(got_files.keys() - want_files.keys())]
    problems += [f"bytes differ: {p}" for p in sorted(want_files.keys() & got_files.keys())
                 if want_files[p] != got_files[p]]
    if problems:
        sys.exit(f"{what}: the trees differ in {len(problems)} places\n  "
                 + "\n  ".join(problems[:20]))


def per_file(verbs, files):
    return ", ".join(f"{verb} {n / files:.3g}" for verb, n in sorted(verbs.items()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--folders", type=int, default=50)
    parser.add_argument("--delay", type=int, default=0, metavar="MS")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--lftp-only", action="store_true",
                        help="time lftp alone (checks the tree, reset and compare machinery)")
    args = parser.parse_args()
    if args.files < 1 or args.folders < 1 or args.rounds < 1:
        sys.exit("--files, --folders and --rounds must be at least 1")
    cli = os.path.join(args.build, "src", "app", "kaminex-cli")
    if not args.lftp_only and not os.access(cli, os.X_OK):
        sys.exit(f"{cli} not built (cmake --build {args.build} --target kaminex-cli)")
    if not shutil.which("lftp"):
        sys.exit("lftp not installed (apt-get install lftp)")

    servers_json, own_run = start_harness(args.build)
    with open(servers_json) as f:
        s = json.load(f)
    port, user, password, root = (s["vsftpd_port"], s["vsftpd_user"], s["vsftpd_password"],
                                  s["vsftpd_root"])
    owner = (int(s["vsftpd_uid"]), int(s["vsftpd_gid"]))
    src_name, up_name = f"kx-mirror-src-{os.getpid()}", f"kx-mirror-up-{os.getpid()}"
    server_src, server_up = os.path.join(root, src_name), os.path.join(root, up_name)
    work = tempfile.mkdtemp(prefix="kx-mirror-bench-",
                            dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    master, local = os.path.join(work, "tree"), os.path.join(work, "target")
    try:
        make_tree(master, args.files, args.folders, args.seed)
        shutil.copytree(master, server_src)
        give_to(server_src, *owner)
        log = ServerLog(s["vsftpd_log"])
        if args.delay:
            proxy = DelayProxy(int(port), args.delay)
            port = str(proxy.port)

        base = (f"ftp://{urllib.parse.quote(user, safe='')}:{urllib.parse.quote(password, safe='')}"
                f"@127.0.0.1:{port}/")

        def ours(direction, name):
            return [cli, "mirror", direction, base + name, local if direction == "--down" else master]

        def lftp(mirror):
            return ["lftp", "-e", "set ftp:passive-mode on; set ssl:verify-certificate no; "
                    f"set ftp:ssl-allow no; {mirror}; quit",
                    "-u", f"{user},{password}", "-p", port, "127.0.0.1"]

        commands = {
            OURS: {"download": ours("--down", src_name), "upload": ours("--up", up_name)},
            THEIRS: {"download": lftp(f"mirror {src_name} {local}"),
                     "upload": lftp(f"mirror -R {master} {up_name}")},
        }
        tools = (THEIRS,) if args.lftp_only else (OURS, THEIRS)
        walls = {tool: {sc: [] for sc in SCENARIOS} for tool in tools}
        counts = {tool: {} for tool in tools}

        def timed(tool, scenario, cmd, expected, got):
            log.mark()
            walls[tool][scenario].append(run(cmd, RUN_TIMEOUT)[0])
            verbs, moved, failed = log.since_mark()
            check_equal(expected, got, f"{tool} {scenario}")
            counts[tool][scenario] = {"verbs": verbs, "moved": moved, "failed": failed}

        for _ in range(args.rounds):
            for tool in tools:
                reset(local)
                timed(tool, "download", commands[tool]["download"], server_src, local)
                timed(tool, "download again", commands[tool]["download"], server_src, local)
                reset(server_up, owner)
                timed(tool, "upload", commands[tool]["upload"], master, server_up)
                timed(tool, "upload again", commands[tool]["upload"], master, server_up)

        print(f"mirror: {args.files} files of {FILE_SIZE // 1024} KiB in {args.folders} folders, "
              f"{args.rounds} rounds" + (f", delay {args.delay} ms each way" if args.delay else ""))
        print(f"{'scenario':<16}{OURS + ' s':>11}{THEIRS + ' s':>9}{'ratio':>8}  per round")
        result = {"bench": "mirror", "files": args.files, "folders": args.folders,
                  "rounds": args.rounds, "delay_ms": args.delay, "scenarios": {}}
        for scenario in SCENARIOS:
            theirs = statistics.median(walls[THEIRS][scenario])
            entry = {"lftp_s": round(theirs, 3), "lftp_rounds": walls[THEIRS][scenario]}
            if args.lftp_only:
                print(f"{scenario:<16}{'-':>11}{theirs:>9.2f}{'-':>8}")
            else:
                mine = statistics.median(walls[OURS][scenario])
                rounds = [a / b for a, b in zip(walls[OURS][scenario], walls[THEIRS][scenario])]
                print(f"{scenario:<16}{mine:>11.2f}{theirs:>9.2f}{mine / theirs:>8.2f}  "
                      + " ".join(f"{r:.2f}" for r in rounds))
                entry.update({"kaminex_s": round(mine, 3), "kaminex_rounds": walls[OURS][scenario],
                              "ratio": round(mine / theirs, 3)})
            result["scenarios"][scenario] = entry
        print("  goal: ratio <= 1.0 (Kaminex's seconds over lftp's)")
        print("vsftpd's log, last round: commands per file (login included) and files moved")
        for scenario in SCENARIOS:
            for tool in tools:
                c = counts[tool][scenario]
                total = sum(c["verbs"].values())
                print(f"  {scenario:<15}{tool:<8} {total / args.files:5.2f}/file, "
                      f"{c['moved']} moved  ({per_file(c['verbs'], args.files)})")
                if c["failed"]:
                    print(f"    {len(c['failed'])} refused by vsftpd, first: {c['failed'][0]}")
                result["scenarios"][scenario][tool.lower() + "_commands"] = c["verbs"]
                result["scenarios"][scenario][tool.lower() + "_moved"] = c["moved"]
        for entry in result["scenarios"].values():
            for key in ("lftp_rounds", "kaminex_rounds"):
                if key in entry:
                    entry[key] = [round(w, 3) for w in entry[key]]
        print(json.dumps(result, separators=(",", ":")))
    finally:
        shutil.rmtree(server_src, ignore_errors=True)
        shutil.rmtree(server_up, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
        stop_harness(own_run)


if __name__ == "__main__":
    main()
