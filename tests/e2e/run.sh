#!/usr/bin/env bash
# Run the end-to-end tests against the real Skiff executable under a private
# Xvfb display. Usage: tests/e2e/run.sh [test files...] (default: all).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
caller_pwd="$PWD"
repo="$(cd "$here/../.." && pwd)"

export SKIFF_BIN="${SKIFF_BIN:-$repo/build/skiff}"
export SKIFF_E2E_ARTIFACTS="${SKIFF_E2E_ARTIFACTS:-$repo/build/e2e-artifacts}"
mkdir -p "$SKIFF_E2E_ARTIFACTS"
SKIFF_E2E_ARTIFACTS="$(cd "$SKIFF_E2E_ARTIFACTS" && pwd)"

if [[ ! -x "$SKIFF_BIN" ]]; then
  echo "run.sh: Skiff executable not found at $SKIFF_BIN (build it or set SKIFF_BIN)" >&2
  exit 2
fi

cd "$here"
if [[ ! -d node_modules || package-lock.json -nt node_modules ]]; then
  npm ci --no-audit --no-fund
  touch node_modules
fi

# Process groups started by the tests register here; whatever is left when
# this script ends (e.g. a test process was killed hard) is killed below.
export SKIFF_E2E_RUNDIR
tmp_root="${TMPDIR:-/tmp}"
tmp_root="${tmp_root%/}"
SKIFF_E2E_RUNDIR="$(mktemp -d "$tmp_root/skiff-e2e-run.XXXXXX")"
xvfb_pid=""
node_pid=""

cleanup() {
  local f pgid d dirs
  if [[ -n "$node_pid" ]] && kill -0 "$node_pid" 2>/dev/null; then
    kill -TERM -- "-$node_pid" 2>/dev/null || true
    wait "$node_pid" 2>/dev/null || true
  fi
  for f in "$SKIFF_E2E_RUNDIR"/pgid.*; do
    [[ -e "$f" ]] || continue
    pgid="" dirs=()
    { read -r pgid; mapfile -t dirs; } <"$f" || true
    [[ "$pgid" =~ ^[0-9]+$ ]] && kill -KILL -- "-$pgid" 2>/dev/null || true
    for d in "${dirs[@]}"; do
      # only the harness's own temporary folders
      if [[ "$d" == "$tmp_root"/skiff-* ]]; then rm -rf -- "$d"; fi
    done
  done
  rm -rf "$SKIFF_E2E_RUNDIR"
  if [[ -n "$xvfb_pid" ]]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks a free display and writes its number to fd 3 once it accepts
# connections.
display_file="$SKIFF_E2E_RUNDIR/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
  3>"$display_file" >"$SKIFF_E2E_ARTIFACTS/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  if grep -q '^[0-9]\+$' "$display_file" 2>/dev/null; then break; fi
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "run.sh: Xvfb exited; see $SKIFF_E2E_ARTIFACTS/xvfb.log" >&2
    exit 2
  fi
  sleep 0.1
done
if ! grep -q '^[0-9]\+$' "$display_file"; then
  echo "run.sh: Xvfb did not report a display within 10 s" >&2
  exit 2
fi
export DISPLAY=":$(head -n1 "$display_file")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
echo "run.sh: Xvfb on $DISPLAY, Skiff at $SKIFF_BIN, artefacts in $SKIFF_E2E_ARTIFACTS"

if [[ $# -gt 0 ]]; then
  tests=()
  for t in "$@"; do
    [[ "$t" = /* ]] || t="$caller_pwd/$t"
    tests+=("$t")
  done
else
  tests=("$here"/*.test.mjs)
fi

# The runner gets its own process group so that a signal to this script can
# take it down together with the test processes it spawned.
# A test that hangs (a program that never ends, a wait without an end) fails
# after ten minutes instead of holding the whole run.
setsid node --test --test-concurrency=1 --test-timeout=600000 "${tests[@]}" &
node_pid=$!
status=0
wait "$node_pid" || status=$?
node_pid=""
exit "$status"
