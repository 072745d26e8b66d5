#!/usr/bin/env bash
# Configures and builds Sparkvale into the folder given (default: build).
# Extra arguments go to CMake's configure step (a later -DCMAKE_BUILD_TYPE
# wins). The build type is Release, the one the program ships and bench/
# measures: at -O2 the frame's pixel conversion is not vectorised.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
shift || true
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DSPARKVALE_WERROR=ON "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
