#!/usr/bin/env bash
# Real-window checks on a private Xvfb with openbox.
# Usage: real_window_test.sh CASE PROBE CLOSER [PROGRAM]
#   CASE: picture | close | sigterm | focus | program
#   PROBE: the sdl_probe test program; CLOSER: x_close_request;
#   PROGRAM: sparkvale itself (case "program").
set -u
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
  app_window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Sparkvale$' 2>/dev/null | head -n 1)
  [ -n "$app_window" ] || fail "no visible window named Sparkvale"
}

expect_full_screen() {
  local geometry=""
  for _ in $(seq 60); do
    geometry=$(xwininfo -id "$app_window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$geometry" = "${screen_width}x${screen_height}" ] && return 0
    sleep 0.05
  done
  fail "window is $geometry, not the full ${screen_width}x${screen_height} screen"
}

# Runs COMMAND... and expects the program to end with status 0 within two
# seconds of the command's start.
expect_exit_zero_within_two_seconds() {  # WHAT COMMAND...
  local what=$1
  shift
  local start_ms=$(($(date +%s%N) / 1000000))
  "$@" || fail "$what: the command failed"
  wait_for_exit "$app_pid" 2 "$start_ms" || fail "$what: still running 2 s later"
  [ "$exit_status" -eq 0 ] || fail "$what: exit status $exit_status"
  echo "ok: $what ended the program with status 0 after ${exit_ms} ms"
}

# Screen areas of the picture: the two lines of figures at the top left
# (picture rows 0 to 50), and the star field below them (rows 60 to 479).
figures_area="500x62+$bar+0"
stars_area="800x$((600 - 75))+$bar+75"
shot() {  # N: screenshot to shotN.png
  import -window root "$work/shot$1.png" || fail "no screenshot"
}
count_lit() {  # AREA N: pixels of AREA with some red, green or blue in shotN.png
  stream -map rgb -storage-type char -extract "$1" "$work/shot$2.png" - | od -An -v -tx1 -w3 | grep -vc '^ 00 00 00$'
}
count_colour() {  # RRGGBB AREA N: pixels of AREA of exactly that colour in shotN.png
  local bytes
  bytes=$(echo "$1" | sed 's/../ &/g')
  stream -map rgb -storage-type char -extract "$2" "$work/shot$3.png" - | od -An -v -tx1 -w3 | grep -c "^$bytes\$"
}

# Not the middle of the screen: the pointer starts there, and xdotool's
# --sync waits for a movement.
click() {
  xdotool mousemove --sync 300 200 click 1
}

case "$case_name" in
  picture)
    start ready "$probe"
    xprop -id "$app_window" WM_NAME | grep -q '"Sparkvale"' || fail "caption: $(xprop -id "$app_window" WM_NAME)"
    xprop -id "$app_window" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "no 32 x 32 icon"
    expect_full_screen
    xprop -id "$app_window" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "not in the full-screen state"
    sleep 0.3  # let the window manager's last redraw settle
    import -window root "$work/screen.png" || fail "no screenshot"
    mid=$((screen_height / 2))
    while read -r x y expected what; do
      actual=$(pixel "$x" "$y" "$work/screen.png")
      [ "$actual" = "$expected" ] || { keep_work=1; fail "$what at $x,$y is $actual, not $expected (see $work/screen.png)"; }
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
    xmessage -geometry 200x80+20+20 "elsewhere" >"$work/helper.log" 2>&1 &
    track $!
    helper=$(timeout 10 xdotool search --sync --onlyvisible --name '^xmessage$' | head -n 1)
    [ -n "$helper" ] || fail "helper window did not appear"
    xdotool windowfocus --sync "$helper" || fail "focus not moved to the helper"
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
    sleep 2
    kill -0 "$app_pid" 2>/dev/null || fail "sparkvale ended by itself"
    shot 1
    [ "$(pixel 0 $((screen_height / 2)) "$work/shot1.png")" = 000000 ] || fail "no left bar"
    # The figures: white text on an opaque black box near the top left.
    [ "$(count_colour ffffff "$figures_area" 1)" -gt 100 ] || { keep_work=1; fail "no white figures (see $work/shot1.png)"; }
    [ "$(count_colour 000000 "$figures_area" 1)" -gt 1000 ] || fail "the figures have no black box"
    stars1=$(count_lit "$stars_area" 1)
    [ "$stars1" -gt 0 ] || fail "no stars after two seconds"
    sleep 1
    shot 2
    stars2=$(count_lit "$stars_area" 2)
    [ "$stars2" -gt "$stars1" ] || fail "stars do not accumulate: $stars1 lit pixels, then $stars2 a second later"
    echo "ok: stars on black after 2 s ($stars1 lit pixels), more 1 s later ($stars2), white figures on black"
    # Focus elsewhere and back: the picture starts again from black.
    xmessage -geometry 200x80+600+400 "elsewhere" >"$work/helper.log" 2>&1 &
    track $!
    helper=$(timeout 10 xdotool search --sync --onlyvisible --name '^xmessage$' | head -n 1)
    [ -n "$helper" ] || fail "helper window did not appear"
    xdotool windowfocus --sync "$helper" || fail "focus not moved to the helper"
    sleep 0.5
    xdotool windowactivate --sync "$app_window" 2>/dev/null || xdotool windowfocus --sync "$app_window"
    sleep 0.5
    shot 3
    stars3=$(count_lit "$stars_area" 3)
    [ "$stars3" -lt "$stars2" ] || fail "focus back did not restart the picture: $stars2 lit pixels, then $stars3"
    [ "$(count_colour ffffff "$figures_area" 3)" -gt 100 ] || fail "no figures after the focus came back"
    echo "ok: focus away and back restarts the picture ($stars2 lit pixels, then $stars3)"
    expect_exit_zero_within_two_seconds "a click on sparkvale" click
    [ ! -s "$work/app-errors.log" ] || fail "sparkvale wrote errors: $(cat "$work/app-errors.log")"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
