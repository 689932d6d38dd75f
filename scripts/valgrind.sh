#!/usr/bin/env bash
# Runs the native test program, built without sanitizers, under valgrind's
# memcheck; any error or leak fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j "$(nproc)"
cd build/native-release/tests
valgrind --error-exitcode=9 --leak-check=full --errors-for-leak-kinds=definite -q \
  ./ostrel_tests --gtest_brief=1
