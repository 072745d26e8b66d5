#!/usr/bin/env bash
# A display that works but a run that cannot or must not take it: each must
# end within ten seconds with its status and its line, not a crash or a hang.
# (No display at all: no_display_test.sh.)
# Usage: bad_environment_test.sh CASE PROGRAM WATCHER
#   no_font         fontconfig finds no font: no folders, an empty folder, a
#                   folder whose only "font" is not one; status 1 and one line
#                   on stderr naming what is missing; a cached font whose
#                   file is no font now, its name holding control characters:
#                   the same, the name escaped
#   palette_screen  an 8-bit palette screen, on which no renderer can draw;
#                   the same (with sdl2-compat, SDL 3 refuses the screen at
#                   its video start-up: the one line gives SDL's reason)
#   arguments       --help and --version answer on stdout with status 0,
#                   anything else the program does not take is refused with
#                   one line on stderr and status 2, and --measure measures
#                   with no window; the watcher (x_window_watch) must see no
#                   window of the program's
#   silent_server   an X server that takes connections and never answers
#                   (silent_x_server.py), with a session bus and without: one
#                   line within 10 s; SIGTERM, SIGINT or SIGHUP meanwhile end it
#                   within a second with the status a shell expects (128 + N)
#   sdl_reasons     SDL fails to start (a driver that is not there, no
#                   compositor, 4 open files, a server with no active output,
#                   a server that refuses the client): one line with SDL's
#                   own reason, and the server's refusal in it; a server with
#                   no active output, where SDL is newer than 2.26 and starts
#                   there: the window, and SIGTERM ends it with status 0
#   server_killed_early  the X server killed 0.05 to 0.6 s into the start-up:
#                   one line naming the server's end, never a stale errno
#   inherited_signals  SIGTERM, SIGINT, SIGHUP inherited as blocked or
#                   ignored: each still ends the running program, status 0
#   chatter         libraries that complain (an empty fontconfig file, no GL
#                   driver): a run with nothing on stderr; a fatal error with
#                   one line, the complaint folded into it
#   session_bus     no session bus and an empty home: the program starts no
#                   bus of its own (no dbus-daemon or dbus-launch of this
#                   display left after it), writes nothing under the home,
#                   and shows its window without waiting on an autolaunch
#   unwritable_home the same as a user whose home cannot be written (the
#                   autolaunch waited there): the window within 2.5 s
#   files_written   the run above under strace: no file opened for writing,
#                   no folder made (with the default renderer and with SDL's
#                   software renderer)
#   address_space   address-space limits (ulimit -v) of 100 to 700 MB, with
#                   the default renderer and with SDL's software renderer:
#                   each runs (then ends on SIGTERM with status 0 and nothing
#                   on stderr) or ends with status 1 and one line, never by a
#                   signal; 30 to 70 MB, below the least on X11: status 1
#                   and the one line naming the limit and the least; 80 MB:
#                   runs; --measure at 33 MB runs, at 32 and 28 it is refused;
#                   with sdl2-compat, below what it needs to load SDL 3
#                   (sdl3_load_mib), its own abort instead of the refusal
#   stack_limit     stack limits (ulimit -s) of 64, 80, 96 and 128 KiB: each
#                   runs, and ends on SIGTERM with status 0
#   stopped_server  the X server stopped (SIGSTOP) under the running
#                   program, then one SIGTERM, SIGINT or SIGHUP: status 1
#                   within the 2 s deadline and a second, one line naming the
#                   server and what was not given back; two signals: the
#                   second ends it at once, 128 + N
#   stopped_compositor  the same on a headless sway (scripts/private_sway.sh)
#   compositor_address_space  ulimit -v on the same sway: 30 to 100 MB are
#                   refused with the one line (sdl2-compat: as above), 320 MB runs
#   measure_signals --measure (and --measure --json) stopped by SIGTERM,
#                   SIGINT or SIGHUP: 128 + N within a run's time, the runs
#                   done said (a whole JSON object naming the signal)
# Every other X screen gives the 640 x 480 x 16 picture, scaled to the
# desktop's size (16-bit and 200 x 100 screens too); the backend accepts no
# other mode. A refused mode is tested on the simulator
# (StartUp.MissingDisplayModeIsFatalButGivesTheDisplayBack) and the backend's
# refusal in tests/sdl_backend_test.cpp.
set -euo pipefail
case_name=$1
program=$2
watcher=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
if [ "$case_name" = palette_screen ]; then screen_depth=8; fi
# shellcheck source=xvfb_session.sh
. "$here/xvfb_session.sh"

failed=0
# Starts COMMAND in the background, its output in $work/out and $work/err;
# sets pid.
start_program() {  # COMMAND...
  "$@" </dev/null >"$work/out" 2>"$work/err" &
  pid=$!
  track "$pid"
}

# Starts COMMAND, waits for its window, PAUSE seconds more, then clicks it
# and waits for its end; sets shown_ms (from the start to the window) and
# exit_status. WHAT leads the failure line where either does not come.
run_until_click() {  # WHAT PAUSE COMMAND...
  local what=$1 pause=$2 start_ms
  shift 2
  start_ms=$(now_ms)
  start_program "$@"
  wait_for_window '^Sparkvale$' 15 || fail "$what: no window: $(cat "$work/err")"
  shown_ms=$(($(now_ms) - start_ms))
  sleep "$pause"
  xdotool mousemove 300 200 click 1
  # Under strace -f, a daemon started on the program's behalf would keep
  # strace running after the program.
  wait_for_exit "$pid" 10 || fail "$what: still running 10 s after the click (a process it started?)"
}

# Runs COMMAND; it must end with STATUS and write LINES lines on STREAM (out
# or err), the first matching the pattern TEXT, and nothing on the other.
expect() {  # WHAT STATUS STREAM LINES TEXT COMMAND...
  local what=$1 want=$2 stream=$3 lines=$4 text=$5
  shift 5
  local other=out status=0 start_ms took
  [ "$stream" = err ] || other=err
  start_ms=$(now_ms)
  # SIGKILL 5 s after the SIGTERM: a program deaf to it must not hang the test.
  timeout -k 5 10 "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
  took=$(($(now_ms) - start_ms))
  if [ "$status" -ne "$want" ]; then
    echo "FAIL: $what: exit status $status, not $want (124 = hung, 137 = hung deaf to SIGTERM, >128 = a signal);" \
      "stderr: $(cat "$work/err")"
    failed=1
  elif [ "$(wc -l <"$work/$stream")" -ne "$lines" ] || ! head -n 1 "$work/$stream" | grep -q -- "$text"; then
    echo "FAIL: $what: expected $lines line(s) on std$stream, the first with '$text', got:"
    cat "$work/$stream"
    failed=1
  elif [ -s "$work/$other" ]; then
    echo "FAIL: $what: std$other should be empty, got: $(cat "$work/$other")"
    failed=1
  else
    echo "ok: $what: status $status after $took ms: $(head -n 1 "$work/$stream")"
  fi
}

# sdl2-compat (SDL 2's interface over SDL 3; its versions are 2.x.50 and
# up) loads SDL 3 before main runs, and aborts where that fails, with a line
# of its own: below the least it needs no refusal of the program's can come.
# The least, measured (ulimit -v in steps of 1 MiB) with sdl2-compat 2.32.74
# over SDL 3.4.18: at 30 MiB "Failed loading SDL3 library." and SIGABRT, at
# 31 main runs.
sdl3_load_mib=31
sdl2_compat() {  # PROGRAM: whether the SDL 2 that PROGRAM loads is sdl2-compat
  local lib patch
  lib=$(ldd "$1" | awk '$1 == "libSDL2-2.0.so.0" { print $3 }')
  [ -n "$lib" ] || fail "ldd finds no libSDL2-2.0.so.0 for $1"
  # shellcheck disable=SC2016  # Python's, not the shell's
  patch=$(python3 -c 'import ctypes, sys; v = (ctypes.c_uint8 * 3)(); ctypes.CDLL(sys.argv[1]).SDL_GetVersion(v); print(v[2])' "$lib") ||
    fail "SDL_GetVersion of $lib could not be read"
  [ "$patch" -ge 50 ]
}

# expect's refusal of WHAT at MEGABYTES (ulimit -v) with TEXT, where the
# program's main can run there; below what sdl2-compat needs to load SDL 3,
# its abort (status 134 and its one line) instead.
expect_refused_at() {  # WHAT MEGABYTES TEXT COMMAND...
  local what=$1 megabytes=$2 text=$3
  shift 3
  if [ "$compat" = 1 ] && [ "$megabytes" -lt "$sdl3_load_mib" ]; then
    expect "$what (sdl2-compat cannot load SDL 3 there)" 134 err 1 '^Failed loading SDL3 library\.$' "$@"
  else
    expect "$what" 1 err 1 "$text" "$@"
  fi
}

# PID, sent SIGNAL (TERM, INT, HUP) at START_MS, must end within the limit
# with status 0 and nothing on stderr.
expect_clean_end() {  # WHAT PID SIGNAL START_MS
  local what=$1 pid=$2 signal=$3 start_ms=$4
  if ! wait_for_end "$pid" "$start_ms"; then
    echo "FAIL: $what: still running $(end_limit_ms) ms after SIG$signal"
    failed=1
  elif [ "$exit_status" -ne 0 ] || [ -s "$work/err" ]; then
    echo "FAIL: $what: SIG$signal gave status $exit_status; stderr: $(cat "$work/err")"
    failed=1
  else
    echo "ok: $what: SIG$signal: status 0 after $exit_ms ms, stderr empty"
  fi
}

# Starts COMMAND in the background. It must show its window and then, sent
# SIGTERM, end with status 0 and nothing on stderr; or, where ALLOWED is
# "or_fatal", it may instead end by itself with status 1 and one line.
expect_runs() {  # WHAT ALLOWED COMMAND...
  local what=$1 allowed=$2 pid start_ms
  shift 2
  start_ms=$(now_ms)
  start_program "$@"
  wait_until 15 shown_or_ended "$pid" || true
  if ! running_child "$pid"; then
    exit_status=""
    wait_for_exit "$pid" 1 "$start_ms" || true
    if [ "$allowed" = or_fatal ] && [ "$exit_status" = 1 ] && [ "$(wc -l <"$work/err")" -eq 1 ] &&
      grep -q '^sparkvale: fatal error: ' "$work/err"; then
      echo "ok: $what: ended with status 1 after $exit_ms ms: $(cat "$work/err")"
    else
      echo "FAIL: $what: ended by itself with status $exit_status (>128 = a signal) after $exit_ms ms; stderr: $(cat "$work/err")"
      failed=1
    fi
    return
  fi
  local shown_ms=$(($(now_ms) - start_ms))
  if ! find_shown_window '^Sparkvale$'; then
    kill -TERM "$pid"
    echo "FAIL: $what: still running, and no window, 15 s after the start"
    failed=1
    wait_for_end "$pid" || true
    return
  fi
  kill -TERM "$pid"
  expect_clean_end "$what: window after $shown_ms ms" "$pid" TERM "$(now_ms)"
}
# shellcheck disable=SC2317,SC2329  # called through wait_until
shown_or_ended() { ! running_child "$1" || find_shown_window '^Sparkvale$'; }  # PID
# shellcheck disable=SC2317,SC2329  # called through wait_until
no_window_left() { ! xdotool search --name '^Sparkvale$' >/dev/null 2>&1; }
# shellcheck disable=SC2317,SC2329  # called through wait_until
x_shows_it() { find_shown_window '^Sparkvale$'; }
# On the private sway (stopped_compositor, compositor_address_space).
# shellcheck disable=SC2317
sway_shows_it() { swaymsg -s "$sway_ipc" -t get_tree 2>/dev/null | grep -q '"name": "Sparkvale"'; }
# shellcheck disable=SC2317,SC2329  # called through wait_until
sway_shows_nothing() { ! sway_shows_it; }

# PID was sent SIGNAL at START_MS while its display server SERVER_PID was
# stopped: it must end with status 1 within the deadline (2 s) and a
# second, with one line naming the signal, NAMED and what was not given
# back.
# The server is let go on again afterwards.
expect_deadline_end() {  # WHAT PID SIGNAL START_MS SERVER_PID NAMED
  local what=$1 pid=$2 signal=$3 start_ms=$4 server=$5 named=$6
  exit_status=""
  if ! wait_for_exit "$pid" 3 "$start_ms"; then
    echo "FAIL: $what: still running 3 s after one SIG$signal ($(cat "/proc/$pid/wchan" 2>/dev/null))"
    failed=1
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  elif [ "$exit_status" != 1 ] || [ "$(wc -l <"$work/err")" -ne 1 ] ||
    ! grep -q "^sparkvale: fatal error: SIG$signal came, and the orderly end did not finish within 2 s (is $named stopped or hung?): ended without giving back the full screen" "$work/err"; then
    echo "FAIL: $what: status $exit_status (>128 = a signal) after $exit_ms ms; stderr: $(cat "$work/err")"
    failed=1
  else
    echo "ok: $what: status 1 after $exit_ms ms: $(cat "$work/err")"
  fi
  kill -CONT "$server"
}

# The same, sent SIGNAL twice: the second ends it at once, 128 + N.
expect_second_signal_end() {  # WHAT PID SIGNAL SERVER_PID
  local what=$1 pid=$2 signal=$3 server=$4 start_ms want
  want=$((128 + $(kill -l "$signal")))
  kill "-$signal" "$pid"
  sleep 0.2
  start_ms=$(now_ms)
  kill "-$signal" "$pid"
  exit_status=""
  if ! wait_for_exit "$pid" 1 "$start_ms"; then
    echo "FAIL: $what: still running a second after the second SIG$signal"
    failed=1
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  elif [ "$exit_status" != "$want" ]; then
    echo "FAIL: $what: status $exit_status, not $want, after the second; stderr: $(cat "$work/err")"
    failed=1
  else
    echo "ok: $what: status $exit_status ${exit_ms} ms after the second SIG$signal"
  fi
  kill -CONT "$server"
}

# The program started with COMMAND... and shown (SHOWN, a test of no
# arguments), then its display server SERVER_PID stopped under it: one
# SIGTERM, SIGINT or SIGHUP ends it at the deadline, two SIGTERMs at the
# second; the server, let go on, then takes the window away (GONE).
signals_with_server_stopped() {  # SERVER SERVER_PID NAMED SHOWN GONE COMMAND...
  local server=$1 server_pid=$2 named=$3 shown=$4 gone=$5 row signal
  shift 5
  for row in TERM INT HUP twice:TERM; do
    signal=${row#*:}
    start_program "$@"
    wait_until 15 "$shown" || true
    running_child "$pid" || fail "the program ended at start-up: $(cat "$work/err")"
    "$shown" || fail "no window on $server: $(cat "$work/err")"
    sleep 1
    kill -STOP "$server_pid"
    sleep 0.3
    if [ "$row" = "twice:$signal" ]; then
      expect_second_signal_end "$server stopped, SIG$signal twice" "$pid" "$signal" "$server_pid"
    else
      start_ms=$(now_ms)
      kill "-$signal" "$pid"
      expect_deadline_end "$server stopped, one SIG$signal" "$pid" "$signal" "$start_ms" "$server_pid" "$named"
    fi
    wait_until 5 "$gone" || fail "$server still shows the window once it runs again"
  done
}

# Another Xvfb (no window manager) with the extra arguments given; sets
# other_display and other_pid. DISPLAY stays the test's own.
start_other_x_server() {  # LOG ARGUMENTS...
  local log=$1 number_file
  shift
  number_file=$(mktemp "${TMPDIR:-/tmp}/sparkvale-display.XXXXXX")
  Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset "$@" 3>"$number_file" >"$log" 2>&1 &
  other_pid=$!
  track "$other_pid"
  wait_until 30 display_number_written "$number_file" "$other_pid" || true
  [ -s "$number_file" ] || fail "the other Xvfb did not start"
  other_display=":$(tr -d '[:space:]' <"$number_file")"
  rm -f "$number_file"
}

# The dbus-daemon and dbus-launch processes that run for this test's display
# (a display number is used again once its server has gone: compare the
# lists from before and after a run).
buses_of_this_display() {
  local pid
  # Two patterns, since pgrep warns of a pattern longer than a process
  # name can be (15 characters) even where it is an alternation.
  for pid in $(pgrep -x dbus-daemon || true) $(pgrep -x dbus-launch || true); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "DISPLAY=$DISPLAY"; then
      echo "$pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
    fi
  done
}

font_config() {  # NAME FOLDER: a fontconfig file that looks in FOLDER only ("" = nowhere)
  {
    echo '<?xml version="1.0"?>'
    echo '<fontconfig>'
    [ -n "$2" ] && echo "<dir>$2</dir>"
    echo "<cachedir>$work/font-cache</cachedir>"
    echo '</fontconfig>'
  } >"$work/$1.conf"
  echo "$work/$1.conf"
}

case "$case_name" in
  no_font)
    mkdir -p "$work/empty" "$work/not-fonts"
    printf 'not a font\n' >"$work/not-fonts/Verdana.ttf"
    head -c 4096 /dev/urandom >"$work/not-fonts/DejaVuSans.ttf"
    while IFS='|' read -r what folder; do
      expect "$what" 1 err 1 "^sparkvale: fatal error: .*no usable font" \
        env FONTCONFIG_FILE="$(font_config "${what// /-}" "$folder")" "$program"
    done <<ROWS
no font folders|
an empty font folder|$work/empty
a folder of files that are not fonts|$work/not-fonts
ROWS
    # A font that fontconfig knows from its cache but whose file is no font
    # any more, under a name holding a newline and an escape sequence: the
    # line names it, escaped, and stays one line.
    command -v fc-cache >/dev/null || fail "fc-cache is not installed (scripts/setup.sh test)"
    mkdir -p "$work/odd-names"
    odd="$work/odd-names/Deja"$'\n'"Vu"$'\e'"[2J.ttf"
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$odd"
    odd_config=$(font_config odd-names "$work/odd-names")
    FONTCONFIG_FILE="$odd_config" fc-cache "$work/odd-names"
    : >"$odd"  # the folder's time stays, and with it the cache
    expect "a font file whose name holds a newline and ESC" 1 err 1 \
      '^sparkvale: fatal error: .*no usable font.*odd-names/Deja\\nVu\\x1b\[2J\.ttf: ' \
      env FONTCONFIG_FILE="$odd_config" "$program"
    ;;
  palette_screen)
    xdpyinfo | grep -q 'class: *PseudoColor' || fail "the screen is not a palette screen: $(xdpyinfo | grep -m1 class:)"
    if sdl2_compat "$program"; then
      # SDL 3's X11 driver takes no palette visual: its video start-up fails
      # there, before any renderer is looked at, and the line gives its reason.
      expect "8-bit palette screen (sdl2-compat)" 1 err 1 \
        "^sparkvale: fatal error: .*SDL could not start video with SDL_VIDEODRIVER=x11: Palettized video modes are no longer supported$" \
        "$program"
    else
      expect "8-bit palette screen" 1 err 1 "^sparkvale: fatal error: .*no renderer can draw on this screen" "$program"
    fi
    ;;
  arguments)
    [ -x "$watcher" ] || fail "no window watcher at '$watcher'"
    "$watcher" Sparkvale >"$work/watch.log" 2>&1 &
    track $!
    wait_for_line "$work/watch.log" watching 10 || fail "the window watcher did not start"
    while IFS='|' read -r what argument status stream lines text; do
      expect "$what" "$status" "$stream" "$lines" "$text" "$program" "$argument"
    done <<'ROWS'
--help|--help|0|out|16|^Usage: sparkvale$
--version|--version|0|out|5|^sparkvale [0-9][0-9.]*$
-h, which this program does not take|-h|2|err|1|^sparkvale: unknown argument '-h' (try 'sparkvale --help')$
a file name|notes.txt|2|err|1|^sparkvale: unknown argument 'notes.txt' (
an empty argument||2|err|1|^sparkvale: unknown argument '' (
--measure, on the X display too|--measure|0|out|11|^Maximum possible throughput: [0-9.]* MegaPixels/second$
ROWS
    if grep -q '^window ' "$work/watch.log"; then
      echo "FAIL: a run with an argument made a window: $(tr '\n' ',' <"$work/watch.log")"
      failed=1
    else
      echo "ok: no run with an argument made a window"
    fi
    ;;
  silent_server)
    dbus-daemon --session --nofork --print-address=3 3>"$work/bus-address" 2>/dev/null &
    track $!
    wait_until 10 test -s "$work/bus-address" || fail "the private session bus did not start"
    python3 "$here/silent_x_server.py" >"$work/silent-number" 2>"$work/silent-x.log" &
    silent_pid=$!
    track "$silent_pid"
    wait_until 10 display_number_written "$work/silent-number" "$silent_pid" || true
    [ -s "$work/silent-number" ] || fail "the silent X server did not start"
    other_display=":$(tr -d '[:space:]' <"$work/silent-number")"
    silent="^sparkvale: fatal error: .*the X server at DISPLAY=$other_display took the connection but did not answer within 5 s"
    expect "a silent X server, with a session bus" 1 err 1 "$silent" \
      env DISPLAY="$other_display" DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus-address")" "$program"
    expect "a silent X server, without a session bus" 1 err 1 "$silent" \
      env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$other_display" "$program"
    bus=$(head -n 1 "$work/bus-address")
    for row in {with,without}:{TERM,INT,HUP}; do
      with=${row%:*} signal=${row#*:}
      settings=(-u DBUS_SESSION_BUS_ADDRESS)
      [ "$with" = without ] || settings=(DBUS_SESSION_BUS_ADDRESS="$bus")
      what="a silent X server, $with a session bus, SIG$signal"
      # A background job of this script starts with SIGINT ignored.
      start_program env "${settings[@]}" DISPLAY="$other_display" "$program"
      sleep 1
      running_child "$pid" || fail "$what: the program ended within a second: $(cat "$work/err")"
      start_ms=$(now_ms)
      kill "-$signal" "$pid"
      want=$((128 + $(kill -l "$signal")))
      # Set only by a wait that saw the end: a run that outlives it must not
      # be judged by the previous row's status.
      exit_status=""
      if ! wait_for_exit "$pid" 1 "$start_ms"; then
        echo "FAIL: $what: still waiting a second after the signal"
        failed=1
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
      elif [ "$exit_status" != "$want" ] || [ -s "$work/err" ]; then
        echo "FAIL: $what: status $exit_status, not $want; stderr: $(cat "$work/err")"
        failed=1
      else
        echo "ok: $what: status $exit_status after $exit_ms ms, stderr empty"
      fi
    done
    running_child "$silent_pid" || fail "the silent X server ended during the case"
    ;;
  sdl_reasons)
    mkdir -m 700 "$work/runtime"
    # A server that knows a cookie, and a client that has none.
    xauth -q -f "$work/cookies" add :0 . "$(mcookie)"
    start_other_x_server "$work/refusing-x.log" -auth "$work/cookies"
    refusing=$other_display
    start_other_x_server "$work/no-output-x.log"
    DISPLAY=$other_display xrandr --output screen --off >/dev/null 2>&1 || true
    DISPLAY=$other_display xrandr | grep -q '^screen connected [0-9]' && fail "xrandr left the output on"
    no_output=$other_display
    while IFS='|' read -r what text settings; do
      # shellcheck disable=SC2086  # the settings are words
      expect "$what" 1 err 1 "^sparkvale: fatal error: .*$text" \
        env -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work/runtime" $settings "$program"
    done <<ROWS
SDL_VIDEODRIVER=kmsdrm|SDL could not start video with SDL_VIDEODRIVER=kmsdrm: kmsdrm not available\$|SDL_VIDEODRIVER=kmsdrm
SDL_VIDEODRIVER=nonsense|SDL could not start video with SDL_VIDEODRIVER=nonsense: nonsense not available\$|SDL_VIDEODRIVER=nonsense
SDL_VIDEODRIVER=wayland with no compositor|SDL could not start video with SDL_VIDEODRIVER=wayland: wayland not available\$|SDL_VIDEODRIVER=wayland
an X server that refuses the client|SDL could not start video on DISPLAY=$refusing: x11 not available (libraries wrote: "Authorization required, but no authorization protocol specified")\$|DISPLAY=$refusing XAUTHORITY=/nonexistent
ROWS
    # SDL 2.26 finds no display on a server whose only output is off; newer
    # SDL (2.32 here) takes the X screen's own size there, and the program
    # must run on it as on any other screen.
    sdl_version=$(sdl2-config --version)
    IFS=. read -r sdl_major sdl_minor _ <<<"$sdl_version"
    if [ "$sdl_major" -eq 2 ] && [ "$sdl_minor" -le 26 ]; then
      expect "an X server with no active output" 1 err 1 \
        "^sparkvale: fatal error: .*SDL could not start video on DISPLAY=$no_output: No available displays\$" \
        env -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$no_output" "$program"
    else
      DISPLAY=$no_output expect_runs "an X server with no active output, SDL $sdl_version" no \
        env -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work/runtime" "$program"
    fi
    # Only 0, 1 and 2 open: descriptors that the test's own runner passed
    # on would leave the dynamic loader none. The sanitizers' run-time needs
    # descriptors of its own (it tests memory through a pipe) and, with
    # none left, reports a bad object where there is none.
    if [ "${SPARKVALE_SANITIZED:-0}" = 1 ]; then
      echo "skipped in the sanitizer build: 4 open files (ulimit -n 4)"
    else
      # shellcheck disable=SC2016  # expanded by the inner shell
      expect "4 open files (ulimit -n 4)" 1 err 1 \
        "^sparkvale: fatal error: .*SDL could not start video on DISPLAY=$DISPLAY: x11 not available (at most 4 files may be open at once: ulimit -n)\$" \
        env -u SDL_VIDEODRIVER bash -c 'for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ "$fd" -le 2 ] || eval "exec $fd>&-"; done
          ulimit -n 4 && exec "$0"' "$program"
    fi
    ;;
  server_killed_early)
    for run in {,software:}{0.05,0.1,0.2,0.3,0.45,0.6}; do
      renderer=${run%:*} delay=${run##*:}
      [ "$renderer" != "$run" ] || renderer=""
      start_other_x_server "$work/killed-x.log"
      start_program env DISPLAY="$other_display" SDL_RENDER_DRIVER="$renderer" "$program"
      sleep "$delay"
      kill -KILL "$other_pid"
      what="the X server killed at $delay s, ${renderer:-the default} renderer"
      wait_for_exit "$pid" 10 || fail "$what: the program still runs 10 s later"
      line=$(head -n 1 "$work/err")
      if [ "$exit_status" -ne 1 ] || [ "$(wc -l <"$work/err")" -ne 1 ]; then
        echo "FAIL: $what: status $exit_status (>128 = a signal), stderr: $(cat "$work/err")"
        failed=1
      elif ! grep -qE "closed the connection|ended while the connection was made|no X server listens there" <<<"$line"; then
        echo "FAIL: $what: the line names no end of the server: $line"
        failed=1
      else
        echo "ok: $what: status 1 after $exit_ms ms: $line"
      fi
    done
    ;;
  inherited_signals)
    for row in block:blocked:TERM ignore:ignored:TERM block:blocked:INT ignore:ignored:INT block:blocked:HUP \
      ignore:ignored:HUP; do
      IFS=: read -r how inherited signal <<<"$row"
      start_program env "--$how-signal=$signal" "$program"
      wait_until 15 shown_or_ended "$pid" || true
      running_child "$pid" || fail "SIG$signal $inherited: the program ended at start-up: $(cat "$work/err")"
      wait_until 10 figures_drawn || fail "SIG$signal $inherited: no figures on the screen 10 s after the window showed"
      start_ms=$(now_ms)
      kill "-$signal" "$pid"
      expect_clean_end "SIG$signal inherited $inherited" "$pid" "$signal" "$start_ms"
    done
    ;;
  chatter)
    : >"$work/empty.conf"
    expect_runs "an empty fontconfig file" only env FONTCONFIG_FILE="$work/empty.conf" "$program"
    expect_runs "LIBGL_DRIVERS_PATH=/nonexistent" only env LIBGL_DRIVERS_PATH=/nonexistent "$program"
    printf '<?xml version="1.0"?>\n<fontconfig><cachedir>%s</cachedir><unknown-element/></fontconfig>\n' \
      "$work/font-cache" >"$work/no-fonts.conf"
    expect "no font, with a complaint from fontconfig" 1 err 1 \
      '^sparkvale: fatal error: .*no usable font.* (libraries wrote: "Fontconfig warning: .*unknown-element' \
      env FONTCONFIG_FILE="$work/no-fonts.conf" "$program"
    ;;
  session_bus | files_written)
    mkdir -m 700 "$work/runtime" "$work/home"
    tracer=()
    if [ "$case_name" = files_written ]; then
      command -v strace >/dev/null || fail "strace is not installed (scripts/setup.sh test)"
      tracer=(strace -f -qq -o "$work/strace.log" -e trace=%file)
    fi
    for renderer in "" software; do
      label="${renderer:-the default} renderer"
      buses_before=$(buses_of_this_display)
      run_until_click "$label" 1 env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home" \
        SDL_RENDER_DRIVER="$renderer" ${tracer[@]+"${tracer[@]}"} "$program"
      left=$(comm -13 <(sort <<<"$buses_before") <(buses_of_this_display | sort) | sed '/^$/d')
      written=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|(^|[^a-z])(mkdir|rename|unlink|link|symlink|creat)(at|at2)?\(' \
        "$work/strace.log" 2>/dev/null |
        grep -v '= -1 ' | grep -vE '"/dev/(null|tty)"' || true)
      if [ "$exit_status" -ne 0 ] || [ -s "$work/err" ]; then
        echo "FAIL: $label: status $exit_status; stderr: $(cat "$work/err")"
        failed=1
      elif [ -n "$left" ]; then
        # (An autolaunched bus ends with the X server, which the test stops.)
        echo "FAIL: $label: a session bus of this display was left running: $left"
        failed=1
      elif [ -n "$(ls -A "$work/home")" ]; then
        echo "FAIL: $label: written under the home: $(cd "$work/home" && find . | tr '\n' ' ')"
        failed=1
      elif [ -n "$written" ]; then
        echo "FAIL: $label: opened for writing: $(head -n 5 <<<"$written")"
        failed=1
      elif [ "$shown_ms" -gt 2500 ]; then
        echo "FAIL: $label: the window took $shown_ms ms (waiting on something?)"
        failed=1
      else
        echo "ok: $label: window after $shown_ms ms, status 0, no bus left, nothing written${tracer[*]:+ (strace: no file opened for writing)}"
      fi
    done
    ;;
  unwritable_home)
    # The autolaunch, where it can write nothing under the home, waited some
    # 3 s before giving up and letting the program go on.
    if [ "$(id -u)" -ne 0 ] || ! id -u sparkvale-test >/dev/null 2>&1 ||
      ! runuser -u sparkvale-test -- test -x "$program"; then
      echo "SKIP: needs root, the user sparkvale-test (scripts/setup.sh test) and a program that user can run"
      exit 77
    fi
    run_until_click "a user whose home cannot be written" 0.5 runuser -u sparkvale-test -- \
      env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR HOME=/nonexistent DISPLAY="$DISPLAY" SDL_VIDEODRIVER=x11 \
      "$program"
    if [ "$exit_status" -ne 0 ] || [ -s "$work/err" ] || [ "$shown_ms" -gt 2500 ]; then
      echo "FAIL: a user whose home cannot be written, no session bus: window after $shown_ms ms, status" \
        "$exit_status; stderr: $(cat "$work/err")"
      failed=1
    else
      echo "ok: a user whose home cannot be written, no session bus: window after $shown_ms ms, status 0"
    fi
    ;;
  address_space)
    if [ "${SPARKVALE_SANITIZED:-0}" = 1 ]; then
      echo "SKIP: AddressSanitizer reserves terabytes of address space for itself and cannot start under ulimit -v"
      exit 77
    fi
    # Below the least on X11 (platform/address_space.h): refused at start,
    # before any library could fail deep inside.
    compat=0
    if sdl2_compat "$program"; then compat=1; fi
    for megabytes in 30 40 50 60 70; do
      # shellcheck disable=SC2016  # expanded by the inner shell
      expect_refused_at "ulimit -v at $megabytes MB" "$megabytes" \
        "^sparkvale: fatal error: too little address space: the limit is $megabytes MiB (ulimit -v $((megabytes * 1024))), and a run on X11 needs at least 72 MiB (ulimit -v 73728); raise the limit with ulimit -v\$" \
        bash -c 'ulimit -v "$1" && exec "$0"' "$program" $((megabytes * 1024))
    done
    # shellcheck disable=SC2016
    expect_runs "ulimit -v at 80 MB" only bash -c 'ulimit -v "$1" && exec "$0"' "$program" $((80 * 1024))
    # shellcheck disable=SC2016
    expect "--measure at ulimit -v 33 MB" 0 out 2 "^Maximum possible throughput: " \
      bash -c 'ulimit -v "$1" && exec "$0" --measure --runs 1' "$program" $((33 * 1024))
    for megabytes in 32 28; do
      # shellcheck disable=SC2016
      expect_refused_at "--measure at ulimit -v $megabytes MB" "$megabytes" \
        "^sparkvale: fatal error: too little address space: the limit is $megabytes MiB (ulimit -v $((megabytes * 1024))), and --measure needs at least 33 MiB (ulimit -v 33792); raise the limit with ulimit -v\$" \
        bash -c 'ulimit -v "$1" && exec "$0" --measure --runs 1' "$program" $((megabytes * 1024))
    done
    for renderer in "" software; do
      for megabytes in 100 200 250 300 400 500 700; do
        # shellcheck disable=SC2016  # expanded by the inner shell
        expect_runs "ulimit -v at $megabytes MB, ${renderer:-the default} renderer" or_fatal \
          env SDL_RENDER_DRIVER="$renderer" bash -c 'ulimit -v "$1" && exec "$0"' "$program" $((megabytes * 1024))
      done
    done
    ;;
  stack_limit)
    for kib in 64 80 96 128; do
      # shellcheck disable=SC2016  # expanded by the inner shell
      expect_runs "ulimit -s $kib" only bash -c 'ulimit -s "$1" && exec "$0"' "$program" "$kib"
    done
    ;;
  stopped_server)
    # Xvfb with openbox, the session's own: stopped under the running
    # program (a suspended machine, a debugger, a hung server).
    signals_with_server_stopped "the X server" "$x_server_pid" "the X server at DISPLAY=$DISPLAY" x_shows_it \
      no_window_left env --default-signal=INT,HUP "$program"
    ;;
  stopped_compositor | compositor_address_space)
    # shellcheck source=../../scripts/private_sway.sh
    . "$here/../../scripts/private_sway.sh"
    if ! command -v sway >/dev/null || { [ "$(id -u)" -eq 0 ] && ! id -u sparkvale-test >/dev/null 2>&1; }; then
      echo "SKIP: needs sway and, as root, the user sparkvale-test (scripts/setup.sh test)"
      exit 77
    fi
    chmod 755 "$work"
    start_private_sway 1024x768 "$work/sway" || fail "sway did not start"
    wl_program=$(sway_runnable "$program" "$work/bin")
    if [ "$case_name" = compositor_address_space ]; then
      if [ "${SPARKVALE_SANITIZED:-0}" = 1 ]; then
        echo "SKIP: AddressSanitizer reserves terabytes of address space for itself and cannot start under ulimit -v"
        exit 77
      fi
      compat=0
      if sdl2_compat "$wl_program"; then compat=1; fi
      for megabytes in 30 40 50 60 70 80 100; do
        # shellcheck disable=SC2016  # expanded by the inner shell
        expect_refused_at "ulimit -v at $megabytes MB on sway" "$megabytes" \
          "^sparkvale: fatal error: too little address space: the limit is $megabytes MiB (ulimit -v $((megabytes * 1024))), and a run on Wayland needs at least 304 MiB" \
          "${wayland_client[@]}" bash -c 'ulimit -v "$1" && exec "$0"' "$wl_program" $((megabytes * 1024))
      done
      # shellcheck disable=SC2016
      start_program "${wayland_client[@]}" bash -c 'ulimit -v "$1" && exec "$0"' "$wl_program" $((320 * 1024))
      start_ms=$(now_ms)
      wait_until 15 sway_shows_it || true
      running_child "$pid" || fail "ulimit -v at 320 MB on sway: ended at start-up: $(cat "$work/err")"
      sway_shows_it || fail "ulimit -v at 320 MB on sway: no window"
      shown_ms=$(($(now_ms) - start_ms))
      kill -TERM "$pid"
      expect_clean_end "ulimit -v at 320 MB on sway: window after $shown_ms ms" "$pid" TERM "$(now_ms)"
    else
      signals_with_server_stopped sway "$sway_pid" \
        "the Wayland compositor at WAYLAND_DISPLAY=${wayland_client[-1]#WAYLAND_DISPLAY=}" sway_shows_it \
        sway_shows_nothing "${wayland_client[@]}" "$wl_program"
    fi
    ;;
  measure_signals)
    for row in {TERM,INT,HUP}:{lines,json}; do
      signal=${row%:*} form=${row#*:}
      json=()
      [ "$form" = lines ] || json=(--json)
      what="--measure ${json[*]:-}, SIG$signal"
      start_program "$program" --measure --runs 100 ${json[@]+"${json[@]}"}
      sleep 1
      running_child "$pid" || fail "$what: ended before the signal: $(cat "$work/err")"
      start_ms=$(now_ms)
      kill "-$signal" "$pid"
      want=$((128 + $(kill -l "$signal")))
      exit_status=""
      if ! wait_for_exit "$pid" 2 "$start_ms"; then
        echo "FAIL: $what: still running 2 s after the signal"
        failed=1
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        continue
      fi
      if [ "$form" = json ]; then
        said=$(python3 -c 'import json, sys
o = json.load(open(sys.argv[1]))
assert o["stopped_by"] == sys.argv[2] and o["runs_done"] == len(o["runs"]) > 0, o
print("%d of %d runs, stopped_by %s" % (o["runs_done"], o["runs_asked"], o["stopped_by"]))' "$work/out" "SIG$signal" 2>&1) ||
          said="not the JSON object asked for: $said"
      else
        said=$(tail -n 1 "$work/out")
        grep -q "^[0-9]* of 100 runs (stopped by SIG$signal): min " <<<"$said" || said="not the summary: $said"
      fi
      if [ "$exit_status" != "$want" ] || [ -s "$work/err" ] || [[ $said == not* ]]; then
        echo "FAIL: $what: status $exit_status, not $want; $said; stderr: $(cat "$work/err")"
        failed=1
      else
        echo "ok: $what: status $exit_status after $exit_ms ms: $said"
      fi
    done
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
exit "$failed"
