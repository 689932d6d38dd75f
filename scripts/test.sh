#!/usr/bin/env bash
# Builds and runs every test: the native 32-bit build under AddressSanitizer
# and UBSan, and the Windows build, whose tests run against the real .gau
# files under Wine.  The two builds compile side by side (with the Wine
# prefix made meanwhile, the first time), and each test step starts as soon
# as what it needs is built, beside the rest.  Each step's output goes to
# build/test-logs/<step>.log and is shown when the step fails; a step whose
# prerequisite failed does not run.  Any failure or sanitizer report fails
# the run.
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

# step NAME [--after STEP]... COMMAND...: runs the command in the background
# once the steps it comes after have passed, output to its log; its exit
# status goes to <log>.status.  finish: waits for every step, saying how each
# ended as it ends (with the run's time then); fails if one did.
names=() pids=()
step() {
  local name=$1 after=()
  shift
  while [ "$1" = --after ]; do
    after+=("$2")
    shift 2
  done
  (
    for before in "${after[@]}"; do
      until [ -e "$logs/$before.status" ]; do sleep 0.1; done
      if [ "$(cat "$logs/$before.status")" != 0 ]; then
        echo "not run: $before failed" >"$logs/$name.log"
        echo skipped >"$logs/$name.status"
        exit 1
      fi
    done
    status=0
    "$@" >"$logs/$name.log" 2>&1 || status=$?
    echo "$status" >"$logs/$name.status"
    exit "$status"
  ) &
  names+=("$name") pids+=($!)
}
finish() {
  local failed=() pid i name
  while [ ${#pids[@]} -gt 0 ]; do
    pid=
    wait -n -p pid "${pids[@]}" || true
    for i in "${!pids[@]}"; do [ "${pids[$i]}" = "$pid" ] && break; done
    name=${names[$i]}
    unset "pids[$i]" "names[$i]"
    if [ "$(cat "$logs/$name.status" 2>/dev/null)" = 0 ]; then
      printf '  ok    %-16s %4d s  %s\n' "$name" $((SECONDS - started)) "$(tail -n 1 "$logs/$name.log")"
    else
      printf '  FAIL  %-16s %4d s  %s\n' "$name" $((SECONDS - started)) "$(tail -n 1 "$logs/$name.log")"
      failed+=("$name")
    fi
  done
  for name in "${failed[@]}"; do
    echo "== $name ($logs/$name.log)"
    sed 's/^/        /' "$logs/$name.log"
  done
  [ ${#failed[@]} -eq 0 ]
}

# The modules and the test program of a build; nothing the tests do not use.
# native-bench: first what the browser test runs, so that it starts early.
build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1-tests" -j "$jobs"
}
build_bench() {
  cmake --preset native >/dev/null && cmake --build --preset native-browser-test -j "$jobs"
}

# Everything but the test program's cases one by one (ctest's label "case"):
# the program runs as two entries, half of the cases each.  Under Wine one
# more at a time: the Wine tests take turns on two prefixes (scripts/wine-run)
# beside the reproducibility check, which runs no Wine.
run_tests() {
  local extra=0
  [ "$1" = windows ] && extra=1
  ctest --test-dir "build/$1" --label-exclude case --output-on-failure -j $((jobs + extra))
}

step native-bench build_bench
step native-build --after native-bench build native
step windows-build build windows
step wine-prefix scripts/wine-run --prepare
step native-tests --after native-build run_tests native
step windows-tests --after windows-build --after wine-prefix run_tests windows
# Further test steps go here, as: step NAME [--after STEP]... COMMAND [ARGUMENT...]
# The gauge bench in Chromium, against the native build.
step browser-test --after native-bench scripts/browser-test.sh
# The bench page's plain functions (the editor's geometry and history, the
# readings) under Node's own test runner: no build, no browser.
step page-unit "$(scripts/node-dir)/node" --test gaugebench/tests/*.test.mjs
finish

echo "all tests passed in $((SECONDS - started)) s"
