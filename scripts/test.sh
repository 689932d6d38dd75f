#!/usr/bin/env bash
# Builds and runs every test: the native 32-bit build under AddressSanitizer
# and UBSan, and the Windows build, whose tests run against the real .gau
# files under Wine.  The two builds compile side by side (with the Wine
# prefix made meanwhile, the first time), then the test steps run side by
# side.  Each step's output goes to build/test-logs/<step>.log and is shown
# when the step fails.  Any failure or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs=$(nproc)
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
started=$SECONDS

# step NAME COMMAND...: runs the command in the background, output to its log.
# finish: waits for every step begun since the last finish; fails if one did.
names=() pids=()
step() {
  local name=$1
  shift
  "$@" >"$logs/$name.log" 2>&1 &
  names+=("$name") pids+=($!)
}
finish() {
  local failed=0 i
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      printf '  ok    %-16s %s\n' "${names[$i]}" "$(tail -n 1 "$logs/${names[$i]}.log")"
    else
      printf '  FAIL  %-16s %s\n' "${names[$i]}" "$logs/${names[$i]}.log"
      sed 's/^/        /' "$logs/${names[$i]}.log"
      failed=1
    fi
  done
  names=() pids=()
  return "$failed"
}

# The modules and the test program of a build; nothing the tests do not use.
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1-tests" -j "$jobs"
}

# Everything but the test program's cases one by one (ctest's label "case"):
# the whole program runs as one entry.
run_tests() {
  ctest --test-dir "build/$1" --label-exclude case --output-on-failure -j "$jobs"
}

echo "== build"
step native-build build native
step windows-build build windows
step wine-prefix scripts/wine-run --prepare
finish

echo "== test"
step native-tests run_tests native
step windows-tests run_tests windows
# Further test steps go here, as: step NAME COMMAND [ARGUMENT...]
step browser-test scripts/browser-test.sh   # the gauge bench in Chromium, against the native build
finish

echo "all tests passed in $((SECONDS - started)) s"
