#!/usr/bin/env bash
# Browse-screen benchmark under a private virtual display: 100,000 objects on
# moto, the time to the first screen and the longest main-thread task while
# scrolling to the end.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd tests/e2e && [ -d node_modules ] || npm ci --no-audit --no-fund)
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" node bench/browse.mjs "$@"
