#!/usr/bin/env bash
# Installs what is missing, builds Sparkvale and runs every test: once in a
# normal build, once with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test

bash scripts/build.sh build
(cd build && ctest --output-on-failure -j"$(nproc)")

bash scripts/build.sh build-sanitize -DSPARKVALE_SANITIZE=ON -DSPARKVALE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
# The sanitizers split their options at blanks: the path is quoted for a
# clone whose path holds one.
(cd build-sanitize &&
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=\"$PWD/../tests/lsan.supp\"" UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j"$(nproc)")
