#!/usr/bin/env bash
# Sparkvale on one desktop of the matrix: a private display server (and
# window manager or compositor) that this script starts and stops itself,
# and the outcomes every desktop must show.
# Usage: desktop_matrix_test.sh ROW CHECK PROGRAM [TOOLS]
#   ROW: x11-openbox, x11-xfwm4, x11-none, x11-<window manager> (desktop_x11.sh);
#        xwayland-sway, wayland-sway, wayland-sway-noinput, wayland-cage,
#        wayland-weston (desktop_wayland.sh)
#   CHECK:
#     picture   the window takes the whole screen; stars on black after 2 s
#               and more 1 to 5 s later; both lines of figures, white on a
#               black box, at the top left; a click ends it, status 0, < 2 s
#     loss      each way the full screen is lost here (focus moved away,
#               minimised, the full screen taken away by the desktop): the
#               picture pauses, the CPU use stays low, and coming back
#               restarts the picture from black; then a click ends it
#     ways_out  a close request, SIGINT and SIGTERM each end it, status 0, < 2 s
#     all       the three in turn
#   PROGRAM: the built sparkvale; TOOLS: the folder of the small X helpers.
# A desktop that cannot do one of the actions (no window manager cannot
# minimise) says so in a "note:" line; everything it can do is checked. A
# desktop where the program cannot run at all sets desktop_refuses to what
# the program's one line must say: there every check is that the program
# ends at once, by itself, with a non-zero status and that line.
set -u
row=$1
check=$2
program=$3
desktop_tools=${4:-}
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=xvfb_session.sh
xvfb_session_library_only=1 . "$here/xvfb_session.sh"
case "$row" in
  x11-*)
    # shellcheck source=desktop_x11.sh
    . "$here/desktop_x11.sh"
    ;;
  wayland-* | xwayland-*)
    if [ ! -f "$here/desktop_wayland.sh" ]; then
      echo "SKIP: $row needs desktop_wayland.sh, which is not in this tree"
      exit 77
    fi
    # shellcheck source=/dev/null
    . "$here/desktop_wayland.sh"
    ;;
  *)
    echo "unknown row $row" >&2
    exit 2
    ;;
esac
[ -x "$program" ] || fail "no program at '$program'"

desktop_start "$row"

# Where the 640 x 480 picture lies on the screen: scaled to fill it with its
# aspect kept, centred, black bars on the two other sides.
if [ $((screen_width * 480)) -ge $((screen_height * 640)) ]; then
  picture_height=$screen_height
  picture_width=$((screen_height * 640 / 480))
else
  picture_width=$screen_width
  picture_height=$((screen_width * 480 / 640))
fi
picture_x=$(((screen_width - picture_width) / 2))
picture_y=$(((screen_height - picture_height) / 2))
area() {  # X Y W H in picture pixels -> WxH+X+Y on the screen
  echo "$(($3 * picture_width / 640))x$(($4 * picture_height / 480))+$((picture_x + $1 * picture_width / 640))+$((picture_y + $2 * picture_height / 480))"
}
# The figures are drawn at (10, 10) and (10, 30), 16 pixels high.
first_line_area=$(area 8 8 420 20)
second_line_area=$(area 8 28 420 20)
figures_area=$(area 0 0 430 50)
stars_area=$(area 0 60 640 420)
# While the full screen is lost, the desktop may show its own moving parts
# (a task bar's clock) at the bottom; the picture's top half shows whether
# the program drew.
upper_area=$(area 0 0 640 240)
stars_area_pixels=$((picture_width * 420 / 640 * (picture_height * 420 / 480)))

now_ms() { echo $(($(date +%s%N) / 1000000)); }
shot() {  # takes a screenshot; prints its file
  local file
  file=$(mktemp --suffix=.png "$work/shotXXXXXX")
  desktop_screenshot "$file" || fail "no screenshot"
  echo "$file"
}
rgb_bytes() {  # AREA FILE: the area's pixels, three bytes each, as hex lines
  stream -map rgb -storage-type char -extract "$1" "$2" - | od -An -v -tx1 -w3
}
count_lit() {  # AREA FILE: pixels with some red, green or blue
  rgb_bytes "$1" "$2" | grep -vc '^ 00 00 00$'
}
count_colour() {  # RRGGBB AREA FILE: pixels of exactly that colour
  rgb_bytes "$2" "$3" | grep -c "^$(echo "$1" | sed 's/../ &/g')\$"
}
count_kept() {  # AREA BEFORE AFTER: pixels lit in BEFORE, and of those, lit in AFTER
  paste <(rgb_bytes "$1" "$2") <(rgb_bytes "$1" "$3") |
    awk '$1 $2 $3 != "000000" { lit++; if ($4 $5 $6 != "000000") kept++ } END { print lit + 0, kept + 0 }'
}
area_sum() {  # AREA FILE: a checksum of the area's pixels
  stream -map rgb -storage-type char -extract "$1" "$2" - | md5sum | cut -d' ' -f1
}
figures_shown() {  # FILE: both lines of figures, white on black
  [ "$(count_colour ffffff "$first_line_area" "$1")" -gt 50 ] &&
    [ "$(count_colour ffffff "$second_line_area" "$1")" -gt 50 ] &&
    [ "$(count_colour 000000 "$figures_area" "$1")" -gt 1000 ]
}
cpu_ticks() {  # the program's user + system CPU time so far, in clock ticks
  local stat
  stat=$(cat "/proc/$app_pid/stat" 2>/dev/null) || return 1
  echo "${stat##*) }" | awk '{ print $12 + $13 }'
}
running() { kill -0 "$app_pid" 2>/dev/null; }

# Starts the program and waits until it has drawn a frame with its figures;
# sets drawn_shot to that screenshot.
launch() {
  desktop_launch "$work/app.log" "$work/app-errors.log" "$program"
  local deadline=$(($(now_ms) + 20000)) file
  while [ "$(now_ms)" -lt "$deadline" ]; do
    running || { desktop_wait_exit 1; fail "$row: sparkvale ended by itself, status ${exit_status:-?}: $(head -c 600 "$work/app-errors.log")"; }
    file=$(shot)
    if figures_shown "$file"; then
      drawn_shot=$file
      return 0
    fi
    sleep 0.2
  done
  keep_work=1
  fail "$row: no frame with both lines of figures within 20 s (see $file; window $(desktop_window_geometry))"
}

# Runs ACTION... and expects the program to end with status 0 within two
# seconds of the action's return (finding the window and starting the tool
# are not the program's time), having written nothing on stderr. Where the
# desktop cannot make the action (status 2: cage has no pointer to click
# with and no close command), SIGTERM ends the program in its place, with the
# same checks.
expect_end() {  # WHAT ACTION...
  local what=$1 start action_status=0
  shift
  "$@" || action_status=$?
  start=$(now_ms)
  if [ "$action_status" -eq 2 ]; then
    echo "note: $row: $what: this desktop cannot do it; SIGTERM ends the program instead"
    kill -TERM "$app_pid"
  elif [ "$action_status" -ne 0 ]; then
    fail "$row: $what: the action failed"
  fi
  desktop_wait_exit 5 || fail "$row: $what: still running 5 s later"
  local took=$(($(now_ms) - start))
  [ "$exit_status" -eq 0 ] || fail "$row: $what: exit status $exit_status: $(head -c 600 "$work/app-errors.log")"
  [ "$took" -le "$(end_limit_ms)" ] || fail "$row: $what: ended only after $took ms"
  [ ! -s "$work/app-errors.log" ] || fail "$row: $what: errors on stderr: $(head -c 600 "$work/app-errors.log")"
  echo "ok: $row: $what ended it with status 0 after $took ms"
}

click_picture() {  # a click on the star field, away from the middle
  desktop_click $((picture_x + picture_width / 3)) $((picture_y + picture_height * 2 / 3))
}

more_stars_than() {  # LIT: a new screenshot in `second`, its lit pixels in `lit2`
  second=$(shot)
  lit2=$(count_lit "$stars_area" "$second")
  [ "$lit2" -gt "$1" ]
}

check_picture() {
  launch
  local geometry
  geometry=$(desktop_window_geometry)
  if [ -n "$geometry" ]; then
    [ "$geometry" = "${screen_width}x${screen_height}+0+0" ] ||
      fail "$row: the window is $geometry, not the whole ${screen_width}x${screen_height} screen"
  fi
  sleep 2
  running || fail "$row: sparkvale ended by itself"
  local first lit1 second lit2  # second and lit2 are set by more_stars_than
  first=$(shot)
  lit1=$(count_lit "$stars_area" "$first")
  [ "$lit1" -gt 0 ] || { keep_work=1; fail "$row: no stars after 2 s (see $first)"; }
  # More stars a second later, or within 5 s: under load a cage row once
  # showed the same frame for over a second.
  sleep 1
  wait_until 4 more_stars_than "$lit1" || true
  [ "$lit2" -gt "$lit1" ] || { keep_work=1; fail "$row: stars do not accumulate: $lit1 lit pixels, then $lit2 5 s later (see $second)"; }
  # Stars on black: most of the field is still black after three seconds.
  [ "$lit2" -lt $((stars_area_pixels / 2)) ] || { keep_work=1; fail "$row: the field is not black: $lit2 lit pixels (see $second)"; }
  figures_shown "$second" || { keep_work=1; fail "$row: the two lines of figures are not shown (see $second)"; }
  if [ "$picture_x" -gt 0 ]; then
    [ "$(pixel 0 $((screen_height / 2)) "$second")" = 000000 ] || fail "$row: no black bar left of the picture"
  fi
  echo "ok: $row: window ${geometry:-of untold geometry}; stars on black after 2 s ($lit1 lit pixels)" \
    "and more later ($lit2); both lines of figures, white on black"
  expect_end "a click" click_picture
}

# One way of losing the full screen: LOSE and RESTORE are desktop actions.
# The picture must stand still while lost, the CPU use stay low, and the
# picture start again from black once it is back.
check_one_loss() {  # WHAT LOSE RESTORE
  local what=$1 lose=$2 restore=$3 before status
  sleep 2  # enough stars that a restart shows
  before=$(shot)
  "$lose"
  status=$?
  if [ "$status" -eq 2 ]; then
    echo "note: $row: $what: this desktop cannot do it"
    return 0
  fi
  [ "$status" -eq 0 ] || fail "$row: $what: the desktop action failed"
  sleep 0.5
  running || fail "$row: $what: sparkvale ended"
  if [ "$what" = "$toggle_loss" ] && [ "$(desktop_window_geometry)" = "${screen_width}x${screen_height}+0+0" ]; then
    # The window manager dropped the full-screen state but left the window
    # over the whole screen: nothing of the picture was taken away.
    "$restore" || fail "$row: $what: the desktop could not toggle back"
    echo "note: $row: $what: the window still covered the whole screen, so nothing was lost"
    return 0
  fi
  local ticks_before ticks_after paused1 paused2
  paused1=$(shot)
  ticks_before=$(cpu_ticks) || fail "$row: $what: no CPU figures for the program"
  sleep 2
  ticks_after=$(cpu_ticks) || fail "$row: $what: sparkvale ended while the full screen was lost"
  paused2=$(shot)
  local ticks=$((ticks_after - ticks_before))
  # A tenth of one CPU at most: waiting must not spin.
  [ "$ticks" -le $(($(getconf CLK_TCK) / 5)) ] || fail "$row: $what: $ticks CPU ticks in 2 s while the full screen was lost"
  [ "$(area_sum "$upper_area" "$paused1")" = "$(area_sum "$upper_area" "$paused2")" ] ||
    { keep_work=1; fail "$row: $what: the screen kept changing while the full screen was lost (see $paused1, $paused2)"; }
  "$restore" || fail "$row: $what: the desktop could not give the full screen back"
  # Stars only accumulate: a picture that went on keeps every star lit that
  # was lit before the loss, one that started again from black keeps few.
  local deadline=$(($(now_ms) + 10000)) file kept="" lit
  while [ "$(now_ms)" -lt "$deadline" ]; do
    running || fail "$row: $what: sparkvale ended after coming back"
    file=$(shot)
    if figures_shown "$file"; then
      read -r lit kept < <(count_kept "$stars_area" "$before" "$file")
      [ $((kept * 2)) -lt "$lit" ] && break
    fi
    kept=""
    sleep 0.2
  done
  [ -n "$kept" ] ||
    { keep_work=1; fail "$row: $what: coming back did not restart the picture from black (see $before, then $file)"; }
  echo "ok: $row: $what: paused, $ticks CPU ticks in 2 s while lost; back, the picture restarted" \
    "(of $lit star pixels lit before the loss, $kept still lit)"
}

toggle_loss="full screen taken away by the desktop"
check_loss() {
  launch
  check_one_loss "focus moved away" desktop_focus_away desktop_focus_back
  check_one_loss "minimised" desktop_minimise desktop_focus_back
  check_one_loss "$toggle_loss" desktop_toggle_fullscreen desktop_toggle_fullscreen
  expect_end "a click after the losses" click_picture
}

check_ways_out() {
  launch
  expect_end "a close request" desktop_close_request
  launch
  expect_end "SIGINT" kill -INT "$app_pid"
  launch
  expect_end "SIGTERM" kill -TERM "$app_pid"
}

check_refused() {
  desktop_launch "$work/app.log" "$work/app-errors.log" "$program"
  desktop_wait_exit 20 || fail "$row: still running 20 s after the start, where it cannot run"
  [ "$exit_status" -ne 0 ] && [ "$exit_status" -lt 128 ] ||
    fail "$row: exit status $exit_status, not a failure of its own: $(head -c 600 "$work/app-errors.log")"
  [ "$(wc -l <"$work/app-errors.log")" -eq 1 ] && grep -q "^sparkvale: fatal error: .*$desktop_refuses" "$work/app-errors.log" ||
    fail "$row: expected one line saying '$desktop_refuses', got: $(head -c 600 "$work/app-errors.log")"
  echo "ok: $row: refused with status $exit_status: $(cat "$work/app-errors.log")"
}

if [ -n "${desktop_refuses:-}" ]; then
  check_refused
  exit 0
fi
case "$check" in
  picture) check_picture ;;
  loss) check_loss ;;
  ways_out) check_ways_out ;;
  all)
    check_picture
    check_loss
    check_ways_out
    ;;
  *)
    echo "unknown check $check" >&2
    exit 2
    ;;
esac
