#!/usr/bin/env bash
# Runs the native test program, built without sanitizers, under valgrind's
# memcheck; any error or leak fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset native-release >/dev/null
cmake --build --preset native-release -j "$(nproc)"
cd build/native-release/tests
# valgrind's x87 emulation computes at 64-bit precision whatever the control
# word says, so the test that the host sets double precision for gauge code
# cannot pass under it; every other case runs.
valgrind --error-exitcode=9 --leak-check=full --errors-for-leak-kinds=definite -q \
  ./ostrel_tests --gtest_brief=1 --gtest_filter='-Host.RunsGaugeCodeAtDoublePrecisionAndRestoresItsOwn'
