#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the C++ tests, the
# page tests, the end-to-end tests against the real executable, and the
# Debian package, installed and started once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

echo "== C++ tests"
ctest --preset default

echo "== Page tests"
(cd ui && npm run --silent typecheck && npm test --silent)

echo "== End-to-end tests"
bash tests/e2e/run.sh

echo "== Linux package"
tests/package/check.sh

echo "== Windows engine under Wine"
scripts/windows-tests.sh
