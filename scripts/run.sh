#!/usr/bin/env bash
# Installs what running needs, builds the program alone (no tests, no
# benchmarks) in the folder build-run, and runs it. Without a display it
# runs it on a virtual screen and saves a screenshot (see launch.sh).
# Usage: scripts/run.sh [--screenshot FILE] [SECONDS]
set -euo pipefail
invoked_from=$PWD
cd "$(dirname "$0")/.."

usage() {
  cat <<'TEXT'
usage: scripts/run.sh [--screenshot FILE] [SECONDS]
Installs what is missing, builds Sparkvale and runs it; a click ends it.
Without a display (no DISPLAY, no WAYLAND_DISPLAY) it runs it on a virtual
screen, waits SECONDS (default 5) once the picture is shown, saves a
screenshot to FILE (default build-run/screenshot.png, replaced by each run)
and ends it with a click.
TEXT
}
refuse() {
  echo "run.sh: $1 (scripts/run.sh --help says what it takes)" >&2
  exit 2
}

seconds=5 seconds_given=""
shot=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --screenshot)
      [ $# -ge 2 ] && [ -n "$2" ] || refuse "--screenshot needs a file name"
      shot=$2
      shift 2
      ;;
    --screenshot=*) shot=${1#--screenshot=}; [ -n "$shot" ] || refuse "--screenshot needs a file name"; shift ;;
    -*) refuse "unknown option '$1'" ;;
    *)
      [ -z "$seconds_given" ] || refuse "unexpected argument '$1'"
      [[ $1 =~ ^[0-9]+([.][0-9]+)?$ ]] || refuse "SECONDS must be a number of seconds, not '$1'"
      seconds=$1 seconds_given=yes
      shift
      ;;
  esac
done
# The screenshot goes where the user asked, relative to where they are.
if [ -n "$shot" ] && [[ $shot != /* ]]; then shot="$invoked_from/$shot"; fi

sets=(run)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then sets+=(virtual-screen); fi
bash scripts/setup.sh "${sets[@]}"
cmake -S . -B build-run -DSPARKVALE_TESTS=OFF -DSPARKVALE_BENCH=OFF >/dev/null
cmake --build build-run -j"$(nproc)" --target sparkvale
exec bash scripts/launch.sh build-run/sparkvale "$seconds" ${shot:+"$shot"}
