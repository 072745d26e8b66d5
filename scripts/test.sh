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

# Each part of the tests runs even where one before it failed, so that one
# run tells of them all; the status is the first failure's, named at the end.
failed=()
part() {  # NAME FOLDER CTEST-ARGUMENTS...
  local name=$1 folder=$2 status=0
  shift 2
  (cd "$folder" && ctest --output-on-failure "$@") || status=$?
  [ "$status" -eq 0 ] || failed+=("$name (status $status)")
  [ "$status" -eq 0 ] || first=${first:-$status}
}

bash scripts/build.sh build
part "the normal build's tests" build -j"$(nproc)" -LE releases
# The tree on Debian 13 and unstable, in roots of those releases made once
# and kept (tests/releases/): apart, as their builds take every core.
part "the releases' tests" build -j6 -L releases

bash scripts/build.sh build-sanitize -DSPARKVALE_SANITIZE=ON -DSPARKVALE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 part "the sanitizer build's tests" build-sanitize -j"$(nproc)"

if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: failed: $(printf '%s; ' "${failed[@]}" | sed 's/; $//')" >&2
  exit "$first"
fi
echo "test.sh: every part passed"
