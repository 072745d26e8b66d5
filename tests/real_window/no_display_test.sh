#!/usr/bin/env bash
# Without a display to open the program must end at once with one line on
# stderr that says so, and a non-zero status: no crash, no hang, and no run
# on SDL's off-screen driver where nobody sees it.  Usage: no_display_test.sh PROGRAM
set -euo pipefail
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-no-display.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A desktop session always has one; without it the Wayland library prints a
# complaint of its own on stderr.
mkdir -m 700 "$work/runtime"
# A display number with no server behind it.
free=190
while [ -e "/tmp/.X$free-lock" ] || [ -e "/tmp/.X11-unix/X$free" ]; do free=$((free + 1)); done

failed=0
# what | environment (unset unless named) | text the line must hold
while IFS='|' read -r what settings expected; do
  status=0
  # shellcheck disable=SC2086  # the settings are words
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work/runtime" $settings \
    timeout 10 "$program" </dev/null >/dev/null 2>"$work/errors" || status=$?
  if [ "$status" -eq 0 ] || [ "$status" -ge 124 ]; then
    echo "FAIL: $what: exit status $status (0 = ran anyway, 124 = hung, >128 = crashed)"
    failed=1
  elif [ "$(wc -l <"$work/errors")" -ne 1 ] || ! grep -qF -- "$expected" "$work/errors"; then
    echo "FAIL: $what: expected one line with '$expected', got:"
    cat "$work/errors"
    failed=1
  else
    echo "ok: $what: status $status: $(cat "$work/errors")"
  fi
done <<ROWS
nothing set||no display: neither DISPLAY nor WAYLAND_DISPLAY is set
SDL_VIDEODRIVER=x11 and no DISPLAY|SDL_VIDEODRIVER=x11|no display: SDL could not start video
DISPLAY at a server that is not running|DISPLAY=:$free|no display: cannot open DISPLAY=:$free
the same with SDL_VIDEODRIVER=x11|DISPLAY=:$free SDL_VIDEODRIVER=x11|no display: cannot open DISPLAY=:$free
WAYLAND_DISPLAY at a socket that does not exist|WAYLAND_DISPLAY=sparkvale-none|no display: cannot open WAYLAND_DISPLAY=sparkvale-none
both, neither there|DISPLAY=:$free WAYLAND_DISPLAY=sparkvale-none|cannot open DISPLAY=:$free or WAYLAND_DISPLAY=sparkvale-none
ROWS
exit "$failed"
