#!/usr/bin/env bash
# Installs what is missing, builds Sparkvale and runs every test: once in a
# normal build (the newer releases' tests last), once with AddressSanitizer
# and UndefinedBehaviorSanitizer.
# The C++ formatting and the shell scripts are checked before anything is
# built.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test
bash scripts/check_format.sh
bash scripts/check_shell.sh

bash scripts/build.sh build
(cd build && ctest --output-on-failure -j"$(nproc)" -LE releases)
# The tree on Debian 13 and unstable, in roots of those releases made once
# and kept (tests/releases/): apart, as their builds take every core.
(cd build && ctest --output-on-failure -j6 -L releases)

bash scripts/build.sh build-sanitize -DSPARKVALE_SANITIZE=ON -DSPARKVALE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
(cd build-sanitize &&
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$(nproc)")
