#!/usr/bin/env bash
# Start-up benchmark under a private virtual display; prints the median time
# from process start to the first painted page.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd tests/e2e && [ -d node_modules ] || npm ci --no-audit --no-fund)
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" node bench/startup.mjs "${1:-7}"
