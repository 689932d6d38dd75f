#!/usr/bin/env bash
# The gauge bench's browser test: the native build's gaugebench driven by
# Playwright in Debian's Chromium, headless.  Run after the native build
# (scripts/test.sh does).  Pictures go to build/native/gaugebench/test-results/.
set -euo pipefail
cd "$(dirname "$0")/.."
export GAUGEBENCH="$PWD/build/native/gaugebench/gaugebench"
export GAUGEBENCH_MODULES="$PWD/build/native/modules"
export GAUGEVIEW="$PWD/build/native/gaugeview/gaugeview"
export GAUGEBENCH_FIXTURES="$PWD/build/native/fixtures"
export GAUGEBENCH_TABLE="$PWD/gauges/boost/turvane.cfg"
export GAUGEBENCH_OUTPUT="$PWD/build/native/gaugebench/test-results"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
PATH="$(scripts/node-dir):$PATH"   # a Node.js as new as Playwright asks for
cd gaugebench
exec node_modules/.bin/playwright test --config tests/playwright.config.js "$@"
