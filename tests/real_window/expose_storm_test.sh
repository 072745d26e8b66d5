#!/usr/bin/env bash
# A storm of exposes on a private Xvfb with openbox: 100,000 Expose events
# sent to the program's window over 5 s or more, 40 every 2 ms, faster than its
# frames end. Each is a Paint (SDL keeps one of those queued at a time), and
# a Paint in a frame's pump draws a frame inside it. The program must keep
# running and drawing, its stack must not grow with the storm (VmStk, the
# main thread's stack as the kernel has mapped it, at most 64 KiB more than
# before it), and it must end on SIGTERM with status 0 and nothing on
# stderr, as without the storm.
# Usage: expose_storm_test.sh PROGRAM STORMER
#   STORMER  x_expose_storm
set -euo pipefail
program=$1
stormer=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xvfb_session.sh
. "$here/xvfb_session.sh"

# shellcheck disable=SC2054  # env's list of signals
env --default-signal=INT,HUP "$program" >"$work/app.log" 2>"$work/app-errors.log" </dev/null &
app_pid=$!
track "$app_pid"
wait_for_window '^Sparkvale$' 20 || fail "no visible window named Sparkvale"
# The figures, white on black, near the top left of the picture (800 x 600
# on the 1024 x 600 screen, from x = 112).
figures_drawn() { screenshot "$work/screen.png" && [ "$(count_lit 500x60+112+0 "$work/screen.png")" -gt 0 ]; }
wait_until 20 figures_drawn || fail "the figures were never drawn"

stack_kib() { awk '/^VmStk:/ { print $2 }' "/proc/$app_pid/status"; }
stack_before=$(stack_kib)
start_ms=$(now_ms)
"$stormer" "$window_id" 100000 2500 2 >"$work/storm.out" 2>"$work/storm.log" || fail "the storm could not be sent"
storm_ms=$(($(now_ms) - start_ms))
sleep 0.5
running_child "$app_pid" || {
  wait_for_exit "$app_pid" 1 || true
  fail "the program ended during the storm with status $exit_status: $(cat "$work/app-errors.log")"
}
stack_after=$(stack_kib)
[ "$stack_after" -le $((stack_before + 64)) ] ||
  fail "the stack grew with the storm: VmStk $stack_before KiB before, $stack_after KiB after"
# Still drawing: the picture is black at first and the figures come back.
wait_until 10 figures_drawn || fail "nothing drawn after the storm"
start_ms=$(now_ms)
kill -TERM "$app_pid"
wait_for_end "$app_pid" "$start_ms" || fail "still running $(end_limit_ms) ms after SIGTERM"
[ "$exit_status" -eq 0 ] || fail "exit status $exit_status after SIGTERM, not 0"
[ ! -s "$work/app-errors.log" ] || fail "errors: $(cat "$work/app-errors.log")"
echo "ok: $(cat "$work/storm.out") exposes in $storm_ms ms: the program ran on and drew, VmStk $stack_before KiB" \
  "before and $stack_after KiB after; SIGTERM: status 0 after $exit_ms ms, stderr empty"
