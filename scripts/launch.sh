#!/usr/bin/env bash
# Runs a built Sparkvale. Builds nothing.
# Usage: scripts/launch.sh PATH-TO-SPARKVALE [SECONDS]
# On a desktop it simply runs the program (click to end it). Without a
# display (no DISPLAY, no WAYLAND_DISPLAY) it says so, runs the program on a
# private Xvfb with openbox for SECONDS (default 5), saves a screenshot,
# prints the screenshot's path, and ends the program with a click.
set -u
program=${1:?usage: scripts/launch.sh PATH-TO-SPARKVALE [SECONDS]}
seconds=${2:-5}
[ -x "$program" ] || { echo "launch.sh: $program is not an executable; build first (scripts/build.sh)" >&2; exit 1; }

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

echo "launch.sh: no DISPLAY and no WAYLAND_DISPLAY: running on a private Xvfb with openbox for ${seconds} s"
for tool in Xvfb openbox xdotool xdpyinfo import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "launch.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT

# shellcheck source=private_display.sh
source "$(dirname "$0")/private_display.sh"
start_private_display 1024x768 /dev/null || exit 1

"$program" </dev/null &
app=$!
pids+=("$app")
sleep "$seconds"
if ! kill -0 "$app" 2>/dev/null; then
  wait "$app"
  status=$?
  echo "launch.sh: sparkvale ended by itself with status $status" >&2
  exit "$status"
fi
shot=$(mktemp "${TMPDIR:-/tmp}/sparkvale-screen.XXXXXX.png")
import -window root "$shot" && echo "launch.sh: screenshot saved to $shot"
xdotool mousemove --sync 300 200 click 1
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$app" 2>/dev/null; then
  echo "launch.sh: sparkvale did not end after the click" >&2
  exit 1
fi
wait "$app"
status=$?
echo "launch.sh: sparkvale ended with status $status after the click"
exit "$status"
