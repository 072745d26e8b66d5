#!/usr/bin/env bash
# Every way out of Sparkvale itself, on a private Xvfb with openbox, each
# checked the same way. (real_window_test.sh checks the SDL backend's click,
# close request and SIGTERM on its own, with the probe.)
# Usage: ways_out_test.sh WAY PROGRAM CLOSER WATCHER
#   WAY      expected status  how
#   click          0          a click on the picture
#   close          0          the window manager's close (_NET_CLOSE_WINDOW)
#   sigint         0          SIGINT, as Ctrl+C in the terminal sends
#   sigterm        0          SIGTERM
#   fatal          1          no usable font: the overlay's font fails after
#                             the full screen is taken; one line on stderr
#   sigkill      137          the control: killed outright, the program gives
#                             nothing back and the X server takes the window
#                             away; the watcher must see the difference
# For each: the program ends within the time bound with the status above, no
# window named Sparkvale is left, the desktop is seen again where the full
# screen covered it, and (all but sigkill) the window left the full screen
# while it was still mapped, before it went.
set -u
way=$1
program=$2
closer=$3
watcher=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_session.sh
. "$here/xvfb_session.sh"

# A window on the desktop, away from where the click lands: hidden while
# Sparkvale holds the full screen, seen again once it has given it back.
xmessage -geometry 240x90+700+60 "the desktop" >"$work/marker.log" 2>&1 &
track $!
marker=$(timeout 10 xdotool search --sync --onlyvisible --name '^xmessage$' | head -n 1)
[ -n "$marker" ] || fail "the desktop's window did not appear"
marker_area=$(xwininfo -id "$marker" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
  /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }')
sleep 0.3
marker_pixels() {  # a checksum of the marker's area on the screen now
  import -window root "$work/screen.png" || fail "no screenshot"
  stream -map rgb -storage-type char -extract "$marker_area" "$work/screen.png" - | md5sum | cut -d' ' -f1
}
desktop=$(marker_pixels)

"$watcher" Sparkvale >"$work/watch.log" 2>&1 &
track $!
wait_for_line "$work/watch.log" watching 10 || fail "the window watcher did not start"

environment=()
if [ "$way" = fatal ]; then
  printf '<?xml version="1.0"?>\n<fontconfig><dir>%s/no-fonts</dir><cachedir>%s/font-cache</cachedir></fontconfig>\n' \
    "$work" "$work" >"$work/no-fonts.conf"
  mkdir -p "$work/no-fonts"
  environment=(FONTCONFIG_FILE="$work/no-fonts.conf")
fi
# A background job of a script starts with SIGINT ignored, and SDL then
# leaves SIGINT alone; a program run from a terminal starts with the default.
start_ms=$(($(date +%s%N) / 1000000))
env --default-signal=INT "${environment[@]}" "$program" >"$work/app.log" 2>"$work/app-errors.log" </dev/null &
app_pid=$!
track "$app_pid"

if [ "$way" = fatal ]; then
  wait_for_exit "$app_pid" 10 "$start_ms" || fail "fatal: still running 10 s after the start"
  [ "$exit_status" -eq 1 ] || fail "fatal: exit status $exit_status, not 1"
  lines=$(wc -l <"$work/app-errors.log")
  grep -q '^sparkvale: fatal error: .*no usable font' "$work/app-errors.log" && [ "$lines" -eq 1 ] ||
    fail "fatal: expected one line naming the missing font, got: $(cat "$work/app-errors.log")"
  grep -qx 'full screen' "$work/watch.log" || fail "fatal: the error came before the full screen was taken"
else
  app_window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Sparkvale$' 2>/dev/null | head -n 1)
  [ -n "$app_window" ] || fail "no visible window named Sparkvale"
  # Drawing: the figures, white on black, near the top left of the picture.
  for _ in $(seq 100); do
    import -window root "$work/screen.png" 2>/dev/null &&
      [ "$(stream -map r -storage-type char -extract 500x60+112+0 "$work/screen.png" - | tr -d '\000' | wc -c)" -gt 0 ] && break
    sleep 0.1
  done
  [ "$(marker_pixels)" != "$desktop" ] || fail "$way: the full screen does not cover the desktop"
  case "$way" in
    click) act=(xdotool mousemove --sync 300 200 click 1) ;;
    close) act=("$closer" "$app_window") ;;
    sigint) act=(kill -INT "$app_pid") ;;
    sigterm) act=(kill -TERM "$app_pid") ;;
    sigkill) act=(kill -KILL "$app_pid") ;;
    *) echo "unknown way out $way" >&2; exit 2 ;;
  esac
  start_ms=$(($(date +%s%N) / 1000000))
  "${act[@]}" || fail "$way: the command failed"
  wait_for_exit "$app_pid" 2 "$start_ms" || fail "$way: still running 2 s later"
  expected=0
  [ "$way" = sigkill ] && expected=137
  [ "$exit_status" -eq "$expected" ] || fail "$way: exit status $exit_status, not $expected"
  [ "$way" = sigkill ] || [ ! -s "$work/app-errors.log" ] || fail "$way: errors: $(cat "$work/app-errors.log")"
fi

# SDL makes and drops one window of the name before the one that is shown.
all_gone() { [ "$(grep -c '^window ' "$work/watch.log")" -eq "$(grep -cx destroyed "$work/watch.log")" ]; }
for _ in $(seq 100); do all_gone && break; sleep 0.05; done
all_gone || fail "$way: a window named Sparkvale was not destroyed ($(tr '\n' ',' <"$work/watch.log"))"
# Given back: after the last "full screen", "not full screen" while mapped.
given_back=$(awk '/^full screen$/ { held = 1; back = 0 }
  /^not full screen$/ && held && !gone { back = 1 }
  /^(unmapped|destroyed)$/ && held { gone = 1 }
  END { print (back ? "yes" : "no") }' "$work/watch.log")
want=yes
[ "$way" = sigkill ] && want=no
[ "$given_back" = "$want" ] ||
  fail "$way: left the full screen before the window went: $given_back, expected $want ($(tr '\n' ',' <"$work/watch.log"))"
left=$(xdotool search --name '^Sparkvale$' 2>/dev/null)
[ -z "$left" ] || fail "$way: a window named Sparkvale is left: $left"
sleep 0.3  # the window manager's redraw
[ "$(marker_pixels)" = "$desktop" ] || { keep_work=1; fail "$way: the desktop is not seen again (see $work/screen.png)"; }
echo "ok: $way: status $exit_status after ${exit_ms} ms; left the full screen before the window went: $given_back;" \
  "no window left; the desktop is seen again${lines:+; stderr: $(cat "$work/app-errors.log")}"
