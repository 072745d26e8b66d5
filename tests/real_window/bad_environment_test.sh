#!/usr/bin/env bash
# A display that works but a run that cannot or must not take it: each must
# end within ten seconds with its status and its line, not a crash or a hang.
# (No display at all: no_display_test.sh.)
# Usage: bad_environment_test.sh CASE PROGRAM WATCHER
#   no_font         fontconfig finds no font: no folders, an empty folder, a
#                   folder whose only "font" is not one; status 1 and one line
#                   on stderr naming what is missing
#   palette_screen  an 8-bit palette screen, on which no renderer can draw;
#                   the same
#   arguments       --help and --version answer on stdout with status 0,
#                   anything else the program does not take is refused with
#                   one line on stderr and status 2, and --measure measures
#                   with no window; the watcher (x_window_watch) must see no
#                   window of the program's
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
# Runs COMMAND; it must end with STATUS and write LINES lines on STREAM (out
# or err), the first matching the pattern TEXT, and nothing on the other.
expect() {  # WHAT STATUS STREAM LINES TEXT COMMAND...
  local what=$1 want=$2 stream=$3 lines=$4 text=$5
  shift 5
  local other=out status=0 start_ms took
  [ "$stream" = err ] || other=err
  start_ms=$(now_ms)
  timeout 10 "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
  took=$(($(now_ms) - start_ms))
  if [ "$status" -ne "$want" ]; then
    echo "FAIL: $what: exit status $status, not $want (124 = hung, >128 = crashed); stderr: $(cat "$work/err")"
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
    ;;
  palette_screen)
    xdpyinfo | grep -q 'class: *PseudoColor' || fail "the screen is not a palette screen: $(xdpyinfo | grep -m1 class:)"
    expect "8-bit palette screen" 1 err 1 "^sparkvale: fatal error: .*no renderer can draw on this screen" "$program"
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
--version|--version|0|out|1|^sparkvale [0-9][0-9.]*$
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
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
exit "$failed"
