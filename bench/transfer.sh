#!/usr/bin/env bash
# Transfer screen benchmark under a private virtual display: 100,000 finished
# items in the history, paging, and a batch (2,000 items unless given) to a
# local S3 sink.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd tests/e2e && [ -d node_modules ] || npm ci --no-audit --no-fund)
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" node bench/transfer.mjs "$@"
