#!/usr/bin/env bash
# Key search over 100,000 history records under a private virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd tests/e2e && [ -d node_modules ] || npm ci --no-audit --no-fund)
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" node bench/history_search.mjs "$@"
