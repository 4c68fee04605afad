#!/usr/bin/env python3
"""Registers the demo server's hosts in the demo's own INI file.

    demo_ini.py --ini build/demo/Kaminex.ini --port 40021

The file is the program's INI format (UTF-8, IniVersion 164, string values between "｢" and
"｣", lists as Key.Count and Key.0, Key.1, ...). The port changes with every run, so the file
is rewritten each time, and only the section Hosts changes: everything else the program saved
there (options, layout, histories) stays byte for byte. Within Hosts, the demo hosts (found by
their names) get the new address and port and keep every other setting the user changed;
missing demo hosts are added at the end; other hosts and groups stay where they are.

Prints the name of the host to connect ("-c") on stdout.
"""

import argparse
import os
import sys

INI_VERSION = 164  # the first version written in UTF-8
OPEN, CLOSE = "｢", "｣"
# A value is read back at most 2047 bytes long; longer Parent and Expanded lists continue
# under Parent.1, Parent.2, ... as the program writes them.
CHUNK_BYTES = 2000

HOST_FIELDS = 30
F_NAME, F_HOST, F_PORT = 0, 1, 2

# (name, start folder, name code, file code): 0 "変換しない" is a Shift_JIS server, 1 EUC.
DEMO_HOSTS = [
    ("Kaminex デモ (Shift_JIS)", "/sjis", 0, 0),
    ("Kaminex デモ (EUC-JP)", "/euc", 1, 1),
]


def host_line(name, host, port, start_dir, name_code, file_code):
    """One host line in the stored field order."""
    fields = {
        0: name, 1: host, 2: str(port), 3: "anonymous", 4: start_dir, 5: "",
        6: "1",            # Anonymous: the mail address of the options is the password
        7: "0", 8: "0", 9: "", 10: "SITE CHMOD", 11: "0",
        12: "1",           # Pasv
        13: "1",           # UseList
        14: str(name_code), 15: "-alL",
        16: "1",           # KeepTimeStamp
        17: "0", 18: "0", 19: "0", 20: str(file_code),
        21: "0",           # SaveCache: the tree is new on every run
        22: "0", 23: "0", 24: "0",
        25: "1",           # MirrorConfirm
        26: "0", 27: "0", 28: "0", 29: "0",
    }
    return ",".join(fields[i] for i in range(HOST_FIELDS))


def unbracket(raw):
    """The program's reading of a string value: "｢v｣", '"v"' or plain."""
    for first, last in ((OPEN, CLOSE), ('"', '"'), ("\udca2", "\udca3")):
        if len(raw) >= len(first) + len(last) and raw.startswith(first) and raw.endswith(last):
            return raw[len(first):len(raw) - len(last)]
    return raw


def section_name(line):
    text = line.strip()
    if text.startswith("[") and "]" in text:
        return text[1:text.index("]")].strip()
    return None


class IniText:
    """The file as lines (line ends kept), with the profile rules for finding values:
    section and key names without regard to ASCII case, the first occurrence counts."""

    def __init__(self, text):
        self.lines = text.splitlines(keepends=True)

    def section_ranges(self, name):
        """(header index, end index) of every section of that name."""
        ranges, current = [], None
        for i, line in enumerate(self.lines):
            found = section_name(line)
            if found is None:
                continue
            if current is not None:
                ranges.append((current, i))
                current = None
            if found.lower() == name.lower():
                current = i
        if current is not None:
            ranges.append((current, len(self.lines)))
        return ranges

    def values(self, name):
        out = {}
        for start, end in self.section_ranges(name):
            for line in self.lines[start + 1:end]:
                if "=" not in line:
                    continue
                key, value = line.split("=", 1)
                out.setdefault(key.strip().lower(), value.strip())
        return out

    def replace_section(self, name, body):
        """Drops every section of that name and puts body (lines) where the first was, or at
        the end of the file."""
        ranges = self.section_ranges(name)
        at = ranges[0][0] if ranges else len(self.lines)
        for start, end in reversed(ranges):
            del self.lines[start:end]
        if at == len(self.lines) and self.lines and not self.lines[-1].endswith("\n"):
            self.lines[-1] += "\r\n"
        self.lines[at:at] = body

    def add_value(self, name, key, value):
        """key=value at the start of the first section of that name (a new one at the end)."""
        ranges = self.section_ranges(name)
        if ranges:
            self.lines.insert(ranges[0][0] + 1, "%s=%s\r\n" % (key, value))
        else:
            self.replace_section(name, ["[%s]\r\n" % name, "%s=%s\r\n" % (key, value)])

    def text(self):
        return "".join(self.lines)


def read_list(values, key):
    """Parent or Expanded with its continuation keys, as fields."""
    text = unbracket(values.get(key.lower(), ""))
    i = 1
    while True:
        more = unbracket(values.get(("%s.%d" % (key, i)).lower(), ""))
        if not more:
            break
        text += "," + more
        i += 1
    return text.split(",") if text else []


def list_lines(key, fields):
    chunks = [""]
    for f in fields:
        if chunks[-1] and len((chunks[-1] + "," + f).encode("utf8", "surrogateescape")) > CHUNK_BYTES:
            chunks.append("")
        chunks[-1] = chunks[-1] + "," + f if chunks[-1] else f
    lines = ["%s=%s%s%s\r\n" % (key, OPEN, chunks[0], CLOSE)]
    lines += ["%s.%d=%s%s%s\r\n" % (key, i, OPEN, c, CLOSE) for i, c in enumerate(chunks) if i]
    return lines


def refreshed_hosts(values, host, port):
    """The Hosts section's lines with the demo hosts at host:port."""
    try:
        count = max(0, int(values.get("host.count", "0")))
    except ValueError:
        count = 0
    items = [unbracket(values.get("host.%d" % i, "")) for i in range(count)]
    parents = read_list(values, "Parent")
    expanded = read_list(values, "Expanded")
    if not parents:
        # Files without Parent put each host under the group listed last before it.
        group = -1
        for i, item in enumerate(items):
            parents.append("-1" if "," not in item else str(group))
            if "," not in item:
                group = i
    if not expanded:
        expanded = ["1"] * len(items)  # what the program shows for a file without the list
    parents += ["-1"] * (len(items) - len(parents))
    expanded += ["0"] * (len(items) - len(expanded))

    for name, start_dir, name_code, file_code in DEMO_HOSTS:
        index = next((i for i, item in enumerate(items)
                      if "," in item and item.split(",", 1)[0] == name), None)
        if index is None:
            items.append(host_line(name, host, port, start_dir, name_code, file_code))
            parents.append("-1")
            expanded.append("0")
        else:
            fields = items[index].split(",")
            fields += [""] * (HOST_FIELDS - len(fields))
            fields[F_HOST], fields[F_PORT] = host, str(port)
            items[index] = ",".join(fields)

    lines = ["[Hosts]\r\n", "Host.Count=%d\r\n" % len(items)]
    lines += ["Host.%d=%s%s%s\r\n" % (i, OPEN, item, CLOSE) for i, item in enumerate(items)]
    lines += list_lines("Parent", parents[:len(items)])
    lines += list_lines("Expanded", expanded[:len(items)])
    return lines


def stored_version(ini):
    try:
        return int(ini.values("Version").get("iniversion", ""))
    except ValueError:
        return None


def update(path, host, port):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        data = b""
    ini = IniText(data.decode("utf8", "surrogateescape"))
    version = stored_version(ini)
    if data and version is not None and version < INI_VERSION:
        # An older file is read as Shift_JIS by the program; it is none of ours.
        os.replace(path, path + ".old")
        print("demo_ini: %s had IniVersion %d; kept as %s.old, starting a new one"
              % (path, version, path), file=sys.stderr)
        ini = IniText("")
        version = None
    fresh = not ini.lines
    if version is None:
        ini.add_value("Version", "IniVersion", str(INI_VERSION))
    ini.replace_section("Hosts", refreshed_hosts(ini.values("Hosts"), host, port))
    if not unbracket(ini.values("Option").get("mailaddress", "")):
        # The demo hosts log in anonymously with the mail address as password; without one
        # the session would ask for a password at every connection.
        ini.add_value("Option", "MailAddress", "\uff62kaminex-demo@localhost\uff63")
    if fresh:
        # The host manager opens on the first demo host.
        ini.replace_section("Connect", ["[Connect]\r\n", "Selected=0\r\n"])

    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(ini.text().encode("utf8", "surrogateescape"))
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ini", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()
    update(args.ini, args.host, args.port)
    print(DEMO_HOSTS[0][0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
