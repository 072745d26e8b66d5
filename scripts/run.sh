#!/usr/bin/env bash
# Installs what is missing, builds Sparkvale and runs it. Without a display
# it runs on a virtual screen for a few seconds and saves a screenshot
# (see launch.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh build
exec bash scripts/launch.sh build/sparkvale "$@"
