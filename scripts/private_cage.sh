# shellcheck shell=bash
# Shell library for running one program in a private headless cage, sourced
# by scripts/bench.sh after scripts/private_sway.sh (whose sway_user it
# uses). cage runs as the tests run it (tests/real_window/desktops/cage.py):
# wlroots' headless back-end drawn by its pixman renderer, no input devices.
# It shows the one program it starts and ends with it; its output has
# wlroots' headless size, 1280 x 720, which cage cannot change. It refuses
# root, so where the caller is root it and the program run as the tests'
# user, in a clean environment with a runtime folder of their own (the
# socket meets no other compositor's). The program finds cage as its
# parent: SPARKVALE_XSERVER_PID=parent, for its CPU window
# (bench/cpu_window.h).
#
#   run_in_private_cage FOLDER OUT PROGRAM [ARGS...]
#                                  PROGRAM's output in OUT, cage's log added
#                                  to FOLDER/cage.log (the folders above
#                                  FOLDER must let that user cross); returns
#                                  cage's status, which is the program's, or
#                                  124 if it ran past a minute and was ended

run_in_private_cage() {  # FOLDER OUT PROGRAM [ARGS...]
  local folder=$1 out=$2 runtime as_user=()
  shift 2
  runtime=$folder/runtime
  mkdir -p "$runtime"
  chmod 700 "$runtime"
  if [ "$(id -u)" -eq 0 ]; then
    # shellcheck disable=SC2154  # sway_user is private_sway.sh's
    chown "$sway_user:$sway_user" "$runtime"
    chmod 711 "$folder"
    as_user=(setpriv "--reuid=$sway_user" "--regid=$sway_user" --init-groups --)
  fi
  timeout 60 ${as_user[@]+"${as_user[@]}"} env -i PATH=/usr/local/bin:/usr/bin:/bin "HOME=$runtime" \
    "XDG_RUNTIME_DIR=$runtime" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    SPARKVALE_XSERVER_PID=parent cage -- "$@" >"$out" 2>>"$folder/cage.log"
}
