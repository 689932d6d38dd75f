#!/usr/bin/env bash
# Runs the random-panel test (tests/random_panel_test.cpp) at length: all
# eight modules in one host, driven by a seeded random sequence of clicks,
# holds, hostile variable values, failures, lifecycle changes and table
# files, checked step by step against the model of what each gauge must do.
#   scripts/random-panel.sh [--steps N] [--seed S] [--windows]
# Native by default (AddressSanitizer and UBSan, build/native); --windows
# runs the real .gau modules under Wine (build/windows).  Defaults: 100000
# steps, seed 1.  Exit status 0 when every step matches, 1 otherwise, 2 for
# a usage error.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: $0 [--steps N] [--seed S] [--windows]" >&2; exit 2; }
steps=100000 seed=1 preset=native
while [ $# -gt 0 ]; do
  case $1 in
    --steps) [ $# -ge 2 ] || usage; steps=$2; shift 2 ;;
    --seed) [ $# -ge 2 ] || usage; seed=$2; shift 2 ;;
    --windows) preset=windows; shift ;;
    --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) usage ;;
  esac
done
[[ $steps =~ ^[0-9]+$ && $seed =~ ^[0-9]+$ ]] || usage

scripts/setup.sh
cmake --preset "$preset" >/dev/null
# The test program and the modules it loads (the build's modules.txt).
mapfile -t modules <"build/$preset/modules.txt"
cmake --build --preset "$preset" -j 4 --target ostrel_tests "${modules[@]}" >/dev/null
export OSTREL_RANDOM_PANEL_STEPS=$steps OSTREL_RANDOM_PANEL_SEED=$seed
filter=--gtest_filter='RandomPanel.*'
if [ "$preset" = windows ]; then
  cd build/windows/tests
  ../../../scripts/wine-run ./ostrel_tests.exe "$filter" --gtest_brief=1 || exit 1
  exit 0
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build/native/tests
./ostrel_tests "$filter" --gtest_brief=1 || exit 1
