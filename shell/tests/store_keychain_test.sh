#!/bin/sh
# Runs skiff_store_keychain_test against a real Secret
# Service: a private D-Bus session with its own unlocked keyring, in a scratch
# HOME, so the developer's own keychain is never touched.
# Usage: store_keychain_test.sh path/to/skiff_store_keychain_test
set -eu
tests="$1"
for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "store_keychain_test: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
scratch="$(mktemp -d "${TMPDIR:-/tmp}/skiff-keyring.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run" SKIFF_TEST_PRIVATE_KEYRING=1
unset DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- sh -c '
  printf "skiff-test" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
  keyring=$!
  # Wait until the daemon owns the Secret Service name, so nothing else gets activated for it.
  for _ in $(seq 1 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
    sleep 0.1
  done
  status=0
  "$1" || status=$?
  kill "$keyring" 2>/dev/null || true
  wait "$keyring" 2>/dev/null || true
  exit "$status"
' sh "$tests"
