#!/usr/bin/env bash
# The screen saver kept off while the picture is shown and let run while the
# full screen is lost, on a private Xvfb with openbox, in two ways:
#   bus  as a desktop's screen saver sees it on the session bus: a private
#        bus with a stand-in for org.freedesktop.ScreenSaver
#        (screen_saver_service). The first call is Inhibit("Sparkvale",
#        "Showing stars"), once shown; minimised: UnInhibit of that cookie;
#        back: Inhibit again; a click ends it with status 0, and the last call
#        is UnInhibit. dbus-monitor watches the same bus; its log is shown
#        when a check fails.
#   x11  with no session bus: the X server's own screen saver, with a time-out
#        of 1 s, as x_screen_saver_state reports it: it does not start while
#        the picture is shown, starts while the window is minimised, stops
#        when it comes back.
# Usage: screen_saver_test.sh bus SPARKVALE SCREEN-SAVER-SERVICE
#        screen_saver_test.sh x11 SPARKVALE X-SCREEN-SAVER-STATE
set -uo pipefail
way=$1
program=$2
helper=$3  # not "tool": the session script loops over that name
if [ "$way" = bus ] && { ! command -v dbus-daemon >/dev/null 2>&1 || ! command -v dbus-monitor >/dev/null 2>&1; }; then
  echo "SKIP: dbus-daemon or dbus-monitor is not installed (package dbus)"
  exit 77
fi
# shellcheck source-path=SCRIPTDIR source=xvfb_session.sh
source "$(dirname "$0")/xvfb_session.sh"

if [ "$way" = x11 ]; then
  xset s 1 0 || fail "the screen saver's time-out could not be set"
  # No session bus: none to autolaunch either.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/sparkvale-test-bus
  state() { "$helper" | cut -d' ' -f1; }
  # Idle for 2 s, twice the time-out, with no input at all.
  saver_after_idle() { sleep 2; state; }
  [ "$(saver_after_idle)" = on ] || fail "the X server's screen saver does not start on its own: $("$helper")"
  xdotool mousemove 5 5
  "$program" >"$work/app.log" 2>"$work/app-errors.log" </dev/null &
  app=$!
  track "$app"
  wait_for_window '^Sparkvale$' 10 || fail "no window named Sparkvale"
  # shellcheck disable=SC2154 # window_id: set by wait_for_window
  sparkvale_window=$window_id
  [ "$(saver_after_idle)" = off ] || fail "the screen saver started while the picture was shown: $("$helper")"
  echo "ok: shown: the screen saver kept off"
  timeout 10 xdotool windowminimize --sync "$sparkvale_window" || fail "the window could not be minimised"
  [ "$(saver_after_idle)" = on ] || fail "the screen saver did not start while minimised: $("$helper")"
  echo "ok: minimised: the screen saver started"
  timeout 10 xdotool windowactivate --sync "$sparkvale_window" || fail "the window could not be brought back"
  [ "$(saver_after_idle)" = off ] || fail "the screen saver started after the window came back: $("$helper")"
  echo "ok: back: the screen saver kept off again"
  xdotool mousemove --sync 300 200 click 1
  wait_for_end "$app" || fail "the program did not end on a click"
  # shellcheck disable=SC2154 # exit_status: set by wait_for_exit
  [ "$exit_status" -eq 0 ] || fail "the program ended with status $exit_status: $(cat "$work/app-errors.log")"
  echo "ok: ended with status 0"
  exit 0
fi

dbus-daemon --session --nofork --print-address=3 3>"$work/bus-address" >"$work/dbus-daemon.log" 2>&1 &
track $!
wait_until 5 test -s "$work/bus-address" || fail "the private session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus-address")
export DBUS_SESSION_BUS_ADDRESS
dbus-monitor --session "interface='org.freedesktop.ScreenSaver'" >"$work/dbus-monitor.log" 2>&1 &
track $!
"$helper" >"$work/calls.txt" 2>"$work/service.log" &
track $!
wait_for_line "$work/calls.txt" ready 5 || fail "the stand-in screen saver did not start"

calls() { grep -v '^ready$' "$work/calls.txt"; }
nth_call_is() { [ "$(calls | sed -n "$1p")" = "$2" ]; }  # N LINE
wait_for_call() {  # N LINE WHAT
  wait_until 10 nth_call_is "$1" "$2" || fail "$3: call $1 is '$(calls | sed -n "$1p")', not '$2'; calls: $(calls | tr '\n' ';')"
}

"$program" >"$work/app.log" 2>"$work/app-errors.log" </dev/null &
app=$!
track "$app"
wait_for_window '^Sparkvale$' 10 || fail "no window named Sparkvale"
# shellcheck disable=SC2154 # window_id: set by wait_for_window
sparkvale_window=$window_id
wait_for_call 1 "Inhibit Sparkvale | Showing stars -> 1" "the picture shown"
echo "ok: shown: $(calls | sed -n 1p)"

timeout 10 xdotool windowminimize --sync "$sparkvale_window" || fail "the window could not be minimised"
wait_for_call 2 "UnInhibit 1" "minimised"
echo "ok: minimised: $(calls | sed -n 2p)"

timeout 10 xdotool windowactivate --sync "$sparkvale_window" || fail "the window could not be brought back"
wait_for_call 3 "Inhibit Sparkvale | Showing stars -> 2" "back"
echo "ok: back: $(calls | sed -n 3p)"

xdotool mousemove --sync 300 200 click 1
wait_for_end "$app" || fail "the program did not end on a click"
# shellcheck disable=SC2154 # exit_status: set by wait_for_exit
[ "$exit_status" -eq 0 ] || fail "the program ended with status $exit_status: $(cat "$work/app-errors.log")"
wait_for_call 4 "UnInhibit 2" "ended"
[ "$(calls | wc -l)" -eq 4 ] || fail "more calls than four: $(calls | tr '\n' ';')"
echo "ok: ended with status 0: $(calls | sed -n 4p)"
