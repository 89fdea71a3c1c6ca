#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the C++ tests, the
# page tests, the end-to-end tests against the real executable, the Debian
# package, installed and started once, and the engine for Windows under Wine.
# Each stage's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

timings=()
stage_started=$SECONDS
stage_name=
stage() {
  [ -z "$stage_name" ] || timings+=("$(printf '%5d s  %s' $((SECONDS - stage_started)) "$stage_name")")
  stage_name=$1 stage_started=$SECONDS
  [ -z "$stage_name" ] || echo "== $stage_name"
}
report() {
  stage ""
  printf '%s\n' "== Times" "${timings[@]}" "$(printf '%5d s  in all' "$SECONDS")"
}
trap report EXIT

stage "Set-up and build"
scripts/setup.sh

stage "C++ tests"
ctest --preset default

stage "Page tests"
(cd ui && npm run --silent typecheck && npm test --silent)

stage "End-to-end tests"
bash tests/e2e/run.sh

stage "Linux package"
tests/package/check.sh

stage "Windows engine under Wine"
scripts/windows-tests.sh
