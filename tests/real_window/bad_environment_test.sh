#!/usr/bin/env bash
# A display that works but an environment that lacks what the program needs:
# each must end within ten seconds with one line on stderr naming what is
# missing and a non-zero status, not a crash or a hang. (No display at all:
# no_display_test.sh.)
# Usage: bad_environment_test.sh CASE PROGRAM
#   no_font         fontconfig finds no font: no folders, an empty folder, a
#                   folder whose only "font" is not one
#   palette_screen  an 8-bit palette screen, on which no renderer can draw
# Every other X screen gives the 640 x 480 x 16 picture, scaled to the
# desktop's size (16-bit and 200 x 100 screens too); the backend accepts no
# other mode. A refused mode is tested on the simulator
# (StartUp.MissingDisplayModeIsFatalButGivesTheDisplayBack) and the backend's
# refusal in tests/sdl_backend_test.cpp.
set -u
case_name=$1
program=$2
here=$(cd "$(dirname "$0")" && pwd)
[ "$case_name" = palette_screen ] && screen_depth=8
# shellcheck source=xvfb_session.sh
. "$here/xvfb_session.sh"

failed=0
expect_one_line() {  # WHAT TEXT ENVIRONMENT...
  local what=$1 text=$2
  shift 2
  local start_ms=$(($(date +%s%N) / 1000000))
  env "$@" timeout 10 "$program" </dev/null >/dev/null 2>"$work/errors"
  local status=$? took=$(($(date +%s%N) / 1000000 - start_ms))
  if [ "$status" -eq 0 ] || [ "$status" -ge 124 ]; then
    echo "FAIL: $what: exit status $status (0 = ran anyway, 124 = hung, >128 = crashed)"
    failed=1
  elif [ "$(wc -l <"$work/errors")" -ne 1 ] || ! grep -q "^sparkvale: fatal error: .*$text" "$work/errors"; then
    echo "FAIL: $what: expected one line with '$text', got:"
    cat "$work/errors"
    failed=1
  else
    echo "ok: $what: status $status after $took ms: $(cat "$work/errors")"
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
      expect_one_line "$what" "no usable font" FONTCONFIG_FILE="$(font_config "${what// /-}" "$folder")"
    done <<ROWS
no font folders|
an empty font folder|$work/empty
a folder of files that are not fonts|$work/not-fonts
ROWS
    ;;
  palette_screen)
    xdpyinfo | grep -q 'class: *PseudoColor' || fail "the screen is not a palette screen: $(xdpyinfo | grep -m1 class:)"
    expect_one_line "8-bit palette screen" "no renderer can draw on this screen"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
exit "$failed"
