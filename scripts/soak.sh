#!/usr/bin/env bash
# The long soak: Sparkvale on a private Xvfb with openbox for at least 10
# minutes and at least 300 losses of the full screen (focus moved away or the
# window minimised, at seeded random moments), then a click; the same checks
# as the soak that ctest runs for a minute (tests/real_window/soak_test.sh
# says what they are). Builds the program into the folder given (default:
# build) first. SPARKVALE_SOAK_SEED=N replays a run's choices.
# Usage: scripts/soak.sh [BUILD-DIR [SECONDS [LOSSES]]]   (defaults build, 600, 300)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
scripts/build.sh "$build_dir" >/dev/null
exec bash tests/real_window/soak_test.sh "$build_dir/sparkvale" "${2:-600}" "${3:-300}"
