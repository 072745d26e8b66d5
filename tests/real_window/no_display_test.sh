#!/usr/bin/env bash
# Without any display the program must end with one clear line on stderr and
# a non-zero status, not a crash.  Usage: no_display_test.sh PROGRAM
set -u
program=$1
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for driver in x11 ""; do
  if [ -n "$driver" ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER="$driver" timeout 10 "$program" </dev/null >/dev/null 2>"$errors"
  else
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$program" </dev/null >/dev/null 2>"$errors"
  fi
  status=$?
  what="with SDL_VIDEODRIVER='${driver}'"
  if [ "$status" -eq 0 ] || [ "$status" -ge 124 ]; then
    echo "FAIL: $what: exit status $status (0 = ran anyway, 124 = hung, >128 = crashed)"
    exit 1
  fi
  lines=$(wc -l <"$errors")
  if [ "$lines" -ne 1 ] || ! grep -q 'no display' "$errors"; then
    echo "FAIL: $what: expected one line naming the missing display, got:"
    cat "$errors"
    exit 1
  fi
  echo "ok: $what: status $status: $(cat "$errors")"
done
