#!/usr/bin/env python3
"""The demo FTP server that scripts/run.sh starts beside the program.

It builds a sample tree afresh in DIR/tree and serves it on 127.0.0.1 to anonymous users:
/sjis holds names in Shift_JIS bytes and Shift_JIS text, /euc the same in EUC-JP, both with
text files in the three Japanese codes (CR LF line ends) and a small binary file. Only the
folders アップロード (one per code) take uploads. The port is chosen by the system; it is
written to --port-file (whole, by a rename) and printed on stdout as "port N".

The server stops on SIGTERM or SIGINT, and by itself when the process named by --watch-pid
(by default its parent) ends, so that it never outlives the program it serves.

Needs Debian's python3-pyftpdlib (run it with /usr/bin/python3).
"""

import argparse
import logging
import os
import shutil
import signal
import sys
import threading
import time
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.ioloop import AsyncChat
from pyftpdlib.servers import ThreadedFTPServer

# Written beside the tree when this script creates it: a folder without it is never replaced.
MARKER = ".kaminex-demo"
UPLOAD = "アップロード"
# Names and contents keep one fixed date, so that listings look alike on every run.
SAMPLE_TIME = time.mktime((2024, 4, 1, 10, 30, 0, 0, 0, -1))

README = """Kaminex デモ FTP サーバーへようこそ。
このフォルダのファイル名は {code} で書かれています。
ファイルをダウンロードしたり、「{upload}」フォルダへアップロードしたりしてみてください。
アップロードしたファイルは、次にデモを起動すると消えます。
"""

PROSE = """吾輩は猫である。名前はまだ無い。
どこで生れたかとんと見当がつかぬ。
東京〜大阪間の新幹線は約２時間３０分です。
ソ・表・能の２バイト目は、Shift_JIS では「\\」と同じ 0x5C です。
"""

HALF_WIDTH = """ｶﾀｶﾅ ﾃﾞ ｶｶﾚﾀ ﾌｧｲﾙ ﾃﾞｽ｡
半角カナは {code} でも読めます。
"""

CSV = """日付,予定,場所
2024/04/01,入社式,東京本社
2024/04/02,研修,大阪支店
"""

SOFTWARE = """ソフトウェア一覧
表計算ソフト
ワープロソフト
"""

MINUTES = """会議録
議題：新しい FTP クライアントの導入について
結論：漢字コードの変換が確実なものを選ぶ。
"""


def text_bytes(text, codec):
    """Text in codec with CR LF line ends, as a Windows user's files have them."""
    return text.replace("\n", "\r\n").encode(codec)


def binary_bytes():
    """Every byte value, CR and LF among them: a text-mode transfer would change it."""
    return bytes(range(256)) * 16


def sample_files(name_codec, text_codec, code_caption):
    """(relative path as text, content bytes or None for a folder) for one folder."""
    return [
        ("はじめにお読みください.txt",
         text_bytes(README.format(code=code_caption, upload=UPLOAD), text_codec)),
        ("日本語のファイル.txt", text_bytes(PROSE, text_codec)),
        ("東京〜大阪.txt", text_bytes(PROSE.splitlines()[2] + "\n", text_codec)),
        ("ｶﾀｶﾅ.txt", text_bytes(HALF_WIDTH.format(code=code_caption), text_codec)),
        ("資料", None),
        ("資料/会議録.txt", text_bytes(MINUTES, text_codec)),
        ("資料/予定表.csv", text_bytes(CSV, text_codec)),
        ("資料/ソフトウェア一覧.txt", text_bytes(SOFTWARE, text_codec)),
        ("文字コード", None),
        ("文字コード/Shift_JIS.txt", text_bytes(PROSE, "shift_jis")),
        ("文字コード/EUC-JP.txt", text_bytes(PROSE, "euc_jp")),
        ("文字コード/ISO-2022-JP.txt", text_bytes(PROSE, "iso2022_jp")),
        ("バイナリ.bin", binary_bytes()),
        (UPLOAD, None),
    ]


# Top-level folder (ASCII), the code of its names and of its text files, and the caption
# the read-me uses.
FOLDERS = [
    ("sjis", "shift_jis", "shift_jis", "Shift_JIS"),
    ("euc", "euc_jp", "euc_jp", "EUC-JP"),
]


def build_tree(tree):
    """Creates the sample tree below tree (bytes path); returns the upload folders."""
    os.mkdir(tree)
    uploads = []
    for top, name_codec, text_codec, caption in FOLDERS:
        base = os.path.join(tree, top.encode())
        os.mkdir(base)
        for relative, content in sample_files(name_codec, text_codec, caption):
            path = os.path.join(base, *[p.encode(name_codec) for p in relative.split("/")])
            if content is None:
                os.mkdir(path)
            else:
                with open(path, "wb") as f:
                    f.write(content)
            if relative == UPLOAD:
                uploads.append(path)
    for folder, dirs, files in os.walk(tree, topdown=False):
        for name in dirs + files:
            os.utime(os.path.join(folder, name), (SAMPLE_TIME, SAMPLE_TIME))
    return uploads


def fresh_tree(folder):
    """folder/tree, rebuilt from nothing; an existing tree is replaced only when this script
    made it (the marker beside it)."""
    folder = os.fsencode(os.path.abspath(folder))
    tree = os.path.join(folder, b"tree")
    marker = os.path.join(folder, MARKER.encode())
    os.makedirs(folder, exist_ok=True)
    if os.path.lexists(tree):
        if not os.path.exists(marker):
            raise SystemExit("demo_server: %s exists and was not made by this script; "
                             "not replacing it" % os.fsdecode(tree))
        shutil.rmtree(tree)
    with open(marker, "w") as f:
        f.write("The sample tree beside this file is rebuilt by scripts/demo/demo_server.py.\n")
    uploads = build_tree(tree)
    return tree, uploads


class DemoAuthorizer(DummyAuthorizer):
    """Anonymous read-only, except inside the upload folders; the upload folders themselves
    can be neither removed nor renamed."""

    def __init__(self, uploads):
        super().__init__()
        self.upload_roots = {os.path.normcase(os.fsdecode(u)) for u in uploads}

    def has_perm(self, username, perm, path=None):
        if path is not None and os.path.normcase(path) in self.upload_roots:
            return perm in "elr"
        return super().has_perm(username, perm, path)


def write_port_file(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.replace(tmp, path)


ORIGINAL_PARENT = os.getppid()


def has_ended(pid):
    # The parent's end shows at once as a new parent, even before it is reaped.
    if pid == ORIGINAL_PARENT and os.getppid() != pid:
        return True
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except PermissionError:
        pass
    return False


def watch_process(pid):
    """Stops the server (SIGTERM to itself) once pid has ended."""
    def run():
        while not has_ended(pid):
            time.sleep(0.25)
        os.kill(os.getpid(), signal.SIGTERM)
    threading.Thread(target=run, daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", required=True,
                        help="folder of the demo; the sample tree is rebuilt in DIR/tree")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0 (default): any free port")
    parser.add_argument("--port-file", help="receives the port once the server listens")
    parser.add_argument("--log", help="the server's log (default: standard error)")
    parser.add_argument("--watch-pid", type=int, default=ORIGINAL_PARENT,
                        help="stop when this process ends (default: the parent)")
    args = parser.parse_args()

    logging.basicConfig(filename=args.log, level=logging.INFO,
                        format="%(asctime)s %(message)s")
    tree, uploads = fresh_tree(args.dir)

    authorizer = DemoAuthorizer(uploads)
    root = os.fsdecode(tree)
    authorizer.add_anonymous(root, perm="elr")
    with warnings.catch_warnings():
        # pyftpdlib warns about any write permission for anonymous users: this is meant.
        warnings.simplefilter("ignore", RuntimeWarning)
        for u in uploads:
            authorizer.override_perm("anonymous", os.fsdecode(u), "elradfmwMT", recursive=True)

    class Handler(FTPHandler):
        def push(self, s):
            # Replies name folders too ("257", the "250" of CWD): their bytes go out unchanged.
            AsyncChat.push(self, s.encode("utf8", self.unicode_errors))

    Handler.authorizer = authorizer
    Handler.banner = "Kaminex demo FTP server (Shift_JIS names in /sjis, EUC-JP in /euc)."
    # Names travel as the bytes they are on disk (Shift_JIS, EUC-JP): without this every byte
    # that is no UTF-8 would become U+FFFD on the wire.
    Handler.unicode_errors = "surrogateescape"

    # One thread per session, so that the program's main and sub connection never wait for
    # each other.
    server = ThreadedFTPServer((args.host, args.port), Handler)
    server.join_timeout = 2
    port = server.socket.getsockname()[1]

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(0))
    watch_process(args.watch_pid)
    if args.port_file:
        write_port_file(args.port_file, port)
    print("port %d" % port, flush=True)
    server.serve_forever(handle_exit=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
