#!/usr/bin/env bash
# Soak: Sparkvale itself on a private Xvfb with openbox, for at least SECONDS
# and at least LOSSES losses of the full screen, then a click.
# Usage: soak_test.sh PROGRAM [SECONDS [LOSSES]]   (defaults 60 and 30)
# SPARKVALE_SOAK_SEED=N replays a run's choices (each run prints its seed).
#
# Each loss comes after a random time with the full screen (0.1 to 1.5 s):
# one in three minimises the window, the others move the focus to another
# window; after a random time away (0 to 0.8 s) the window is activated
# again. Minimising unmaps the window, so that getting it back brings
# exposes; xev counts those the X server sends to the window.
#
# A loss counts as seen by the program when, after the return, the figures
# are drawn and fewer pixels of the star field are lit than just before the
# loss: stars only accumulate, and only the rebuilt work surface starts black.
#
# Pass: the program is alive after every return; at least a third of the
# losses are seen; the window got exposes; the click ends it with status 0
# and nothing on stderr; and VmRSS (from /proc/PID/status) just before the
# click is no more than 2048 kB above VmRSS sampled right after the first
# loss had been seen recovered. SPARKVALE_SOAK_NO_MEMORY_BOUND=1 reports the
# figures without the bound (for sanitizer builds, whose allocator keeps
# freed memory).
set -euo pipefail
program=$1
seconds=${2:-60}
losses_wanted=${3:-30}
seed=${SPARKVALE_SOAK_SEED:-$(( $(date +%s%N) % 1000000 ))}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_session.sh
. "$here/xvfb_session.sh"
command -v xev >/dev/null 2>&1 || { echo "SKIP: xev is not installed (x11-utils)"; exit 77; }
[ -x "$program" ] || fail "no program at '$program'"
echo "seed $seed (replay with SPARKVALE_SOAK_SEED=$seed)"
RANDOM=$seed

# 640 x 480 scaled to 800 x 600 at x = 112 on the 1024 x 600 screen.
figures_area=500x60+112+0      # the two lines of figures
stars_area=800x530+112+70      # the star field below them
lit() { count_lit "$1" "$work/screen.png"; }  # AREA: lit pixels of AREA in the last screenshot
shot() { screenshot "$work/screen.png" 2>/dev/null || fail "no screenshot"; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status" 2>/dev/null; }
alive() {
  local status=0
  running_child "$app_pid" && return 0
  wait "$app_pid" || status=$?
  fail "sparkvale ended (status $status) at loss $losses"
}
sleep_ms() { sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"; }

start_helper_window elsewhere 200x80+20+20 || fail "the window to move the focus to did not appear"
helper=$helper_window

"$program" >"$work/app.log" 2>"$work/app-errors.log" </dev/null &
app_pid=$!
track "$app_pid"
wait_for_window '^Sparkvale$' 20 || fail "no visible window named Sparkvale"
app_window=$window_id
xev -id "$app_window" -event expose >"$work/xev.txt" 2>&1 &
track $!
figures_drawn() { shot && [ "$(lit "$figures_area")" -gt 0 ]; }
wait_until 20 figures_drawn || fail "sparkvale never drew its figures"

losses=0 minimised=0 seen=0 rss_first="" rss_max=0 rss_min=""
started=$SECONDS
while [ $((SECONDS - started)) -lt "$seconds" ] || [ "$losses" -lt "$losses_wanted" ]; do
  sleep_ms $((100 + RANDOM % 1400))
  alive
  shot
  before=$(lit $stars_area)
  if [ $((RANDOM % 3)) -eq 0 ]; then
    timeout 5 xdotool windowminimize --sync "$app_window" || fail "loss $((losses + 1)): not minimised"
    minimised=$((minimised + 1))
  else
    timeout 5 xdotool windowfocus --sync "$helper" || fail "loss $((losses + 1)): the focus did not move"
  fi
  losses=$((losses + 1))
  sleep_ms $((RANDOM % 800))
  timeout 5 xdotool windowactivate --sync "$app_window" || fail "loss $losses: the window did not come back"
  deadline=$((SECONDS + 2))
  while [ $SECONDS -le $deadline ]; do
    shot
    if [ "$(lit $figures_area)" -gt 0 ] && [ "$(lit $stars_area)" -lt "$before" ]; then
      seen=$((seen + 1))
      [ -z "$rss_first" ] && rss_first=$(rss_kb) && rss_first_at=$losses
      break
    fi
    sleep 0.1
  done
  alive
  rss=$(rss_kb)
  [ "$rss" -gt "$rss_max" ] && rss_max=$rss
  [ -z "$rss_min" ] || [ "$rss" -lt "$rss_min" ] && rss_min=$rss
done
rss_end=$(rss_kb)
took=$((SECONDS - started))
exposes=$(grep -c '^Expose event' "$work/xev.txt") || true

xdotool mousemove --sync 300 200 click 1
wait_for_end "$app_pid" || fail "still running $(end_limit_ms) ms after the click"

echo "ran ${took} s; losses $losses ($minimised by minimising, $((losses - minimised)) by moving the focus);" \
  "seen restarting black: $seen; exposes: $exposes"
echo "VmRSS kB: right after the first seen recovery (loss ${rss_first_at:-none}) ${rss_first:-none};" \
  "before the click $rss_end; lowest $rss_min, highest $rss_max after a return"
[ "$exit_status" -eq 0 ] || fail "the click: exit status $exit_status"
[ ! -s "$work/app-errors.log" ] || fail "sparkvale wrote errors: $(cat "$work/app-errors.log")"
[ $((seen * 3)) -ge "$losses" ] || fail "only $seen of $losses losses were seen to restart the picture"
[ "$exposes" -gt 0 ] || fail "the window got no exposes"
growth=$((rss_end - rss_first))
if [ "${SPARKVALE_SOAK_NO_MEMORY_BOUND:-0}" = 1 ]; then
  echo "ok: status 0 after the click; VmRSS growth from the first recovery to the end: $growth kB (not bounded here)"
  exit 0
fi
[ "$growth" -le 2048 ] || fail "VmRSS grew by $growth kB from the first recovery to the end"
echo "ok: status 0 after the click; VmRSS growth from the first recovery to the end: $growth kB (bound 2048)"
