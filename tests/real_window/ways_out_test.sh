#!/usr/bin/env bash
# Every way out of Sparkvale itself, on a private Xvfb with openbox, each
# checked the same way. (real_window_test.sh checks the SDL backend's click,
# close request and SIGTERM on its own, with the probe.)
# Usage: ways_out_test.sh WAY PROGRAM CLOSER WATCHER
#   WAY                  status  how
#   click                   0    a click on the picture
#   close                   0    the window manager's close (_NET_CLOSE_WINDOW)
#   sigint                  0    SIGINT, as Ctrl+C in the terminal sends
#   sigterm                 0    SIGTERM
#   sighup                  0    SIGHUP, as when the terminal that started it closes
#   fatal                   1    no usable font: the overlay's font fails after
#                                the full screen is taken; one line on stderr
#   fatal_stderr_closed     1    the same with stderr closed (2>&-): the display
#                                connection must not land on descriptor 2
#   fatal_stderr_no_reader  1    the same with stderr a pipe whose reader has
#                                gone: the line cannot be written, and that is
#                                no reason to die of SIGPIPE
#   sigkill               137    the control: killed outright, the program gives
#                                nothing back and the X server takes the window
#                                away; the watcher must see the difference
# For each: the program ends within the time bound with the status above, no
# window named Sparkvale is left, the desktop is seen again where the full
# screen covered it, and (all but sigkill) the window left the full screen
# while it was still mapped, before it went.
set -euo pipefail
way=$1
program=$2
closer=$3
watcher=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_session.sh
. "$here/xvfb_session.sh"

# A window on the desktop, away from where the click lands: hidden while
# Sparkvale holds the full screen, seen again once it has given it back.
start_helper_window "the desktop" 240x90+700+60 || fail "the desktop's window did not appear"
marker_area=$(xwininfo -id "$helper_window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
  /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }')
marker_pixels() {  # a checksum of the marker's area on the screen now
  screenshot "$work/screen.png" || fail "no screenshot"
  stream -map rgb -storage-type char -extract "$marker_area" "$work/screen.png" - | md5sum | cut -d' ' -f1
}
# xmessage draws black text on white: drawn once most of its area is lit.
marker_drawn() {
  local size=${marker_area%%+*}
  screenshot "$work/screen.png" && [ "$(count_lit "$marker_area" "$work/screen.png")" -gt $((${size%x*} * ${size#*x} / 2)) ]
}
wait_until 10 marker_drawn || fail "the desktop's window was not drawn"
desktop=$(marker_pixels)

"$watcher" Sparkvale >"$work/watch.log" 2>&1 &
track $!
wait_for_line "$work/watch.log" watching 10 || fail "the window watcher did not start"

fatal=no
environment=()
case "$way" in
  fatal*)
    fatal=yes
    printf '<?xml version="1.0"?>\n<fontconfig><dir>%s/no-fonts</dir><cachedir>%s/font-cache</cachedir></fontconfig>\n' \
      "$work" "$work" >"$work/no-fonts.conf"
    mkdir -p "$work/no-fonts"
    environment=(FONTCONFIG_FILE="$work/no-fonts.conf")
    ;;
esac
if [ "$way" = fatal_stderr_no_reader ]; then
  # A pipe whose only reader is closed before the program starts.
  mkfifo "$work/stderr-pipe"
  exec {reader_and_writer}<>"$work/stderr-pipe"
  exec {writer}>"$work/stderr-pipe"
  exec {reader_and_writer}>&-
fi
# A background job of a script starts with SIGINT ignored, and SDL then
# leaves SIGINT alone; a program run from a terminal starts with the default
# for SIGINT and SIGHUP.
# shellcheck disable=SC2054  # env's list of signals
command=(env --default-signal=INT,HUP ${environment[@]+"${environment[@]}"} "$program")
start_ms=$(now_ms)
case "$way" in
  fatal_stderr_closed) "${command[@]}" >"$work/app.log" 2>&- </dev/null & ;;
  fatal_stderr_no_reader) "${command[@]}" >"$work/app.log" 2>&"$writer" </dev/null & ;;
  *) "${command[@]}" >"$work/app.log" 2>"$work/app-errors.log" </dev/null & ;;
esac
app_pid=$!
track "$app_pid"
if [ "$way" = fatal_stderr_no_reader ]; then exec {writer}>&-; fi

if [ "$fatal" = yes ]; then
  wait_for_exit "$app_pid" 10 "$start_ms" || fail "$way: still running 10 s after the start"
  [ "$exit_status" -eq 1 ] || fail "$way: exit status $exit_status, not 1"
  if [ "$way" = fatal ]; then
    lines=$(wc -l <"$work/app-errors.log")
    grep -q '^sparkvale: fatal error: .*no usable font' "$work/app-errors.log" && [ "$lines" -eq 1 ] ||
      fail "fatal: expected one line naming the missing font, got: $(cat "$work/app-errors.log")"
  fi
  [ ! -s "$work/app.log" ] || fail "$way: output on stdout: $(cat "$work/app.log")"
  grep -qx 'full screen' "$work/watch.log" || fail "$way: the error came before the full screen was taken"
else
  wait_for_window '^Sparkvale$' 20 || fail "no visible window named Sparkvale"
  app_window=$window_id
  # Drawing: the figures, white on black, near the top left of the picture.
  figures_drawn() { screenshot "$work/screen.png" && [ "$(count_lit 500x60+112+0 "$work/screen.png")" -gt 0 ]; }
  wait_until 20 figures_drawn || fail "$way: the figures were never drawn"
  [ "$(marker_pixels)" != "$desktop" ] || fail "$way: the full screen does not cover the desktop"
  case "$way" in
    click) act=(xdotool mousemove --sync 300 200 click 1) ;;
    close) act=("$closer" "$app_window") ;;
    sigint) act=(kill -INT "$app_pid") ;;
    sigterm) act=(kill -TERM "$app_pid") ;;
    sighup) act=(kill -HUP "$app_pid") ;;
    sigkill) act=(kill -KILL "$app_pid") ;;
    *) echo "unknown way out $way" >&2; exit 2 ;;
  esac
  start_ms=$(now_ms)
  "${act[@]}" || fail "$way: the command failed"
  wait_for_end "$app_pid" "$start_ms" || fail "$way: still running $(end_limit_ms) ms later"
  expected=0
  [ "$way" != sigkill ] || expected=137
  [ "$exit_status" -eq "$expected" ] || fail "$way: exit status $exit_status, not $expected"
  [ "$way" = sigkill ] || [ ! -s "$work/app-errors.log" ] || fail "$way: errors: $(cat "$work/app-errors.log")"
fi

# SDL makes and drops one window of the name before the one that is shown.
all_gone() { [ "$(grep -c '^window ' "$work/watch.log")" -eq "$(grep -cx destroyed "$work/watch.log")" ]; }
wait_until 5 all_gone || fail "$way: a window named Sparkvale was not destroyed ($(tr '\n' ',' <"$work/watch.log"))"
# Given back: after the last "full screen", "not full screen" while mapped.
given_back=$(awk '/^full screen$/ { held = 1; back = 0 }
  /^not full screen$/ && held && !gone { back = 1 }
  /^(unmapped|destroyed)$/ && held { gone = 1 }
  END { print (back ? "yes" : "no") }' "$work/watch.log")
want=yes
[ "$way" != sigkill ] || want=no
[ "$given_back" = "$want" ] ||
  fail "$way: left the full screen before the window went: $given_back, expected $want ($(tr '\n' ',' <"$work/watch.log"))"
left=$(xdotool search --name '^Sparkvale$' 2>/dev/null) || true
[ -z "$left" ] || fail "$way: a window named Sparkvale is left: $left"
desktop_seen() { [ "$(marker_pixels)" = "$desktop" ]; }
wait_until 5 desktop_seen || { keep_work=1; fail "$way: the desktop is not seen again (see $work/screen.png)"; }
stderr_text=""
[ ! -s "$work/app-errors.log" ] || stderr_text="; stderr: $(cat "$work/app-errors.log")"
echo "ok: $way: status $exit_status after ${exit_ms} ms; left the full screen before the window went: $given_back;" \
  "no window left; the desktop is seen again$stderr_text"
