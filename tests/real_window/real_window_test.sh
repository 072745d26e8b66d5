#!/usr/bin/env bash
# Real-window checks on a private Xvfb with openbox.
# Usage: real_window_test.sh CASE PROBE CLOSER [PROGRAM]
#   CASE: picture | close | sigterm | focus | program
#   PROBE: the sdl_probe test program; CLOSER: x_close_request;
#   PROGRAM: sparkvale itself (case "program").
set -euo pipefail
case_name=$1
probe=$2
closer=$3
program=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_session.sh
. "$here/xvfb_session.sh"

# The 640 x 480 picture scaled to fill 1024 x 600 with its aspect kept is
# 800 x 600 at x = 112: black bars of 112 columns on either side.
bar=112
scale_x() { echo $((bar + $1 * 600 / 480)); }

start() {  # READY-LINE COMMAND... ; sets app_pid, app_window
  local ready=$1
  shift
  "$@" >"$work/app.log" 2>"$work/app-errors.log" </dev/null &
  app_pid=$!
  track "$app_pid"
  if [ -n "$ready" ]; then
    wait_for_line "$work/app.log" "$ready" 20 || fail "no '$ready' from the program"
  fi
  wait_for_window '^Sparkvale$' 20 || fail "no visible window named Sparkvale"
  app_window=$window_id
}

geometry() { xwininfo -id "$app_window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
is_full_screen() { [ "$(geometry)" = "${screen_width}x${screen_height}" ]; }
expect_full_screen() {
  wait_until 10 is_full_screen || fail "window is $(geometry), not the full ${screen_width}x${screen_height} screen"
}

# Runs COMMAND... and expects the program to end with status 0 within two
# seconds of the command's start (end_limit_ms).
expect_exit_zero_within_two_seconds() {  # WHAT COMMAND...
  local what=$1
  shift
  local start_ms
  start_ms=$(now_ms)
  "$@" || fail "$what: the command failed"
  wait_for_end "$app_pid" "$start_ms" || fail "$what: still running $(end_limit_ms) ms later"
  [ "$exit_status" -eq 0 ] || fail "$what: exit status $exit_status"
  echo "ok: $what ended the program with status 0 after ${exit_ms} ms"
}

# Screen areas of the picture: the two lines of figures at the top left
# (picture rows 0 to 50), and the star field below them (rows 60 to 479).
figures_area="500x62+$bar+0"
stars_area="800x$((600 - 75))+$bar+75"
shot() {  # N: screenshot to shotN.png
  screenshot "$work/shot$1.png" || fail "no screenshot"
}
# The left half of the star field, which the window to move the focus to
# (at x = 600) leaves uncovered.
left_stars_area="400x$((600 - 75))+$bar+75"
stars() { count_lit "$stars_area" "$work/shot$1.png"; }  # N: lit pixels of the star field in shotN.png
left_stars() { count_lit "$left_stars_area" "$work/shot$1.png"; }  # N
white_figures() { count_colour ffffff "$figures_area" "$work/shot$1.png"; }  # N
figures_on_black() { count_colour 000000 "$figures_area" "$work/shot$1.png"; }  # N

# Not the middle of the screen: the pointer starts there, and xdotool's
# --sync waits for a movement.
click() {
  xdotool mousemove --sync 300 200 click 1
}

# The probe's picture, point by point; prints the first point that differs.
picture_differs() {
  local mid=$((screen_height / 2)) x y expected what actual
  shot 0
  while read -r x y expected what; do
    actual=$(pixel "$x" "$y" "$work/shot0.png")
    if [ "$actual" != "$expected" ]; then
      echo "$what at $x,$y is $actual, not $expected"
      return 0
    fi
  done <<ROWS
0 $mid 000000 left bar
$((bar - 1)) $mid 000000 left bar's inner edge
$((screen_width - bar)) $mid 000000 right bar's inner edge
$((screen_width - 1)) 0 000000 right bar's top
$bar $mid FF0000 red band's first column
$(scale_x 63) $mid FF0000 red band's last column
$(scale_x 64) $mid 00FF00 green just past the red band
$((screen_width / 2)) 0 00FF00 top row of the picture
$((screen_width / 2)) $((screen_height - 1)) 00FF00 bottom row of the picture
$(scale_x 576) $mid 0000FF blue band's first column
$((screen_width - bar - 1)) $mid 0000FF blue band's last column
ROWS
  return 1
}
picture_shown() { ! picture_differs >/dev/null; }

# The program's picture: the figures drawn (white text on an opaque black
# box) and at least MORE-THAN lit pixels in the star field of shotN.png.
frame_with_stars() {  # N MORE-THAN
  shot "$1"
  [ "$(white_figures "$1")" -gt 100 ] && [ "$(stars "$1")" -gt "$2" ]
}
# Paused: the left half of the star field lit alike in two screenshots 0.3 s apart.
paused() {
  shot 4
  sleep 0.3
  shot 5
  [ "$(left_stars 4)" -eq "$(left_stars 5)" ]
}
# Restarted: the figures drawn over fewer lit stars in the left half than LIT.
restarted_below() {  # LIT
  shot 3
  [ "$(white_figures 3)" -gt 100 ] && [ "$(left_stars 3)" -lt "$1" ]
}

case "$case_name" in
  picture)
    start ready "$probe"
    xprop -id "$app_window" WM_NAME | grep -q '"Sparkvale"' || fail "caption: $(xprop -id "$app_window" WM_NAME)"
    xprop -id "$app_window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32 x 32 icon"
    expect_full_screen
    xprop -id "$app_window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "not in the full-screen state"
    # The window manager's last redraw may come after the full screen.
    if ! wait_until 5 picture_shown; then
      keep_work=1
      fail "$(picture_differs) (see $work/shot0.png)"
    fi
    echo "ok: caption, icon, full screen and the scaled picture with its bars"
    expect_exit_zero_within_two_seconds "a click" click
    ;;
  close)
    start ready "$probe"
    expect_exit_zero_within_two_seconds "a close request" "$closer" "$app_window"
    ;;
  sigterm)
    start ready "$probe"
    expect_exit_zero_within_two_seconds "SIGTERM" kill -TERM "$app_pid"
    ;;
  focus)
    start ready "$probe"
    wait_for_line "$work/app.log" "cooperative level 0" 10 || fail "never held the full screen"
    start_helper_window elsewhere 200x80+20+20 || fail "helper window did not appear"
    xdotool windowfocus --sync "$helper_window" || fail "focus not moved to the helper"
    wait_for_line "$work/app.log" "cooperative level 7" 5 || fail "losing focus left the level at 0"
    echo "ok: focus elsewhere makes TestCooperativeLevel report 7"
    xdotool windowactivate --sync "$app_window" 2>/dev/null || xdotool windowfocus --sync "$app_window"
    wait_for_line "$work/app.log" restored 5 || fail "focus back did not give the full screen back"
    [ "$(grep -c 'cooperative level 0' "$work/app.log")" -ge 2 ] || fail "level not 0 again"
    echo "ok: focus back makes it 0 again and the surfaces are restored"
    expect_exit_zero_within_two_seconds "a click after the focus came back" click
    ;;
  program)
    [ -x "$program" ] || fail "no program at '$program'"
    start "" "$program"
    expect_full_screen
    # The fill-rate measurement runs first; then frames with stars and figures.
    if ! wait_until 20 frame_with_stars 1 0; then
      keep_work=1
      fail "no stars under white figures (see $work/shot1.png)"
    fi
    running_child "$app_pid" || fail "sparkvale ended by itself"
    [ "$(pixel 0 $((screen_height / 2)) "$work/shot1.png")" = 000000 ] || fail "no left bar"
    [ "$(figures_on_black 1)" -gt 1000 ] || fail "the figures have no black box"
    stars1=$(stars 1)
    wait_until 10 frame_with_stars 2 "$stars1" || fail "stars do not accumulate: $stars1 lit pixels, then $(stars 2)"
    stars2=$(stars 2)
    echo "ok: stars on black under white figures ($stars1 lit pixels), then more ($stars2)"
    # Focus elsewhere and back: the picture starts again from black.
    start_helper_window elsewhere 200x80+600+400 || fail "helper window did not appear"
    xdotool windowfocus --sync "$helper_window" || fail "focus not moved to the helper"
    wait_until 10 paused || fail "the picture goes on with the focus elsewhere"
    lit_before=$(left_stars 5)
    xdotool windowactivate --sync "$app_window" 2>/dev/null || xdotool windowfocus --sync "$app_window"
    wait_until 10 restarted_below "$lit_before" ||
      fail "focus back did not restart the picture: $lit_before lit pixels in the left half, then $(left_stars 3)"
    echo "ok: focus away and back restarts the picture ($lit_before lit pixels in the left half, then $(left_stars 3))"
    expect_exit_zero_within_two_seconds "a click on sparkvale" click
    [ ! -s "$work/app-errors.log" ] || fail "sparkvale wrote errors: $(cat "$work/app-errors.log")"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
