#!/usr/bin/env bash
# Builds and runs every test: the native 32-bit build under AddressSanitizer
# and UBSan, then the Windows build, whose tests run against the real .gau
# files under Wine.  Any failure or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

for preset in native windows; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset"
done

scripts/browser-test.sh           # the gauge bench in Chromium, against the native build
