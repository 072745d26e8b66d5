# Sourced by the real-window tests: starts a private Xvfb with openbox on a
# free display number, and stops both (and whatever the test registered) on
# exit. Exits 77, which ctest reports as skipped, if the tools are absent.
#   after sourcing: DISPLAY is set; `work` is a scratch folder;
#   track PID       stop PID on exit
#   wait_for_line FILE TEXT SECONDS
#   wait_for_exit PID SECONDS [START_MS] -> sets exit_status and exit_ms
#   pixel X Y FILE  -> prints the pixel as RRGGBB
# A test may set screen_width, screen_height and screen_depth before sourcing.
# With xvfb_session_library_only=1 it only defines the helpers and `work`
# (the caller starts its own servers with start_x and track).

screen_width=${screen_width:-1024}
screen_height=${screen_height:-600}
screen_depth=${screen_depth:-24}

[ "${xvfb_session_library_only:-0}" = 1 ] ||
  for tool in Xvfb openbox xdotool xprop xwininfo xdpyinfo xmessage import identify stream; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (needs xvfb, openbox, xdotool, x11-utils, imagemagick)"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-xvfb.XXXXXX")
tracked=()
track() { tracked+=("$1"); }
stop_all() {
  local pid
  for pid in "${tracked[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${tracked[@]}"; do wait "$pid" 2>/dev/null; done
  if [ "${keep_work:-0}" != 1 ]; then rm -rf "$work"; fi
}
trap stop_all EXIT

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do
    [ -s "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
  done
  exit 1
}

wait_for_line() {  # FILE TEXT SECONDS
  local deadline=$((SECONDS + $3))
  until grep -qx -- "$2" "$1" 2>/dev/null; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.05
  done
}

wait_for_exit() {  # PID SECONDS [START_MS]: the time counts from START_MS (default now)
  local limit_ms=$(($2 * 1000))
  local start_ms=${3:-$(($(date +%s%N) / 1000000))}
  while kill -0 "$1" 2>/dev/null; do
    if [ $(($(date +%s%N) / 1000000 - start_ms)) -gt "$limit_ms" ]; then return 1; fi
    sleep 0.02
  done
  exit_ms=$(($(date +%s%N) / 1000000 - start_ms))
  wait "$1"
  exit_status=$?
}

pixel() {  # X Y FILE
  identify -format "%[hex:p{$1,$2}]" "$3" | cut -c1-6
}

start_x() {
  # Xvfb picks a free display number itself and writes it to the given file
  # descriptor: tests running side by side cannot take the same number.
  Xvfb -displayfd 3 -screen 0 "${screen_width}x${screen_height}x${screen_depth}" -nolisten tcp -noreset \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
  local pid=$!
  local tries=0
  until [ -s "$work/display" ] || [ $tries -ge 200 ] || ! kill -0 "$pid" 2>/dev/null; do
    sleep 0.05
    tries=$((tries + 1))
  done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  track "$pid"
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer"
}

[ "${xvfb_session_library_only:-0}" = 1 ] && return 0
start_x
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11
openbox --sm-disable >"$work/openbox.log" 2>&1 &
track $!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"
