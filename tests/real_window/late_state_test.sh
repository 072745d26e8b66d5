#!/usr/bin/env bash
# The full screen given back before the window goes, under a window manager
# that says a window's full-screen state DELAY ms after it has moved the
# window (x_late_state_wm): later than the program waits for the first
# saying at the start, and later than SDL's own wait after the request to
# leave, which ends as soon as the window moves.
# Usage: late_state_test.sh WAY PROGRAM WINDOW_MANAGER WATCHER
#   WAY     status  how
#   fatal      1    no usable font: the error comes right after the full screen
#                   is asked for, before the window manager has said it is held
#   sigterm    0    SIGTERM once the picture is shown
#   focus      0    the same under a window manager that gives no window the
#                   focus and refuses a program's own request to activate
#                   its window (--no-activation): the program's window must
#                   have taken the focus itself, and its picture run
# Checked: the status, and that after the last "full screen" the watcher saw
# "not full screen" while the window was still mapped.
set -euo pipefail
way=$1
program=$2
window_manager=$3
watcher=$4
delay_ms=300
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed"
  exit 77
fi
xvfb_session_library_only=1
# shellcheck source=xvfb_session.sh
. "$here/xvfb_session.sh"
start_x
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11
wm_options=()
[ "$way" = focus ] && wm_options=(--no-activation)
"$window_manager" "$delay_ms" ${wm_options[@]+"${wm_options[@]}"} >"$work/wm.log" 2>&1 &
track $!
wait_for_line "$work/wm.log" managing 10 || fail "the window manager did not start"
"$watcher" Sparkvale >"$work/watch.log" 2>&1 &
track $!
wait_for_line "$work/watch.log" watching 10 || fail "the window watcher did not start"

environment=()
expected=0
case "$way" in
  fatal)
    printf '<?xml version="1.0"?>\n<fontconfig><dir>%s/no-fonts</dir><cachedir>%s/font-cache</cachedir></fontconfig>\n' \
      "$work" "$work" >"$work/no-fonts.conf"
    mkdir -p "$work/no-fonts"
    environment=(FONTCONFIG_FILE="$work/no-fonts.conf")
    expected=1
    ;;
  sigterm | focus) ;;
  *) echo "unknown way out $way" >&2; exit 2 ;;
esac
env ${environment[@]+"${environment[@]}"} "$program" >"$work/app.log" 2>"$work/app-errors.log" </dev/null &
app_pid=$!
track "$app_pid"
if [ "$way" != fatal ]; then
  wait_for_line "$work/watch.log" "full screen" 20 || fail "$way: the window never became full screen"
  # Past the start-up's fill-rate benchmark: the picture is shown.
  wait_until 10 figures_drawn || fail "$way: no figures on the screen 10 s after the full screen"
  running_child "$app_pid" || fail "$way: the program ended by itself"
  if [ "$way" = focus ]; then
    window=$(xdotool search --name '^Sparkvale$' | head -1)
    [ -n "$window" ] && [ "$(xdotool getwindowfocus)" = "$window" ] ||
      fail "focus: the focus is on window $(xdotool getwindowfocus), not on the program's ${window:-(none found)}"
    echo "ok: focus: the program's window took the focus itself; the picture runs"
  fi
  kill -TERM "$app_pid"
fi
wait_for_exit "$app_pid" 10 || fail "$way: still running 10 s later"
[ "$exit_status" -eq "$expected" ] || fail "$way: exit status $exit_status, not $expected"
grep -qx 'full screen' "$work/watch.log" || fail "$way: the window was never listed as full screen"
all_gone() { [ "$(grep -c '^window ' "$work/watch.log")" -eq "$(grep -cx destroyed "$work/watch.log")" ]; }
wait_until 5 all_gone || fail "$way: a window named Sparkvale was not destroyed"
given_back=$(awk '/^full screen$/ { held = 1; back = 0 }
  /^not full screen$/ && held && !gone { back = 1 }
  /^(unmapped|destroyed)$/ && held { gone = 1 }
  END { print (back ? "yes" : "no") }' "$work/watch.log")
[ "$given_back" = yes ] ||
  fail "$way: the window went while still listed as full screen ($(tr '\n' ',' <"$work/watch.log"))"
echo "ok: $way: status $exit_status; the full screen was given back before the window went" \
  "($(tr '\n' ',' <"$work/watch.log"))"
