#!/usr/bin/env bash
# What only X11 shows of Sparkvale's window, on a private Xvfb with openbox.
# Usage: x11_window_test.sh CASE PROGRAM X_SIZE_HINTS
#   icon        the window's _NET_WM_ICON holds both images, 32 x 32 then
#               16 x 16, in the icon's colours, transparent at the corners
#   size_limits the window full screen, given a fixed windowed size in its
#               size hints (as SDL 3 gives it whenever a window manager
#               takes the full screen away): within 2 s the hints hold no
#               limits again, and the window still covers the screen
#   and the ends from outside, each: status 1 within 2 s and one line on
#   stderr in the program's own form:
#   server_killed       the X server killed under the running program
#   xkill               xkill on the window (the server drops the program)
#   windowkill          xdotool windowkill, the same through another tool
#   windowclose         xdotool windowclose: the window destroyed
#   windowclose_paused  the same while the full screen is lost, when the
#                       program draws nothing that could fail
set -u
case_name=$1
program=$2
size_hints=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_session.sh
. "$here/xvfb_session.sh"  # Xvfb and openbox
x11_server_pid=${pids[0]}  # the first process it tracks is the X server
[ -x "$program" ] || fail "no program at '$program'"

shown_or_ended() { ! kill -0 "$app_pid" 2>/dev/null || find_shown_window '^Sparkvale$'; }

# Starts the program and waits until its window is shown and has drawn.
launch() {
  # A background job of a script starts with SIGINT ignored; a program run
  # from a terminal starts with the default.
  env --default-signal=INT "$program" >"$work/app.log" 2>"$work/app-errors.log" </dev/null &
  app_pid=$!
  track "$app_pid"
  wait_until 10 shown_or_ended || true
  kill -0 "$app_pid" 2>/dev/null || fail "sparkvale ended at start-up: $(cat "$work/app-errors.log")"
  wait_for_window '^Sparkvale$' 5 || fail "no window named Sparkvale"
  x11_app_window=$window_id
  # Past the fill-rate measurement, into the frames.
  wait_until 10 figures_drawn || fail "no figures on the screen 10 s after the window showed"
}

# Runs ACTION... and expects status 1 within 2 s of its return (the tool's
# own start-up is not the program's), with one line on stderr that matches
# PATTERN.
expect_fatal_line() {  # PATTERN ACTION...
  local pattern=$1 start took
  shift
  "$@" >"$work/action.log" 2>&1 || fail "$case_name: the action failed: $(cat "$work/action.log")"
  start=$(now_ms)
  wait_for_exit "$app_pid" 5 || fail "$case_name: still running 5 s later"
  took=$(($(now_ms) - start))
  [ "$exit_status" -eq 1 ] || fail "$case_name: exit status $exit_status, not 1: $(cat "$work/app-errors.log")"
  [ "$took" -le "$(end_limit_ms)" ] || fail "$case_name: ended only after $took ms"
  [ "$(wc -l <"$work/app-errors.log")" -eq 1 ] && grep -q -- "$pattern" "$work/app-errors.log" ||
    fail "$case_name: expected one line like '$pattern', got: $(cat "$work/app-errors.log")"
  echo "ok: $case_name: status 1 after $took ms; stderr: $(cat "$work/app-errors.log")"
}

lost='^sparkvale: fatal error: the display connection was lost: '
destroyed='^sparkvale: fatal error: .*the window was destroyed by another program'
case "$case_name" in
  icon)
    launch
    xprop -id "$x11_app_window" _NET_WM_ICON >"$work/icon.txt" || fail "no _NET_WM_ICON"
    [ "$(grep -o 'Icon ([0-9]* x [0-9]*)' "$work/icon.txt" | tr '\n' ' ')" = "Icon (32 x 32) Icon (16 x 16) " ] ||
      fail "the icon's images are: $(grep -o 'Icon ([0-9]* x [0-9]*)' "$work/icon.txt" | tr '\n' ' ')"
    # The values themselves: width, height, then 0xAARRGGBB row by row.
    xprop -id "$x11_app_window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' |
      tr ',' '\n' >"$work/icon.values"
    # transparent, navy, olive, yellow, white
    colours="0 4278190208 4286611456 4294967040 4294967295"
    check_image() {  # FIRST-LINE SIZE
      local size=$2
      [ "$(sed -n "$1p" "$work/icon.values")" = "$size" ] && [ "$(sed -n "$(($1 + 1))p" "$work/icon.values")" = "$size" ] ||
        fail "image $size: the header is not $size, $size"
      sed -n "$(($1 + 2)),$(($1 + 1 + size * size))p" "$work/icon.values" >"$work/image$size"
      [ "$(wc -l <"$work/image$size")" -eq $((size * size)) ] || fail "image $size: not $((size * size)) pixels"
      local used
      used=$(sort -un "$work/image$size" | tr '\n' ' ')
      [ "$used" = "$colours " ] || fail "image $size: colours $used, not $colours"
      [ "$(sed -n 1p "$work/image$size")" = 0 ] && [ "$(sed -n "$((size * size))p" "$work/image$size")" = 0 ] ||
        fail "image $size: the corners are not transparent"
      [ "$(sed -n "$(((size / 2) * size + size / 2 + 1))p" "$work/image$size")" = 4294967295 ] ||
        fail "image $size: the centre is not white"
    }
    check_image 1 32
    check_image $((2 + 32 * 32 + 1)) 16
    [ "$(wc -l <"$work/icon.values")" -eq $((2 + 32 * 32 + 2 + 16 * 16)) ] || fail "more than the two images"
    echo "ok: icon: _NET_WM_ICON holds 32 x 32 and 16 x 16, each in transparent, navy, olive, yellow and white"
    kill -TERM "$app_pid"
    wait_for_exit "$app_pid" 5 && [ "$exit_status" -eq 0 ] || fail "SIGTERM after the icon check: status ${exit_status:-none}"
    ;;
  size_limits)
    [ -x "$size_hints" ] || fail "no x_size_hints tool at '$size_hints'"
    launch
    [ "$("$size_hints" "$x11_app_window")" = "no limits" ] ||
      fail "the full-screen window's size hints hold limits: $("$size_hints" "$x11_app_window")"
    "$size_hints" "$x11_app_window" 471 375 || fail "the size hints could not be set"
    limits_lifted() { [ "$("$size_hints" "$x11_app_window")" = "no limits" ]; }
    wait_until 2 limits_lifted || fail "the size hints still hold $("$size_hints" "$x11_app_window") 2 s later"
    sleep 0.5
    geometry=$(xwininfo -id "$x11_app_window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
      /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}')
    [ "$geometry" = "${screen_width}x${screen_height}+0+0" ] || fail "the window is $geometry after the hints were freed"
    echo "ok: size_limits: a fixed 471 x 375 in the size hints taken out again; the window $geometry"
    kill -TERM "$app_pid"
    wait_for_exit "$app_pid" 5 && [ "$exit_status" -eq 0 ] || fail "SIGTERM after the check: status ${exit_status:-none}"
    ;;
  server_killed)
    launch
    expect_fatal_line "$lost" kill -TERM "$x11_server_pid"
    ;;
  xkill)
    launch
    expect_fatal_line "$lost" xkill -id "$x11_app_window"
    ;;
  windowkill)
    launch
    expect_fatal_line "$lost" xdotool windowkill "$x11_app_window"
    ;;
  windowclose)
    launch
    expect_fatal_line "$destroyed" xdotool windowclose "$x11_app_window"
    ;;
  windowclose_paused)
    launch
    start_helper_window sparkvale-elsewhere 200x80+20+400 || fail "no other window to move the focus to"
    timeout 10 xdotool windowactivate --sync "$helper_window" || fail "the focus could not be moved away"
    sleep 0.5
    expect_fatal_line "$destroyed" xdotool windowclose "$x11_app_window"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
