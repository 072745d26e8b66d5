# shellcheck shell=bash
# Shell library for running programs on a private headless sway, sourced by
# scripts/bench.sh after scripts/private_display.sh (whose track,
# running_child and wait_until it uses). sway runs as the tests run it
# (tests/real_window/desktops/sway.py): wlroots' headless back-end drawn by its
# pixman renderer, no input devices, no XWayland. sway refuses to run as
# root, so where the caller is root it and its clients run as the tests'
# unprivileged user (scripts/setup.sh makes it). Each sway has a runtime
# folder (XDG_RUNTIME_DIR) of its own, so its socket meets no other
# compositor's; sway 1.7 names the socket itself (wayland-1 in a fresh
# folder) and has no option to choose the name.
#
#   start_private_sway WIDTHxHEIGHT FOLDER
#                                  sway with its one output in that mode; its
#                                  runtime folder is FOLDER/runtime (made
#                                  here; the folders above FOLDER must let
#                                  that user cross), its log FOLDER/sway.log.
#                                  Returns
#                                  once it answers on its IPC socket and has
#                                  made its Wayland socket; sets sway_pid,
#                                  sway_ipc and wayland_client: the words
#                                  that run a command as a client of it (as
#                                  the user sway runs as, in a clean
#                                  environment of PATH, HOME,
#                                  XDG_RUNTIME_DIR and WAYLAND_DISPLAY; add
#                                  VAR=VALUE words after them); tracks sway
#   sway_runnable PROGRAM FOLDER   prints PROGRAM's path as sway's user can
#                                  run it: where the build folder is closed
#                                  to that user, a copy in FOLDER
#   sway_output_facts              prints what sway says of its output as
#                                  key=value lines: mode, refresh_hz, scale,
#                                  and server_children (what sway started,
#                                  such as an XWayland; empty for none)
# start_private_sway returns 1, with a line on stderr, if sway did not come up.

sway_user=sparkvale-test

start_private_sway() {  # WIDTHxHEIGHT FOLDER
  local size=$1 folder=$2 runtime as_user=() socket
  runtime=$folder/runtime
  mkdir -p "$runtime"
  chmod 700 "$runtime"
  if [ "$(id -u)" -eq 0 ]; then
    if ! id -u "$sway_user" >/dev/null 2>&1; then
      echo "sway refuses to run as root and there is no user $sway_user to run it as (scripts/setup.sh makes it)" >&2
      return 1
    fi
    chown "$sway_user:$sway_user" "$runtime"
    chmod 711 "$folder"  # the user may only cross it
    as_user=(setpriv "--reuid=$sway_user" "--regid=$sway_user" --init-groups --)
  fi
  printf 'output HEADLESS-1 mode %s position 0 0\nxwayland disable\n' "$size" >"$folder/sway.conf"
  chmod 644 "$folder/sway.conf"
  ${as_user[@]+"${as_user[@]}"} env -i PATH=/usr/local/bin:/usr/bin:/bin "HOME=$runtime" "XDG_RUNTIME_DIR=$runtime" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$folder/sway.conf" \
    >"$folder/sway.log" 2>&1 &
  sway_pid=$!
  track "$sway_pid"
  if ! wait_until 10 sway_answers "$runtime" || ! running_child "$sway_pid"; then
    echo "sway did not start (see $folder/sway.log)" >&2
    return 1
  fi
  socket=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | sort | head -n 1)
  if [ -z "$socket" ]; then
    echo "sway made no Wayland socket (see $folder/sway.log)" >&2
    return 1
  fi
  # shellcheck disable=SC2034  # for the caller
  wayland_client=(${as_user[@]+"${as_user[@]}"} env -i PATH=/usr/local/bin:/usr/bin:/bin "HOME=$runtime"
    "XDG_RUNTIME_DIR=$runtime" "WAYLAND_DISPLAY=$socket")
}

# True once sway (sway_pid) answers on its IPC socket in RUNTIME, or once it
# has ended (start_private_sway then says so).
sway_answers() {  # RUNTIME
  local found
  running_child "$sway_pid" || return 0
  found=$(find "$1" -maxdepth 1 -type s -name 'sway-ipc.*.sock' | head -n 1)
  [ -n "$found" ] || return 1
  sway_ipc=$found
  swaymsg -s "$sway_ipc" -t get_version >/dev/null 2>&1
}

sway_runnable() {  # PROGRAM FOLDER
  if [ "$(id -u)" -ne 0 ] || setpriv "--reuid=$sway_user" "--regid=$sway_user" --init-groups -- test -x "$1"; then
    echo "$1"
    return
  fi
  mkdir -p "$2"
  chmod 755 "$2"
  install -m 755 "$1" "$2/"
  echo "$2/$(basename "$1")"
}

sway_output_facts() {
  swaymsg -s "$sway_ipc" -t get_outputs -r |
    jq -r '.[0] | "mode=\(.current_mode.width)x\(.current_mode.height)",
      "refresh_hz=\(.current_mode.refresh / 1000)", "scale=\(.scale)"'
  echo "server_children=$(ps --ppid "$sway_pid" -o comm= | paste -sd, -)"
}
