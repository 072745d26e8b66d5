# shellcheck shell=bash
# Sourced by desktop_matrix_test.sh for the x11-* rows: a private Xvfb with
# the row's window manager (or none), and the desktop actions done the way a
# user of that desktop does them. Needs xvfb_session.sh sourced first (start_x,
# track, fail, work) and, in `desktop_tools`, the folder of the small X
# helper (x_close_request).
#   rows: x11-openbox, x11-xfwm4, x11-none, and the other stock window managers
#         below (x11-fluxbox, x11-awesome, x11-icewm, x11-twm, x11-metacity,
#         x11-i3, x11-jwm, x11-herbstluftwm, x11-matchbox)
# The functions are the ones every desktop file provides (see
# desktop_matrix_test.sh); x11_* names are this file's own. xdotool's --sync
# waits for good when a window manager refuses a request: each is bounded.

# The command that starts each window manager with its stock settings, as
# its Debian package installs it. Each gets a home of its own, so none reads
# or writes the user's settings.
x11_window_manager_command() {  # ROW
  case "$1" in
    x11-openbox) echo "openbox --sm-disable" ;;
    x11-xfwm4) echo "xfwm4 --compositor=off" ;;  # no compositing on a plain Xvfb
    x11-fluxbox) echo "fluxbox" ;;
    x11-awesome) echo "awesome" ;;
    x11-icewm) echo "icewm" ;;
    x11-twm) echo "twm" ;;
    x11-metacity) echo "metacity" ;;
    x11-i3) echo "i3" ;;
    x11-jwm) echo "jwm" ;;
    x11-herbstluftwm) echo "herbstluftwm" ;;
    x11-matchbox) echo "matchbox-window-manager" ;;
    *) return 1 ;;
  esac
}

desktop_start() {  # ROW
  local row=$1 wm_command=""
  x11_row=$row
  if [ "$row" != x11-none ]; then
    wm_command=$(x11_window_manager_command "$row") || { echo "unknown X11 row $row" >&2; exit 2; }
  fi
  local tool
  for tool in Xvfb xdotool xprop xwininfo xmessage import ${wm_command%% *} \
    ${wm_command:+wmctrl dbus-daemon}; do
    command -v "$tool" >/dev/null 2>&1 ||
      { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
  done
  screen_width=${screen_width:-1024}
  screen_height=${screen_height:-600}
  screen_depth=${screen_depth:-24}
  start_x
  x11_server_pid=${pids[-1]}  # start_x tracks the server it started
  # As a user of the desktop starts it: only DISPLAY names a display, and
  # the program chooses its own driver.
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  x11_ewmh=0
  [ -z "$wm_command" ] && return 0

  # A session bus, as every desktop session has one (xfwm4 ends at once
  # without it; the others use it where it is there).
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" >"$work/bus.log" 2>&1 &
  track $!
  for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.05; done
  [ -s "$work/bus" ] || fail "the session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
  export DBUS_SESSION_BUS_ADDRESS

  mkdir -p "$work/home"
  # shellcheck disable=SC2086  # the command's words
  HOME="$work/home" $wm_command >"$work/wm.log" 2>&1 &
  x11_wm_pid=$!
  track "$x11_wm_pid"
  # Started means managing windows: a probe window gets the WM_STATE that
  # every window manager, old or new, puts on the windows it manages. A
  # window mapped while the window manager is still starting may be missed,
  # as on any desktop, so a probe that stays unmanaged is tried again.
  local managed=0
  for _ in 1 2 3 4 5; do
    x11_probe_managed "$row" && { managed=1; break; }
  done
  [ "$managed" = 1 ] || fail "$row: the window manager does not manage windows (see $work/wm.log)"
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then x11_ewmh=1; fi
  # Tiling window managers lay out new windows a moment after managing them.
  sleep 0.2
}

x11_probe_managed() {  # ROW: true once a new window is managed, within 2 s
  xmessage -name probe -title probe -geometry 120x40+0+0 probe >/dev/null 2>&1 &
  local probe_pid=$! probe managed=1
  track "$probe_pid"
  for _ in $(seq 40); do
    kill -0 "$x11_wm_pid" 2>/dev/null || fail "$1: the window manager ended at start-up"
    for probe in $(xdotool search --name '^probe$' 2>/dev/null); do
      xprop -id "$probe" WM_STATE 2>/dev/null | grep -q 'window state' && managed=0
    done
    [ "$managed" = 0 ] && break
    sleep 0.05
  done
  kill "$probe_pid" 2>/dev/null
  wait "$probe_pid" 2>/dev/null
  # Gone, so that no later search finds it.
  for _ in $(seq 40); do
    [ -z "$(xdotool search --name '^probe$' 2>/dev/null)" ] && break
    sleep 0.05
  done
  return "$managed"
}

desktop_launch() {  # OUT ERR CMD...
  local out=$1 err=$2
  shift 2
  # A background job of a script starts with SIGINT ignored; a program run
  # from a terminal starts with the default.
  env --default-signal=INT "$@" >"$out" 2>"$err" </dev/null &
  app_pid=$!
  track "$app_pid"
  x11_app_window=""
}

# Sets x11_app_window to the program's window once it has been shown (and
# keeps it: a minimised window is no longer visible). False if none is
# shown within 5 s: one search alone can miss it (see find_shown_window).
x11_find_window() {
  if [ -z "$x11_app_window" ]; then
    wait_for_window '^Sparkvale$' 5 || return 1
    x11_app_window=$window_id
  fi
}

desktop_wait_exit() {  # SECONDS
  wait_for_exit "$app_pid" "$1"
}

desktop_screenshot() {  # FILE
  import -window root "$1"
}

desktop_click() {  # X Y
  xdotool mousemove "$1" "$2" sleep 0.1 click 1
}

desktop_focus_away() {
  # A tiling window manager keeps a full-screen window in front of any other
  # on its workspace: its users change workspaces.
  if [ "$x11_row" = x11-i3 ]; then
    i3-msg -q workspace 2 && x11_workspace_away=1
    return
  fi
  start_helper_window sparkvale-elsewhere 200x80+20+400 || return 1
  x11_helper_pid=${pids[-1]}  # start_helper_window tracks the window's program
  local helper=$helper_window
  if [ "$x11_ewmh" = 1 ]; then
    timeout 10 xdotool windowactivate --sync "$helper" 2>/dev/null && return 0
  fi
  timeout 10 xdotool windowfocus --sync "$helper"
}

desktop_focus_back() {
  if [ "${x11_workspace_away:-0}" = 1 ]; then
    i3-msg -q workspace 1 || return 1
    x11_workspace_away=0
    return 0
  fi
  x11_find_window || return 1
  local window=$x11_app_window
  if [ "$x11_ewmh" = 1 ]; then
    timeout 10 xdotool windowactivate --sync "$window" 2>/dev/null || return 1
  else
    # Without the window manager's activation: map it again (which brings
    # back a minimised one) and give it the keyboard.
    timeout 10 xdotool windowmap --sync "$window" && xdotool windowraise "$window" && timeout 10 xdotool windowfocus --sync "$window" ||
      return 1
  fi
  if [ -n "${x11_helper_pid:-}" ]; then
    kill "$x11_helper_pid" 2>/dev/null
    wait "$x11_helper_pid" 2>/dev/null
    x11_helper_pid=""
  fi
  return 0
}

desktop_minimise() {
  # Minimising is the window manager's: with none, nothing can, and i3 has
  # no minimised windows.
  [ -n "${x11_wm_pid:-}" ] && [ "$x11_row" != x11-i3 ] || return 2
  x11_find_window || return 1
  local window=$x11_app_window
  timeout 10 xdotool windowminimize --sync "$window"
}

desktop_close_request() {
  x11_find_window || return 1
  local window=$x11_app_window
  if [ "$x11_ewmh" = 1 ]; then
    "$desktop_tools/x_close_request" "$window"
  else
    "$desktop_tools/x_close_request" --direct "$window"
  fi
}

desktop_window_geometry() {
  x11_find_window || return 0
  local window=$x11_app_window
  xwininfo -id "$window" 2>/dev/null | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /Width:/ { w = $2 } /Height:/ { h = $2 } END { if (w != "") print w "x" h "+" x "+" y }'
}

desktop_toggle_fullscreen() {
  [ "$x11_ewmh" = 1 ] || return 2
  x11_find_window || return 1
  local window=$x11_app_window
  wmctrl -i -r "$window" -b toggle,fullscreen
}
