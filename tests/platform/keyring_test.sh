#!/usr/bin/env bash
# Host passwords in a real desktop keyring: gnome-keyring-daemon, unlocked with a password on
# stdin, on a private session bus (no desktop needed; runs as root in CI). Runs the keyring
# calls, then the program's save and restart against it, then the calls once it is locked.
# Usage: keyring_test.sh TEST_PLATFORM TEST_TRANSFER. Exit 77 (skipped) without the tools.
set -uo pipefail
platform=${1:?usage: keyring_test.sh TEST_PLATFORM TEST_TRANSFER}
transfer=${2:?usage: keyring_test.sh TEST_PLATFORM TEST_TRANSFER}
for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# The keyring's files and the program's folders in a fresh home, never the user's.
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config
export XDG_CACHE_HOME=$home/cache XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
export KAMINEX_KEYRING_TEST=1
exec dbus-run-session -- bash -c '
  set -uo pipefail
  printf %s "kaminex-keyring-test" |
    gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null || exit 1
  # The daemon may still be taking its bus name when it returns.
  for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "true" && break
    sleep 0.1
  done
  "$0" --gtest_filter="DesktopKeyring.*" || exit 1
  "$1" --gtest_filter="SecretFiles.*" || exit 1
  KAMINEX_KEYRING_LOCK_TEST=1 "$0" --gtest_filter="DesktopKeyring.Locked*"
' "$platform" "$transfer"
