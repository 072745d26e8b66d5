# shellcheck shell=bash
# Sourced by the real-window tests: starts a private Xvfb with openbox on a
# free display number, and stops both (and whatever the test registered) on
# exit. Exits 77, which ctest reports as skipped, if the tools are absent.
# The functions come from scripts/private_display.sh (see there); besides:
#   after sourcing: DISPLAY is set; `work` is a scratch folder, removed on
#                   exit unless keep_work=1
#   fail TEXT...    prints "FAIL: TEXT" and the tail of each $work/*.log, exits 1
#   stop_all        stops what was tracked and removes $work (the exit trap)
#   start_x         starts the Xvfb (done once on sourcing)
#   figures_drawn   whether the program's first frame is on the screen
# A test may set screen_width, screen_height and screen_depth before sourcing.
# With xvfb_session_library_only=1 it only defines the helpers and `work`
# (the caller starts its own servers with start_x and track).

# shellcheck source=../../scripts/private_display.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)/private_display.sh"

screen_width=${screen_width:-1024}
screen_height=${screen_height:-600}
screen_depth=${screen_depth:-24}

[ "${xvfb_session_library_only:-0}" = 1 ] ||
  for tool in Xvfb openbox xdotool xprop xwininfo xdpyinfo xmessage import identify stream compare; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (needs xvfb, openbox, xdotool, x11-utils, imagemagick)"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-xvfb.XXXXXX")
stop_all() {
  stop_tracked
  if [ "${keep_work:-0}" != 1 ]; then rm -rf "$work"; fi
}
trap stop_all EXIT

fail() {
  echo "FAIL: $*"
  local log
  for log in "$work"/*.log; do
    if [ -s "$log" ]; then
      echo "--- $log"
      tail -n 20 "$log"
    fi
  done
  exit 1
}

# Whether the program's first frame is on the screen: the two lines of
# figures, white, at the top left of the 640 x 480 picture scaled to the
# screen (black before it; the start-up's fill-rate measurement comes first).
figures_drawn() {
  local picture_width=$((screen_height * 640 / 480)) picture_height=$screen_height bar=0 shot=$work/figures.png
  if [ "$picture_width" -gt "$screen_width" ]; then
    picture_width=$screen_width picture_height=$((screen_width * 480 / 640))
  else
    bar=$(((screen_width - picture_width) / 2))
  fi
  screenshot "$shot" 2>/dev/null || return 1
  local area="$((430 * picture_width / 640))x$((50 * picture_height / 480))+$bar+$(((screen_height - picture_height) / 2))"
  [ "$(count_colour ffffff "$area" "$shot" 2>/dev/null || echo 0)" -gt 50 ]
}

start_x() {
  start_x_server "${screen_width}x${screen_height}x${screen_depth}" "$work/xvfb.log" || fail "Xvfb did not start"
}

[ "${xvfb_session_library_only:-0}" != 1 ] || return 0
start_x
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11
start_window_manager "$work/openbox.log" || fail "openbox did not start"
