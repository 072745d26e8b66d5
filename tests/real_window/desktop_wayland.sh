# shellcheck shell=bash
# Sourced by desktop_matrix_test.sh for the Wayland rows: a private headless
# compositor, and the desktop actions done the way a user of it does them.
# Needs xvfb_session.sh sourced first (track, fail, work) and, in
# `desktop_tools`, the folder holding wl_virtual_click.
#   rows: wayland-sway          sway, native Wayland, a virtual keyboard on the seat
#         wayland-sway-noinput  sway, native Wayland, no input device at all
#         xwayland-sway         sway, the program started by sway with only DISPLAY
#         wayland-cage          cage -- sparkvale (cage starts with the program)
#         wayland-weston        weston's headless back-end, which has no input seat
# The functions are the ones every desktop file provides (see
# desktop_matrix_test.sh); wl_* names are this file's own. Besides them,
# desktop_start sets desktop_refuses: empty, or the text of the one line the
# program must end with at once on that row (a non-zero status, no signal).
#
# sway and cage refuse to run as root, so they and the program run as an
# unprivileged user made here if need be (scripts/setup.sh makes it too),
# with a runtime folder of its own; weston's headless back-end runs as the
# caller. Root can reach the compositor's sockets to take screenshots and
# steer it.

wl_user=sparkvale-test

# Makes the test user if it is missing. Tests running side by side may race
# for the password file: whoever loses tries again.
wl_ensure_user() {
  local _
  for _ in $(seq 20); do
    id -u "$wl_user" >/dev/null 2>&1 && return 0
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
      "$wl_user" >/dev/null 2>&1
    sleep 0.1
  done
  id -u "$wl_user" >/dev/null 2>&1
}

# The words that run a command as the compositor's user, in a clean
# environment apart from the VAR=VALUE words that follow them. A plain
# command (no function) so that `... &` gives the PID of the command itself.
wl_set_user_command() {
  if [ "$wl_as_root" = 1 ]; then
    wl_as_user=(env -i PATH=/usr/local/bin:/usr/bin:/bin)
  else
    wl_as_user=(setpriv --reuid="$wl_user" --regid="$wl_user" --init-groups -- env -i PATH=/usr/local/bin:/usr/bin:/bin)
  fi
}

wl_need() {  # TOOL...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
  done
}

# Waits until FILE exists (a socket, a status file).
wl_wait_for() {  # FILE SECONDS
  local tries=$(($2 * 20))
  until [ -e "$1" ]; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}

# On exit the program goes before its compositor, and for good if it must:
# a program whose compositor ends under it can be left looping in libdecor,
# deaf to SIGTERM.
wl_stop_program() {
  [ -n "${app_pid:-}" ] && kill -0 "$app_pid" 2>/dev/null || return 0
  kill -TERM "$app_pid" 2>/dev/null
  local _
  for _ in $(seq 40); do
    kill -0 "$app_pid" 2>/dev/null || return 0
    sleep 0.05
  done
  kill -KILL "$app_pid" 2>/dev/null
}

desktop_start() {  # ROW
  wl_row=$1
  desktop_refuses=""
  trap 'wl_stop_program; stop_all' EXIT
  case "$wl_row" in
    wayland-sway | wayland-sway-noinput | xwayland-sway) wl_compositor=sway ;;
    wayland-cage) wl_compositor=cage ;;
    wayland-weston) wl_compositor=weston ;;
    *)
      echo "unknown Wayland row $wl_row" >&2
      exit 2
      ;;
  esac
  case "$wl_compositor" in
    sway) wl_need sway swaymsg grim jq setpriv ;;
    cage) wl_need cage grim weston-flower setpriv ;;
    weston) wl_need weston weston-screenshooter ;;
  esac
  [ "$wl_row" = wayland-sway ] && wl_need wtype
  [ "$wl_row" = xwayland-sway ] && wl_need Xwayland
  [ "$wl_compositor" = weston ] || [ -x "$desktop_tools/wl_virtual_click" ] || [ "$wl_compositor" = cage ] ||
    fail "no wl_virtual_click in '$desktop_tools'"

  # The user's runtime folder is private to it, as a login session's is.
  # It lies inside $work (removed on exit), which the user may only cross.
  wl_as_root=0
  if [ "$wl_compositor" = weston ]; then
    wl_as_root=1
  elif [ "$(id -u)" -ne 0 ]; then
    wl_as_root=1  # an ordinary user runs the compositor as itself
  else
    wl_ensure_user || fail "cannot make the test user $wl_user"
  fi
  wl_set_user_command
  wl_runtime="$work/runtime"
  mkdir -p "$wl_runtime"
  chmod 700 "$wl_runtime"
  if [ "$wl_as_root" = 0 ]; then
    chmod 711 "$work"
    chown "$wl_user:" "$wl_runtime"
  fi
  export XDG_RUNTIME_DIR="$wl_runtime"
  unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
  wl_wlroots_env=(XDG_RUNTIME_DIR="$wl_runtime" HOME="$wl_runtime" WLR_BACKENDS=headless WLR_RENDERER=pixman
    WLR_LIBINPUT_NO_DEVICES=1)

  case "$wl_compositor" in
    sway) wl_start_sway ;;
    cage)
      # cage starts with the program it shows (desktop_launch); its headless
      # output has wlroots' default size, which cage cannot change.
      screen_width=1280
      screen_height=720
      ;;
    weston) wl_start_weston ;;
  esac
}

wl_start_sway() {
  screen_width=1024
  screen_height=600
  local xwayland=disable
  [ "$wl_row" = xwayland-sway ] && xwayland=enable
  cat >"$wl_runtime/sway.conf" <<EOF
output HEADLESS-1 mode ${screen_width}x${screen_height} position 0 0
xwayland $xwayland
EOF
  chmod 644 "$wl_runtime/sway.conf"
  "${wl_as_user[@]}" "${wl_wlroots_env[@]}" sway -c "$wl_runtime/sway.conf" >"$work/sway.log" 2>&1 &
  wl_compositor_pid=$!
  track "$wl_compositor_pid"
  local _
  for _ in $(seq 200); do
    kill -0 "$wl_compositor_pid" 2>/dev/null || fail "sway ended at start-up"
    SWAYSOCK=$(find "$wl_runtime" -maxdepth 1 -name 'sway-ipc.*.sock' -print -quit)
    [ -n "$SWAYSOCK" ] && swaymsg -t get_version >/dev/null 2>&1 && break
    sleep 0.05
  done
  export SWAYSOCK
  swaymsg -t get_version >/dev/null 2>&1 || fail "sway does not answer on its socket"
  WAYLAND_DISPLAY=$(swaymsg -t get_outputs >/dev/null && find "$wl_runtime" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' | head -n 1)
  [ -n "$WAYLAND_DISPLAY" ] || fail "sway made no Wayland socket"
  export WAYLAND_DISPLAY
  if [ "$wl_row" = wayland-sway ]; then
    # A virtual keyboard, as a person at the desk has a real one: it stays
    # on the seat for as long as wtype waits to type.
    wtype -s 3600000 x >"$work/wtype.log" 2>&1 &
    track $!
    local has_keyboard='.[0].capabilities / 2 | floor | . % 2 == 1'
    for _ in $(seq 100); do
      swaymsg -t get_seats | jq -e "$has_keyboard" >/dev/null && break
      sleep 0.05
    done
    swaymsg -t get_seats | jq -e "$has_keyboard" >/dev/null ||
      fail "the virtual keyboard is not on the seat"
  fi
  if [ "$wl_row" = xwayland-sway ]; then
    # sway hands DISPLAY to the programs it starts once XWayland listens.
    swaymsg exec "echo \$DISPLAY >'$wl_runtime/display'" >/dev/null
    wl_wait_for "$wl_runtime/display" 10 || fail "sway did not run a command"
    [ -n "$(cat "$wl_runtime/display")" ] || fail "sway gives its programs no DISPLAY"
  fi
}

wl_start_weston() {
  screen_width=1024
  screen_height=600
  # The one outcome here: SDL 2.26's Wayland driver cannot start without an
  # input seat (it would die by SIGSEGV), so the program ends at once with a
  # non-zero status and one line on stderr holding this.
  desktop_refuses="offers no input seat"
  # --debug offers the screenshot protocol to weston-screenshooter.
  weston --backend=headless-backend.so --use-pixman --width="$screen_width" --height="$screen_height" \
    --socket=wayland-sparkvale --idle-time=0 --debug >"$work/weston.log" 2>&1 &
  wl_compositor_pid=$!
  track "$wl_compositor_pid"
  wl_wait_for "$wl_runtime/wayland-sparkvale" 10 || fail "weston made no Wayland socket"
  export WAYLAND_DISPLAY=wayland-sparkvale
  local _
  for _ in $(seq 100); do
    grep -q 'launching.*weston-desktop-shell' "$work/weston.log" && break
    sleep 0.05
  done
}

# The program as the user can run it: where the build folder is closed to
# that user, a copy in the user's own folder.
wl_runnable() {  # PROGRAM
  if [ "$wl_as_root" = 1 ] || "${wl_as_user[@]}" test -x "$1"; then
    echo "$1"
    return
  fi
  mkdir -p "$wl_runtime/bin"
  cp "$1" "$wl_runtime/bin/"
  chown -R "$wl_user:" "$wl_runtime/bin"
  echo "$wl_runtime/bin/$(basename "$1")"
}

# Writes the script that the compositor (or cage) runs: it starts CMD...
# with SIGINT at its default (a background job starts with it ignored),
# notes the program's PID, waits for it and notes its status.
wl_write_launcher() {  # OUT ERR ENVIRONMENT-WORDS -- CMD...
  local out=$1 err=$2
  shift 2
  local environment=()
  while [ "$1" != -- ]; do
    environment+=("$1")
    shift
  done
  shift
  rm -f "$wl_runtime/app.pid" "$wl_runtime/app.status"
  {
    echo '#!/bin/bash'
    echo 'cd / || exit 1'
    # env's options come before its first NAME=VALUE: after one, an argument
    # with a "=" in it is taken for another variable.
    printf '%q ' env --default-signal=INT "${environment[@]}" "$@"
    printf '>%q 2>%q </dev/null &\n' "$out" "$err"
    printf 'echo $! >%q\n' "$wl_runtime/app.pid"
    echo 'wait $!'
    printf 'echo $? >%q\n' "$wl_runtime/app.status"
  } >"$wl_runtime/launch"
  chmod 755 "$wl_runtime/launch"
  : >"$out"
  : >"$err"
  if [ "$wl_as_root" = 0 ]; then chown "$wl_user:" "$out" "$err" "$wl_runtime/launch"; fi
}

desktop_launch() {  # OUT ERR CMD...
  local out=$1 err=$2
  shift 2
  local program
  program=$(wl_runnable "$1")
  shift
  # The compositors run in a clean environment; the sanitizers' settings
  # of the caller still reach the program.
  local passed=() variable
  for variable in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [ -n "${!variable:-}" ] && passed+=("$variable=${!variable}")
  done
  case "$wl_row" in
    wayland-sway | wayland-sway-noinput)
      # As from the user's launcher or terminal: started by sway.
      wl_write_launcher "$out" "$err" -u DISPLAY "${passed[@]}" -- "$program" "$@"
      swaymsg exec "'$wl_runtime/launch'" >/dev/null || fail "sway would not start the program"
      ;;
    xwayland-sway)
      wl_write_launcher "$out" "$err" -u WAYLAND_DISPLAY "${passed[@]}" -- "$program" "$@"
      swaymsg exec "'$wl_runtime/launch'" >/dev/null || fail "sway would not start the program"
      ;;
    wayland-cage)
      wl_write_launcher "$out" "$err" "${passed[@]}" -- "$program" "$@"
      rm -f "$wl_runtime"/wayland-*
      "${wl_as_user[@]}" "${wl_wlroots_env[@]}" cage -- "$wl_runtime/launch" >>"$work/cage.log" 2>&1 &
      wl_compositor_pid=$!
      track "$wl_compositor_pid"
      local _
      for _ in $(seq 200); do
        WAYLAND_DISPLAY=$(find "$wl_runtime" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' | head -n 1)
        [ -n "$WAYLAND_DISPLAY" ] && break
        sleep 0.05
      done
      [ -n "$WAYLAND_DISPLAY" ] || fail "cage made no Wayland socket"
      export WAYLAND_DISPLAY
      ;;
    wayland-weston)
      env -u DISPLAY --default-signal=INT "$program" "$@" >"$out" 2>"$err" </dev/null &
      app_pid=$!
      track "$app_pid"
      wl_app_is_child=1
      return 0
      ;;
  esac
  wl_app_is_child=0
  wl_wait_for "$wl_runtime/app.pid" 10 || fail "$wl_row: the program was not started"
  local _
  for _ in $(seq 20); do
    app_pid=$(cat "$wl_runtime/app.pid")
    [ -n "$app_pid" ] && break
    sleep 0.05
  done
  track "$app_pid"
}

desktop_wait_exit() {  # SECONDS
  local start_ms limit_ms=$(($1 * 1000))
  start_ms=$(($(date +%s%N) / 1000000))
  if [ "$wl_app_is_child" = 1 ]; then
    wait_for_exit "$app_pid" "$1" "$start_ms"
    return
  fi
  # Started by the compositor: the launcher notes the status once it ends.
  until [ -s "$wl_runtime/app.status" ]; do
    [ $(($(date +%s%N) / 1000000 - start_ms)) -gt "$limit_ms" ] && return 1
    sleep 0.02
  done
  exit_ms=$(($(date +%s%N) / 1000000 - start_ms))
  exit_status=$(cat "$wl_runtime/app.status")
}

desktop_screenshot() {  # FILE
  if [ "$wl_compositor" = weston ]; then
    local shots
    shots=$(mktemp -d "$work/weston-shot.XXXXXX")
    (cd "$shots" && weston-screenshooter >/dev/null 2>&1) || return 1
    mv "$shots"/*.png "$1"
    rm -rf "$shots"
  else
    grim "$1"
  fi
}

desktop_click() {  # X Y
  case "$wl_compositor" in
    sway) "$desktop_tools/wl_virtual_click" "$1" "$2" "$screen_width" "$screen_height" ;;
    *) return 2 ;;  # cage and weston offer no way to put a pointer on the seat
  esac
}

# A workspace switch on sway; on cage, another program's (still) window, which cage
# shows and activates in its place until it ends.
desktop_focus_away() {
  case "$wl_compositor" in
    sway) swaymsg workspace 2 >/dev/null ;;
    cage)
      "${wl_as_user[@]}" XDG_RUNTIME_DIR="$wl_runtime" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" weston-flower \
        >"$work/elsewhere.log" 2>&1 &
      wl_elsewhere_pid=$!
      track "$wl_elsewhere_pid"
      sleep 0.3
      kill -0 "$wl_elsewhere_pid" 2>/dev/null
      ;;
    *) return 2 ;;
  esac
}

desktop_focus_back() {
  case "$wl_compositor" in
    sway) swaymsg workspace 1 >/dev/null ;;
    cage)
      [ -n "${wl_elsewhere_pid:-}" ] || return 1
      kill "$wl_elsewhere_pid" 2>/dev/null
      wait "$wl_elsewhere_pid" 2>/dev/null
      wl_elsewhere_pid=""
      ;;
    *) return 2 ;;
  esac
}

# xdg-shell lets only the program itself ask to be minimised, and neither
# sway nor cage has a minimised state.
desktop_minimise() { return 2; }

desktop_close_request() {
  case "$wl_compositor" in
    # sway's kill is the close request a title bar's button would make.
    sway) swaymsg '[title="^Sparkvale$"] kill' >/dev/null ;;
    *) return 2 ;;  # cage and weston have no command for it
  esac
}

desktop_window_geometry() {
  [ "$wl_compositor" = sway ] || return 0
  swaymsg -t get_tree | jq -r '.. | objects | select(.name? == "Sparkvale" and (.type? == "con" or .type? == "floating_con"))
    | "\(.rect.width)x\(.rect.height)+\(.rect.x)+\(.rect.y)"' | head -n 1
}

desktop_toggle_fullscreen() {
  [ "$wl_compositor" = sway ] || return 2
  swaymsg '[title="^Sparkvale$"] fullscreen toggle' >/dev/null
}
