#!/usr/bin/env bash
# Configures and builds Sparkvale into the folder given (default: build).
# Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
shift || true
cmake -S . -B "$build_dir" -DSPARKVALE_WERROR=ON "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
