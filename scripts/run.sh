#!/usr/bin/env bash
# Installs what is missing, builds, and starts Skiff.
set -euo pipefail
cd "$(dirname "$0")/.."
SKIFF_SKIP_TEST_TOOLS=1 scripts/setup.sh

# Chromium's sandbox cannot run as root; the web view then runs without it.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Skiff on a virtual X display (Xvfb)."
  export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" build/skiff
fi
exec build/skiff
