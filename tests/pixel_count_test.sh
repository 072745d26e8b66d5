#!/usr/bin/env bash
# The pixel counts of scripts/private_display.sh (count_other_than, count_lit,
# count_colour), which the real-window tests and scripts/run.sh read their
# screenshots with: exact, in whole pixels, on a small image with the
# ImageMagick installed (6 on Debian 12, 7.1.1 on 13, 7.1.2 on unstable, which
# count differently), a pixel that differs in one channel only among them; and
# anything but a count in its place refused. No display is needed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../scripts/private_display.sh
. "$here/../scripts/private_display.sh"
command -v convert >/dev/null || { echo "SKIP: ImageMagick's convert is missing (scripts/setup.sh installs it)"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/sparkvale-pixel-count.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
expect() {  # WHAT WANT COMMAND...: COMMAND prints WANT and succeeds
  local what=$1 want=$2 got
  shift 2
  if got=$("$@" 2>"$work/err"); then
    [ "$got" = "$want" ] && echo "ok: $what: $got" || { echo "FAIL: $what: $got, not $want"; failures=$((failures + 1)); }
  else
    echo "FAIL: $what: refused: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
}
expect_refused() {  # WHAT COMMAND...: COMMAND fails, saying why on stderr
  local what=$1 got
  shift
  if got=$("$@" 2>"$work/err"); then
    echo "FAIL: $what: read as $got"
    failures=$((failures + 1))
  elif ! grep -q "cannot compare" "$work/err"; then
    echo "FAIL: $what: refused without saying why: $(cat "$work/err")"
    failures=$((failures + 1))
  else
    echo "ok: $what: refused"
  fi
}

# A 20 x 10 picture, black, with three white pixels at (3,3), (5,5), (15,2)
# and one red one at (1,8): written as a PPM by hand, so that nothing but
# the comparison comes from ImageMagick.
{
  printf 'P6\n20 10\n255\n'
  for y in $(seq 0 9); do
    for x in $(seq 0 19); do
      case "$x,$y" in
        3,3 | 5,5 | 15,2) printf '\377\377\377' ;;
        1,8) printf '\377\000\000' ;;
        *) printf '\000\000\000' ;;
      esac
    done
  done
} >"$work/picture.ppm"
expect "lit pixels, the whole picture" 4 count_lit 20x10+0+0 "$work/picture.ppm"
expect "lit pixels, the left half" 3 count_lit 10x10+0+0 "$work/picture.ppm"
expect "lit pixels, an area of one pixel" 1 count_lit 1x1+15+2 "$work/picture.ppm"
expect "white pixels, the whole picture" 3 count_colour FFFFFF 20x10+0+0 "$work/picture.ppm"
expect "red pixels, the bottom rows" 1 count_colour FF0000 20x3+0+7 "$work/picture.ppm"
expect "pixels other than black, the right half" 1 count_other_than 000000 10x10+10+0 "$work/picture.ppm"

# What ImageMagick prints in place of a count (a file it cannot read, a
# fraction), from a stand-in on PATH: refused, with the reason.
mkdir "$work/bin"
for output in "12" "convert: unable to open image 'x.png'" "" "12.5" "12 (0.0012)"; do
  printf '#!/bin/sh\nprintf "%%s" "%s"\n' "$output" >"$work/bin/convert"
  chmod +x "$work/bin/convert"
  if [ "$output" = 12 ]; then
    PATH="$work/bin:$PATH" expect "convert printing '$output'" 12 count_lit 4x4+0+0 x.png
  else
    PATH="$work/bin:$PATH" expect_refused "convert printing '$output'" count_lit 4x4+0+0 x.png
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures of the checks failed"; exit 1; }
echo "pixel counts: all checks passed"
