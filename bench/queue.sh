#!/usr/bin/env bash
# Upload-queue benchmark under a private virtual display: a 20,000-file drop
# and global-path keystrokes through the real executable.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd tests/e2e && [ -d node_modules ] || npm ci --no-audit --no-fund)
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" node bench/queue.mjs "$@"
