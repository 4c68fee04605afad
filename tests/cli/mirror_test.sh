#!/usr/bin/env bash
# kaminex-cli mirror --down and --up against one harness server (vsftpd with EUC-JP names on its
# disk, or pyftpdlib with UTF-8 names): a tree with Japanese names, nested and empty folders,
# empty files and a file of several MiB. After the first run the trees are equal, a second run
# transfers nothing, a change on the source side transfers only that file, extras on the
# target side are deleted except those "MirrorNotDel" keeps (a host registered in an INI file),
# --dry-run and --no-delete change nothing they should not. Exit 77 when the server is absent.
set -uo pipefail
cli=${1:?usage: mirror_test.sh KAMINEX_CLI vsftpd|pyftpd}
server=${2:?usage: mirror_test.sh KAMINEX_CLI vsftpd|pyftpd}
# shellcheck source=../support/ftp_server_env.sh
source "$(dirname "$0")/../support/ftp_server_env.sh"
work=mirror-$$
scratch=$(mktemp -d)
# shellcheck source=../support/cli_checks.sh
source "$(dirname "$0")/../support/cli_checks.sh"
trap 'rm -rf "$scratch" "${root:?}/$work"' EXIT
if [ "$server" = vsftpd ]; then enc=euc_jp code=euc code_index=1; else enc=utf-8 code=utf8 code_index=4; fi
base="ftp://$user:$password@127.0.0.1:$port"
opts=(--name-code "$code")

# The server's tree, names in the server's code.
python3 - "$root/$work/src" "$enc" <<'PY'
import os, random, sys
top, enc = sys.argv[1], sys.argv[2]
def path(*parts):
    return os.path.join(top.encode(), *[p.encode(enc) for p in parts])
rnd = random.Random(7)
for d in [(), ("日本語フォルダ",), ("日本語フォルダ", "深い"), ("空",), ("a", "b", "c")]:
    os.makedirs(path(*d), exist_ok=True)
files = {("表.txt",): "表示テキスト\n", ("日本語フォルダ", "メモ.txt"): "かな\n",
         ("日本語フォルダ", "深い", "空.dat"): "", ("a", "b", "c", "x.bin"): "x" * 1000}
for parts, text in files.items():
    with open(path(*parts), "wb") as f:
        f.write(text.encode(enc))
with open(path("big.bin"), "wb") as f:
    f.write(rnd.randbytes(5 * 1024 * 1024 + 17))
PY
chown -R "${KAMINEX_VSFTPD_UID:-$(id -u)}:${KAMINEX_VSFTPD_GID:-$(id -g)}" "$root/$work" 2>/dev/null
[ "$server" = vsftpd ] && chown -R "$KAMINEX_VSFTPD_UID:$KAMINEX_VSFTPD_GID" "$root/$work"

# Both trees with names as text (the server's decoded), folders included; files with bytes.
equal() {  # server folder, local folder, what
  python3 - "$1" "$2" "$enc" <<'PY' && pass || fail "$3: trees differ"
import hashlib, os, sys
def tree(top, enc):
    out = {}
    for d, dirs, files in os.walk(top.encode()):
        rel = os.path.relpath(d, top.encode())
        for n in dirs:
            out[os.path.normpath(os.path.join(rel, n)).decode(enc)] = "dir"
        for n in files:
            with open(os.path.join(d, n), "rb") as f:
                out[os.path.normpath(os.path.join(rel, n)).decode(enc)] = hashlib.sha1(f.read()).hexdigest()
    return out
a, b = tree(sys.argv[1], sys.argv[3]), tree(sys.argv[2], "utf-8")
if a != b:
    print("only on the server:", sorted(set(a) - set(b)), "only here:", sorted(set(b) - set(a)),
          "differ:", sorted(k for k in set(a) & set(b) if a[k] != b[k]))
    sys.exit(1)
PY
}
count() {  # file, fixed text: how many lines hold it
  grep -caF -- "$2" "$1"
}

local_dir="$scratch/local"
# A dry run plans and changes nothing on either side.
run 0 mirror --down --dry-run "$base/$work/src" "$local_dir"
has "$scratch/out" "download     /$work/src/big.bin -> $local_dir/big.bin" "dry run lists the downloads"
has "$scratch/out" "日本語フォルダ/深い/空.dat" "dry run names in Japanese"
[ -e "$local_dir" ] && fail "a dry run made the local folder" || pass

# Into an empty folder, then nothing, then one change.
run 0 mirror --down -v "$base/$work/src" "$local_dir"
equal "$root/$work/src" "$local_dir" "first download"
[ -d "$local_dir/空" ] && pass || fail "the empty folder did not arrive"
run 0 mirror --down -v "$base/$work/src" "$local_dir"
[ "$(count "$scratch/err" "RETR")" = 0 ] && pass || fail "second download transferred: $(grep RETR "$scratch/err")"
has "$scratch/err" "↓×新しくない：big.bin" "second download compares"
printf 'changed\n' >>"$root/$work/src/a/b/c/x.bin"
touch -d '+10 minutes' "$root/$work/src/a/b/c/x.bin"
printf 'extra\n' >"$local_dir/extra.txt"
mkdir -p "$local_dir/a/extra-folder/inner" && : >"$local_dir/a/extra-folder/inner/f"
run 0 mirror --down -v "$base/$work/src" "$local_dir"
[ "$(count "$scratch/err" "RETR")" = 1 ] && pass || fail "one change: $(grep RETR "$scratch/err")"
has "$scratch/err" "RETR x.bin" "the changed file"
equal "$root/$work/src" "$local_dir" "download after a change and extras"

# Up into an empty directory, then nothing, then one change and extras on the server.
run 0 mirror --up -v "$base/$work/dst" "$local_dir"  # the directory is made
equal "$root/$work/dst" "$local_dir" "first upload"
run 0 mirror --up -v "$base/$work/dst" "$local_dir"
[ "$(count "$scratch/err" "STOR")" = 0 ] && pass || fail "second upload transferred: $(grep STOR "$scratch/err")"
printf 'more\n' >>"$local_dir/表.txt"
touch -d '+10 minutes' "$local_dir/表.txt"
printf 'x' >"$root/$work/dst/extra.bin"
mkdir -p "$root/$work/dst/extra-dir/in" && : >"$root/$work/dst/extra-dir/in/f"
printf 'k' >"$root/$work/dst/keep.bin"
[ "$server" = vsftpd ] && chown -R "$KAMINEX_VSFTPD_UID:$KAMINEX_VSFTPD_GID" "$root/$work/dst"
run 0 mirror --up -v --no-delete "$base/$work/dst" "$local_dir"
[ -e "$root/$work/dst/extra.bin" ] && pass || fail "--no-delete deleted"
[ "$(count "$scratch/err" "STOR")" = 1 ] && pass || fail "one change up: $(grep STOR "$scratch/err")"

# The same through a host registered in an INI file, whose "MirrorNotDel" keeps keep.bin; the
# password comes from a netrc file, never from the INI.
cat >"$scratch/Kaminex.ini" <<INI
[Version]
IniVersion=164
[Hosts]
Host.Count=1
Host.0=｢mirror-test,127.0.0.1,$port,$user,/$work/dst,,0,0,0,,SITE CHMOD,0,1,1,$code_index,-alL,0,0,0,0,0,0,0,0,0,0,0,0,0,0｣
[MirrorNotDel]
Items.Count=1
Items.0=｢keep*｣
INI
printf 'machine 127.0.0.1 login %s password %s\n' "$user" "$password" >"$scratch/netrc"
chmod 600 "$scratch/netrc"
opts=(--netrc-file "$scratch/netrc")
run 0 mirror --up -v -i "$scratch/Kaminex.ini" -c mirror-test "$local_dir"
[ -e "$root/$work/dst/keep.bin" ] && pass || fail "MirrorNotDel did not keep keep.bin"
has "$scratch/err" "削除非対象：keep.bin" "kept file logged"
rm -f "$root/$work/dst/keep.bin"
equal "$root/$work/dst" "$local_dir" "upload with deletions"
run 2 mirror --up -i "$scratch/Kaminex.ini" -c no-such-host "$local_dir"
has "$scratch/err" "no registered host" "unknown host"

# Failures are failures: an unreadable local folder is skipped, not emptied on the server.
if [ "$(id -u)" != 0 ]; then
  chmod 000 "$local_dir/日本語フォルダ"
  run 1 mirror --up "${opts[@]}" -i "$scratch/Kaminex.ini" -c mirror-test "$local_dir"
  chmod 755 "$local_dir/日本語フォルダ"
  has "$scratch/err" "フォルダーを読めません" "unreadable folder"
fi
opts=(--name-code "$code")
run 1 mirror --down "$base/$work/no-such-dir" "$scratch/other"
has "$scratch/err" "リストを取得できません" "missing remote directory"
run 2 mirror --up "$base/$work/dst" "$scratch/no-such-folder"
grep -qF "$password" "$scratch/err" "$scratch/out" && fail "the password reached the output" || pass

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
