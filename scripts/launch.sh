#!/usr/bin/env bash
# Runs a built Sparkvale. Builds nothing.
# Usage: scripts/launch.sh PATH-TO-SPARKVALE [SECONDS [SCREENSHOT]]
# On a desktop it simply runs the program (click to end it). Without a
# display (no DISPLAY, no WAYLAND_DISPLAY) it says so and runs the program
# on a private Xvfb with openbox: once the window is shown and drawn it waits
# SECONDS (default 5), saves a screenshot to SCREENSHOT (default
# screenshot.png beside the program, replaced by each run), prints its path,
# and ends the program with a click.
set -euo pipefail
usage="usage: scripts/launch.sh PATH-TO-SPARKVALE [SECONDS [SCREENSHOT]]"
[ $# -ge 1 ] && [ $# -le 3 ] || { echo "$usage" >&2; exit 2; }
program=$1
seconds=${2:-5}
[[ $seconds =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "launch.sh: SECONDS must be a number, not '$seconds'; $usage" >&2; exit 2; }
shot=$(realpath -m -- "${3:-$(dirname "$program")/screenshot.png}")
[ -x "$program" ] || { echo "launch.sh: $program is not an executable; build first (scripts/build.sh)" >&2; exit 1; }

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

echo "launch.sh: no DISPLAY and no WAYLAND_DISPLAY: running on a private Xvfb with openbox for ${seconds} s"
for tool in Xvfb openbox xdotool xdpyinfo import compare; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "launch.sh: $tool is missing (scripts/setup.sh virtual-screen installs it)" >&2; exit 1; }
done

# shellcheck source=private_display.sh
. "$(dirname "$0")/private_display.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-launch.XXXXXX")
# shellcheck disable=SC2317,SC2329  # run by the EXIT trap below; shellcheck 0.9 takes it for unreachable, 0.11 for never called
cleanup() {
  stop_tracked
  rm -rf "$scratch"
}
trap cleanup EXIT
start_private_display 1024x768 "$scratch/xvfb.log" || exit 1
unset SDL_VIDEODRIVER

"$program" </dev/null &
app=$!
track "$app"
ended() { ! running_child "$app"; }
report_early_end() {
  wait_for_exit "$app" 0 || true
  echo "launch.sh: sparkvale ended by itself with status $exit_status" >&2
  exit "$exit_status"
}
# Shown: its window is mapped. Drawn: some pixel of the screen is lit (the
# full-screen window and the desktop behind it are black until then).
# shellcheck disable=SC2317,SC2329  # shown and drawn are run by wait_until, which shellcheck does not follow
shown() { ended || find_shown_window '^Sparkvale$'; }
# shellcheck disable=SC2317,SC2329  # (as shown)
drawn() { ended || { screenshot "$scratch/screen.png" && [ "$(count_lit 1024x768+0+0 "$scratch/screen.png")" -gt 0 ]; }; }
wait_until 30 shown || { echo "launch.sh: no window of sparkvale's was shown within 30 s" >&2; exit 1; }
wait_until 30 drawn || echo "launch.sh: sparkvale drew nothing within 30 s" >&2
ended && report_early_end
sleep "$seconds"
ended && report_early_end

screenshot "$scratch/screen.png"
mkdir -p "$(dirname "$shot")"
mv -f "$scratch/screen.png" "$shot"
echo "launch.sh: screenshot saved to $shot"
# Not the middle of the screen: the pointer starts there, and --sync waits
# for a movement.
xdotool mousemove --sync 300 200 click 1
if ! wait_for_exit "$app" 5; then
  echo "launch.sh: sparkvale did not end within 5 s of the click" >&2
  exit 1
fi
echo "launch.sh: sparkvale ended with status $exit_status after the click"
exit "$exit_status"
